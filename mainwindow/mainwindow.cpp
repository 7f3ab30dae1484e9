#include "mainwindow/mainwindow.h"

#include "core/settingsstore.h"
#include "core/shiftjis.h"
#include "dialogs/aboutdialog.h"
#include "dialogs/howtodialog.h"
#include "dialogs/settingsdialog.h"
#include "mainwindow/keydownwatcher.h"
#include "mainwindow/typingarea.h"
#include "ui_mainwindow.h"
#include "widgets/errorbox.h"
#include "widgets/inputmethodswitch.h"

QByteArray titleSuffix()
{
    return QByteArray::fromHex("837c8360837c8360");
}

MainWindow::MainWindow(std::unique_ptr<SoundClip> clip, QWidget *parent)
    : QMainWindow(parent), ui(std::make_unique<Ui::MainWindow>()), m_sound(std::move(clip))
{
    ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    ui->centralwidget->setBackgroundRole(QPalette::ToolTipBase);
    ui->centralwidget->setAutoFillBackground(true);
    setFixedSize(ui->centralwidget->minimumSize() + QSize(0, ui->mainMenu->sizeHint().height()));
    // The window itself holds the keyboard focus: a menu left by keyboard hands it back here,
    // instead of keeping it in the menu bar where plain letters would open menus.
    setFocusPolicy(Qt::StrongFocus);
    setFocus();
    m_keyDownWatcher = new KeyDownWatcher(this, ui->mainMenu, [this] { typeNextCharacter(); });
    connect(ui->quitAction, &QAction::triggered, this, &MainWindow::quit);
    connect(ui->clearAction, &QAction::triggered, this, &MainWindow::clearTyping);
    connect(ui->sentence1Action, &QAction::triggered, this, &MainWindow::chooseSentence1);
    connect(ui->sentence2Action, &QAction::triggered, this, &MainWindow::chooseSentence2);
    connect(ui->settingsAction, &QAction::triggered, this, &MainWindow::openSettings);
    connect(ui->howToAction, &QAction::triggered, this, &MainWindow::openHowTo);
    connect(ui->aboutAction, &QAction::triggered, this, &MainWindow::openAbout);
    showBabyNameAtStart();
}

MainWindow::~MainWindow() = default;

TypingArea *MainWindow::typingArea() const
{
    return ui->typingArea;
}

void MainWindow::setDialogs(SettingsDialog *settings, AboutDialog *about, HowToDialog *howTo)
{
    m_settings = settings;
    m_about = about;
    m_howTo = howTo;
}

void MainWindow::showBabyNameAtStart()
{
    const ReadResult name = readBabyName();
    setBabyName(name.bytes);
    switchInputMethodOff();
    if (!name.error.isEmpty())
        showError(this, name.error);
}

void MainWindow::setBabyName(const QByteArray &name)
{
    ui->babyNameTitle->setText(sjis::decode(name + titleSuffix()));
    ui->babyNameTitle->adjustSize();
}

void MainWindow::switchInputMethodOff()
{
    // Keys must reach the window as plain key presses, never as input-method composition.
    ::switchInputMethodOff(this);
    ui->centralwidget->setAttribute(Qt::WA_InputMethodEnabled, false);
}

void MainWindow::typeNextCharacter()
{
    guarded(this, [this] {
        const Chunk chunk = m_typing.step();
        m_sound->play();
        ui->typingArea->append(chunk);
    });
}

void MainWindow::quit()
{
    close();
}

void MainWindow::clearTyping()
{
    guarded(this, [this] { ui->typingArea->clear(); });
}

void MainWindow::loadSentence(const QString &fileName)
{
    guarded(this, [&] {
        const ReadResult sentence = loadSentenceFile(fileName);
        m_typing.startSentence(sentence.bytes);
        if (!sentence.error.isEmpty())
            showError(this, sentence.error);
    });
}

void MainWindow::chooseSentence1()
{
    loadSentence(sentence1File);
}

void MainWindow::chooseSentence2()
{
    loadSentence(sentence2File);
}

void MainWindow::openSettings()
{
    guarded(this, [this] {
        if (m_settings != nullptr && m_settings->exec() == QDialog::Accepted) {
            // Every step runs even when a write fails, so what the parent typed stays in the
            // dialog and in use; the failures are reported together at the end.
            QStringList failures;
            const QByteArray name = m_settings->nameBytes();
            failures << writeSettingsFile(nameFile, name);
            setBabyName(name);
            const QByteArray sentence1 = m_settings->sentence1Bytes();
            failures << writeSettingsFile(sentence1File, sentence1);
            failures << writeSettingsFile(sentence2File, m_settings->sentence2Bytes());
            m_typing.startSentence(sentence1);
            failures.removeAll(QString());
            if (!failures.isEmpty())
                showError(this, failures.join(QStringLiteral("\n\n")));
        }
        switchInputMethodOff();
    });
}

void MainWindow::openHowTo()
{
    guarded(this, [this] {
        if (m_howTo != nullptr && m_howTo->exec() == QDialog::Accepted)
            switchInputMethodOff();
    });
}

void MainWindow::openAbout()
{
    guarded(this, [this] {
        if (m_about != nullptr && m_about->exec() == QDialog::Accepted)
            switchInputMethodOff();
    });
}
