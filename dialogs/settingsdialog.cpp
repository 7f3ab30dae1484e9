/*
 * Loads three files into the boxes of a dialog each time the program shows it, and lets OK close
 * it only when every box converts to Shift-JIS. The boxes hold the only copy of the texts: the
 * byte getters convert the current contents anew on each call and return the bytes without the
 * conversion's error details. Nothing here writes the files. Loading goes through small TextBox
 * adapters, so one loader serves both the line edit and the memos.
 */
#include "dialogs/settingsdialog.h"

#include "core/boxtext.h"
#include "core/settingsstore.h"
#include "ui_settingsdialog.h"
#include "widgets/errorbox.h"
#include "widgets/inputmethodswitch.h"

#include <QShowEvent>
#include <QStringList>
#include <QTimer>

namespace {

// Lets loadFileIntoBox fill a one-line edit. The edit is borrowed, not owned, so it must outlive
// the adapter, which here lives only for one fill.
class LineEditBox final : public TextBox
{
public:
    explicit LineEditBox(QLineEdit *edit) : m_edit(edit) {}
    void setTextBytes(const QByteArray &bytes) override { m_edit->setText(bytesToBoxText(bytes)); }

private:
    QLineEdit *m_edit;
};

class MemoBox final : public TextBox
{
public:
    explicit MemoBox(QPlainTextEdit *memo) : m_memo(memo) {}
    void setTextBytes(const QByteArray &bytes) override
    {
        m_memo->setPlainText(bytesToBoxText(bytes));
    }

private:
    QPlainTextEdit *m_memo;
};

// The characters one at a time, so that combining marks and emoji stay apart and visible.
QString spacedOut(const QString &characters)
{
    QStringList parts;
    // UCS-4 keeps a character outside the BMP whole: U+1F600 is two UTF-16 units but one entry
    // here, where a split by QChar would tear it apart.
    const QList<uint> codes = characters.toUcs4();
    for (const uint code : codes) {
        const char32_t c = code;
        parts.append(QString::fromUcs4(&c, 1));
    }
    return parts.join(QStringLiteral("　"));
}

} // namespace

SettingsDialog::SettingsDialog(QWidget *parent)
    : FixedDialog(parent), ui(std::make_unique<Ui::SettingsDialog>())
{
    ui->setupUi(this);
    finishLayout();
}

// Defined where the generated header is included, because unique_ptr needs the complete Ui class
// to delete it.
SettingsDialog::~SettingsDialog() = default;

QByteArray SettingsDialog::nameBytes() const
{
    return boxTextToBytes(ui->nameBox->text()).bytes;
}

QByteArray SettingsDialog::sentence1Bytes() const
{
    return boxTextToBytes(ui->sentence1Box->toPlainText()).bytes;
}

QByteArray SettingsDialog::sentence2Bytes() const
{
    return boxTextToBytes(ui->sentence2Box->toPlainText()).bytes;
}

void SettingsDialog::accept()
{
    // Becomes true only when the check below runs to its end without a problem, so a check cut
    // short leaves the dialog open.
    bool storable = false;
    guarded(this, [&] {
        const struct
        {
            QString label;
            QString text;
        } boxes[] = {
            {QStringLiteral("赤ちゃんのお名前"), ui->nameBox->text()},
            {QStringLiteral("文章1"), ui->sentence1Box->toPlainText()},
            {QStringLiteral("文章2"), ui->sentence2Box->toPlainText()},
        };
        // Collected over all boxes before anything is shown, so one message names every box that
        // needs changing.
        QStringList problems;
        for (const auto &box : boxes) {
            const sjis::Encoded encoded = boxTextToBytes(box.text);
            if (!encoded.ok())
                problems.append(
                    QStringLiteral("%1 ：　%2").arg(box.label, spacedOut(encoded.unstorable)));
        }
        if (problems.isEmpty()) {
            storable = true;
            // Leaves only the lambda; the dialog is closed after guarded() returns.
            return;
        }
        showError(this, QStringLiteral(
                            "次の文字は保存できないため、設定を保存できません。\n"
                            "別の全角文字に書き換えてから、もう一度 OK を押してください。\n\n") +
                            problems.join(QLatin1Char('\n')));
    });
    if (storable)
        QDialog::accept();
}

void SettingsDialog::showEvent(QShowEvent *event)
{
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored. Loading the files then would overwrite what has been typed.
    if (!event->spontaneous())
        guarded(this, [this] { fillBoxesFromFiles(); });
    FixedDialog::showEvent(event);
}

void SettingsDialog::fillBoxesFromFiles()
{
    // A hint left from an earlier show must not stay when the file exists this time.
    ui->inputMethodHint->hide();
    LineEditBox name(ui->nameBox);
    MemoBox sentence1(ui->sentence1Box);
    MemoBox sentence2(ui->sentence2Box);
    QStringList errors;
    const auto load = [&errors](const QString &file, TextBox &box) {
        BoxLoadResult result = loadFileIntoBox(file, box);
        if (!result.error.isEmpty())
            errors.append(result.error);
        return result.existed;
    };
    load(nameFile, name);
    load(sentence1File, sentence1);
    // Without text3.txt the input method is left as it is: the hint line tells the parent
    // which key turns Japanese input on.
    if (load(sentence2File, sentence2))
        switchToHiragana(this, ui->inputMethodHint);
    else
        ui->inputMethodHint->show();
    // The dialog is not on screen yet: report once it is, so the error box sits on top of it.
    if (!errors.isEmpty()) {
        // The timer fires from the event loop. Having this as context drops the call if the dialog
        // is destroyed first, and the message is captured by value because errors is gone by then.
        QTimer::singleShot(0, this, [this, message = errors.join(QLatin1Char('\n'))] {
            showError(this, message);
        });
    }
}
