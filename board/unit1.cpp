/*
 * Joins the typing state, the sound clip and the text area in one window. The callback given to
 * the key watcher takes the next chunk of the sentence, plays the clip and appends the chunk. Menu
 * slots clear the text, start another sentence or open a dialog, whose pointers come from
 * setDialogs(); until then those entries open nothing.
 */
#include "board/unit1.h"

#include "app/errorbox.h"
#include "board/keydownwatcher.h"
#include "board/typingarea.h"
#include "dialogs/imemode.h"
#include "dialogs/unit2.h"
#include "dialogs/unit3.h"
#include "dialogs/unit4.h"
#include "settings/settingsstore.h"
#include "settings/shiftjis.h"
#include "ui_form1.h"

QByteArray TitleSuffix()
{
    return QByteArray::fromHex("837c8360837c8360");
}

// The clip must not be null: FormKeyDown() and sound() dereference it unchecked.
TForm1::TForm1(std::unique_ptr<SoundClip> clip, QWidget *parent)
    : QMainWindow(parent), ui(std::make_unique<Ui::Form1>()), m_sound(std::move(clip))
{
    ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    ui->centralwidget->setBackgroundRole(QPalette::ToolTipBase);
    ui->centralwidget->setAutoFillBackground(true);
    // The menu bar takes its height from the window, so it is added: a 400x300 board with a 20
    // pixel menu needs 400x320.
    setFixedSize(ui->centralwidget->minimumSize() + QSize(0, ui->MainMenu1->sizeHint().height()));
    // The window itself holds the keyboard focus: a menu left by keyboard hands it back here,
    // instead of keeping it in the menu bar where plain letters would open menus.
    setFocusPolicy(Qt::StrongFocus);
    setFocus();
    m_keyDownWatcher = new KeyDownWatcher(this, ui->MainMenu1, [this] { FormKeyDown(); });
    FormCreate();
}

// Defined here, where ui_form1.h makes Ui::Form1 complete; unique_ptr cannot delete the
// forward-declared type in the header.
TForm1::~TForm1() = default;

TypingArea *TForm1::typingArea() const
{
    return ui->RichEdit1;
}

// Keeps plain pointers that this class does not delete, so the dialogs must stay alive while the
// menu can open them.
void TForm1::setDialogs(TForm2 *settings, TForm3 *about, TForm4 *howTo)
{
    m_settings = settings;
    m_about = about;
    m_howTo = howTo;
}

void TForm1::FormCreate()
{
    const ReadResult name = ReadBabyName();
    // The name is shown whether or not the read reported an error; the message comes last.
    setBabyName(name.bytes);
    switchInputMethodOff();
    if (!name.error.isEmpty())
        showError(this, name.error);
}

void TForm1::setBabyName(const QByteArray &name)
{
    ui->Label1->setText(sjis::decode(name + TitleSuffix()));
    ui->Label1->adjustSize();
}

void TForm1::switchInputMethodOff()
{
    // Keys must reach the window as plain key presses, never as input-method composition.
    ::switchInputMethodOff(this);
    ui->centralwidget->setAttribute(Qt::WA_InputMethodEnabled, false);
}

void TForm1::FormKeyDown()
{
    guarded(this, [this] {
        // The position moves on before the sound and the text, and an empty chunk still plays the
        // clip.
        const Chunk chunk = m_typing.step();
        m_sound->play();
        ui->RichEdit1->append(chunk);
    });
}

void TForm1::Q1Click()
{
    close();
}

void TForm1::N2Click()
{
    // Clears only the text: m_typing keeps its place, so the next key goes on mid-sentence.
    guarded(this, [this] { ui->RichEdit1->clear(); });
}

void TForm1::loadSentence(const QString &fileName)
{
    guarded(this, [&] {
        const ReadResult sentence = LoadSentenceFile(fileName);
        // Typing restarts at the first character even when an error is reported with the bytes.
        m_typing.startSentence(sentence.bytes);
        if (!sentence.error.isEmpty())
            showError(this, sentence.error);
    });
}

void TForm1::N11Click()
{
    loadSentence(Sentence1File);
}

void TForm1::N21Click()
{
    loadSentence(Sentence2File);
}

void TForm1::N4Click()
{
    guarded(this, [this] {
        if (m_settings != nullptr && m_settings->exec() == QDialog::Accepted) {
            // Every step runs even when a write fails, so what the parent typed stays in the
            // dialog and in use; the failures are reported together at the end.
            QStringList failures;
            const QByteArray name = m_settings->nameBytes();
            failures << WriteSettingsFile(NameFile, name);
            setBabyName(name);
            const QByteArray sentence1 = m_settings->sentence1Bytes();
            failures << WriteSettingsFile(Sentence1File, sentence1);
            failures << WriteSettingsFile(Sentence2File, m_settings->sentence2Bytes());
            // The first sentence becomes current, even if the second was being typed.
            m_typing.startSentence(sentence1);
            // A write that went well adds an empty string; dropping those leaves only real
            // messages to join.
            failures.removeAll(QString());
            if (!failures.isEmpty())
                showError(this, failures.join(QStringLiteral("\n\n")));
        }
        // Runs after a cancelled dialog too, unlike in the two slots below.
        switchInputMethodOff();
    });
}

void TForm1::Tutorial1Click()
{
    guarded(this, [this] {
        if (m_howTo != nullptr && m_howTo->exec() == QDialog::Accepted)
            switchInputMethodOff();
    });
}

void TForm1::About1Click()
{
    guarded(this, [this] {
        if (m_about != nullptr && m_about->exec() == QDialog::Accepted)
            switchInputMethodOff();
    });
}
