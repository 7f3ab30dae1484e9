#include "mainwindow/mainwindow.h"

#include "core/honorific.h"
#include "core/settingsstore.h"
#include "core/shiftjis.h"
#include "dialogs/aboutdialog.h"
#include "dialogs/howtodialog.h"
#include "dialogs/settingsdialog.h"
#include "lock/babylock.h"
#include "mainwindow/boardlayout.h"
#include "mainwindow/keydownwatcher.h"
#include "mainwindow/playtimer.h"
#include "mainwindow/spokenwords.h"
#include "mainwindow/typingarea.h"
#include "ui_mainwindow.h"
#include "widgets/bigcharacter.h"
#include "widgets/errorbox.h"
#include "widgets/inputmethodswitch.h"

#include <QActionGroup>
#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>

// Shift_JIS bytes, to be joined to the name's bytes before decoding.
QByteArray titleSuffix()
{
    return QByteArray::fromHex("837c8360837c8360");
}

const MainWindow::PreferenceItem MainWindow::preferenceItems[] = {
    {&Ui::MainWindow::soundAction, &Preferences::sound, &MainWindow::useSound},
    {&Ui::MainWindow::voiceAction, &Preferences::voice, &MainWindow::useVoice},
    {&Ui::MainWindow::bigCharacterAction, &Preferences::bigCharacter, &MainWindow::useBigCharacter},
    {&Ui::MainWindow::wordsAction, &Preferences::words, &MainWindow::useWords},
};

MainWindow::MainWindow(std::unique_ptr<SoundEngine> engine, QWidget *parent)
    : QMainWindow(parent), ui(std::make_unique<Ui::MainWindow>()), m_sounds(std::move(engine))
{
    ui->setupUi(this);
    m_words = new SpokenWords(m_sounds.engine(), this);
    m_words->setSentence(m_typing.sentence);
    setUpWindow();
    setUpLock();
    setUpBoard();
    setUpPlayTime();
    setUpPreferenceItems();
    connectMenu();
    showBabyNameAtStart();
}

void MainWindow::setUpWindow()
{
    m_boardSize = ui->centralwidget->minimumSize();
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(unlockedWindowSize());
    // The window itself holds the keyboard focus: a menu left by keyboard hands it back here,
    // instead of keeping it in the menu bar where plain letters would open menus.
    setFocusPolicy(Qt::StrongFocus);
    setFocus();
    m_keyDownWatcher = new KeyDownWatcher(this, ui->mainMenu,
                                          [this](int, const QString &) { typeNextCharacter(); });
}

QSize MainWindow::unlockedWindowSize() const
{
    return m_boardSize + QSize(0, ui->mainMenu->sizeHint().height());
}

void MainWindow::setUpLock()
{
    m_babyLock = new BabyLock(this);
    connect(m_babyLock, &BabyLock::keyDown, this, &MainWindow::typeNextCharacter);
    connect(m_babyLock, &BabyLock::lockedChanged, this, &MainWindow::showLocked);
    connect(m_babyLock, &BabyLock::lockedChanged, this, &MainWindow::stopBigCharacter);
    connect(m_babyLock, &BabyLock::errorWaiting, this, [this] {
        m_errorWaiting = true;
        showUnlockLine();
    });
    connect(m_babyLock, &BabyLock::keyboardKept, this, [this](bool kept) {
        m_keyboardNotKept = !kept;
        showUnlockLine();
    });
}

void MainWindow::setUpBoard()
{
    ui->centralwidget->setBackgroundRole(QPalette::ToolTipBase);
    ui->centralwidget->setAutoFillBackground(true);
    m_board = new BoardLayout(ui->centralwidget, m_boardSize);
    m_board->addPart(ui->babyNameTitle, BoardLayout::Role::Title);
    m_board->addPart(ui->typingArea, BoardLayout::Role::TypingArea);
    m_board->addPart(ui->goodbye, BoardLayout::Role::Goodbye);
    m_board->addPart(ui->unlockHint, BoardLayout::Role::UnlockLine);
    m_unlockLineTexts = {ui->unlockHint->text(),
                         ui->unlockHint->property("keyboardNotKeptText").toString(),
                         ui->unlockHint->property("errorWaitingText").toString()};
    m_goodbyeText = ui->goodbye->text();
}

void MainWindow::setUpPlayTime()
{
    m_playTimer = new PlayTimer(this);
    connect(m_playTimer, &PlayTimer::over, this, &MainWindow::sayGoodbye);
    connect(m_playTimer, &PlayTimer::overEnded, this, &MainWindow::playAgain);
    m_playTimes = new QActionGroup(this);
    for (const auto &[action, minutes] :
         {std::pair{ui->playTime0Action, 0}, std::pair{ui->playTime5Action, 5},
          std::pair{ui->playTime10Action, 10}, std::pair{ui->playTime15Action, 15},
          std::pair{ui->playTime30Action, 30}}) {
        action->setData(minutes);
        m_playTimes->addAction(action);
    }
    connect(m_playTimes, &QActionGroup::triggered, this, [this](QAction *time) {
        m_playTimer->setMinutes(time->data().toInt());
        savePreferences();
    });
}

void MainWindow::setUpPreferenceItems()
{
    // The voice waits for its bank (startSound()), the words for their synthesiser
    // (startWords()).
    ui->voiceAction->setEnabled(false);
    ui->wordsAction->setEnabled(false);
    for (const PreferenceItem &item : preferenceItems) {
        connect(ui.get()->*item.action, &QAction::triggered, this, [this, use = item.use](bool on) {
            (this->*use)(on);
            savePreferences();
        });
    }
}

void MainWindow::connectMenu()
{
    connect(ui->quitAction, &QAction::triggered, this, &MainWindow::quit);
    connect(ui->clearAction, &QAction::triggered, this, &MainWindow::clearTyping);
    connect(ui->sentence1Action, &QAction::triggered, this, &MainWindow::chooseSentence1);
    connect(ui->sentence2Action, &QAction::triggered, this, &MainWindow::chooseSentence2);
    connect(ui->settingsAction, &QAction::triggered, this, &MainWindow::openSettings);
    connect(ui->lockAction, &QAction::triggered, this, &MainWindow::lock);
    connect(ui->howToAction, &QAction::triggered, this, &MainWindow::openHowTo);
    connect(ui->aboutAction, &QAction::triggered, this, &MainWindow::openAbout);
}

MainWindow::~MainWindow() = default;

// A null dialog is accepted: the method that would open it then leaves it out.
void MainWindow::setDialogs(SettingsDialog *settings, AboutDialog *about, HowToDialog *howTo)
{
    m_settings = settings;
    m_about = about;
    m_howTo = howTo;
}

// Whatever the reads return is put to use before an error is shown, so a failed read does not stop
// the start. The name and the preferences report their errors separately.
void MainWindow::showBabyNameAtStart()
{
    const ReadResult name = readBabyName();
    setBabyName(name.bytes);
    switchInputMethodOff();
    if (!name.error.isEmpty())
        showError(this, name.error);
    const PreferencesRead preferences = readPreferences();
    applyPreferences(preferences.values);
    if (!preferences.error.isEmpty())
        showError(this, preferences.error);
}

void MainWindow::applyPreferences(const Preferences &preferences)
{
    for (const PreferenceItem &item : preferenceItems) {
        (ui.get()->*item.action)->setChecked(preferences.*item.on);
        (this->*item.use)(preferences.*item.on);
    }
    for (QAction *time : m_playTimes->actions()) {
        if (time->data().toInt() == preferences.playMinutes)
            time->setChecked(true);
    }
    m_playTimer->setMinutes(preferences.playMinutes);
}

void MainWindow::savePreferences()
{
    Preferences preferences;
    for (const PreferenceItem &item : preferenceItems)
        preferences.*item.on = (ui.get()->*item.action)->isChecked();
    const QAction *time = m_playTimes->checkedAction();
    preferences.playMinutes = time != nullptr ? time->data().toInt() : 0;
    const QString error = writePreferences(preferences);
    if (!error.isEmpty())
        showError(this, error);
}

void MainWindow::useSound(bool on)
{
    m_sounds.setSoundOn(on);
    m_words->setSoundOn(on);
    // Switched on once the sound has started, the output opens now, ready for the next key.
    if (m_soundStarted)
        m_sounds.startOutput();
}

void MainWindow::useVoice(bool on)
{
    m_sounds.setVoiceOn(on);
}

void MainWindow::useBigCharacter(bool on)
{
    if (!on)
        stopBigCharacter();
}

void MainWindow::useWords(bool on)
{
    m_words->setOn(on);
}

void MainWindow::startWords(const SpeechSetup &speech)
{
    const QString reason = m_words->start(speech);
    ui->wordsAction->setEnabled(reason.isEmpty());
    ui->wordsAction->setToolTip(reason);
}

void MainWindow::startSound(const QString &voiceBankFile)
{
    m_soundStarted = true;
    m_sounds.startOutput();
    QString reason;
    const bool voices = m_sounds.loadVoices(voiceBankFile, &reason);
    ui->voiceAction->setEnabled(voices);
    ui->voiceAction->setToolTip(voices ? QString() : reason);
}

void MainWindow::setBabyName(const QByteArray &name)
{
    m_babyName = sjis::decode(name);
    m_words->setName(m_babyName);
    m_words->setGoodbye(goodbyeWords());
    ui->babyNameTitle->setText(sjis::decode(name + titleSuffix()));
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
        // Play is over: the keys neither type nor sound until a parent starts it again.
        if (m_playTimer->isOver())
            return;
        const TypedKey key = m_typing.step();
        m_sounds.play(key.text, m_words->keyTyped(key.from, key.wholeTo));
        ui->typingArea->append(key.bytes, key.text);
        if (isLocked() && ui->bigCharacterAction->isChecked())
            showBigCharacter(key.text);
        m_playTimer->keyTyped();
    });
}

void MainWindow::showBigCharacter(const QString &piece)
{
    const QString ink = bigcharacter::inkOf(piece);
    if (ink.isEmpty())
        return;
    if (m_bigCharacter == nullptr)
        m_bigCharacter = new BigCharacterShow(ui->centralwidget);
    TypingArea *area = ui->typingArea;
    // It lands on its first character with ink, however many blanks follow in the piece.
    m_bigCharacterAt = area->textLength() - piece.size() + piece.indexOf(ink[0]);
    const auto [centre, landing] = bigCharacterPlace();
    // What the next key will show, leaving the typing as it is.
    const QString nextInk = bigcharacter::inkOf(m_typing.peek().text);
    m_bigCharacter->show(ink, area->font(), centre, landing, m_babyLock->screenCovers(), nextInk);
}

std::pair<QPointF, BigCharacterLanding> MainWindow::bigCharacterPlace()
{
    TypingArea *area = ui->typingArea;
    // Still at its unlocked size, the window is on its way to full screen and the board is not
    // laid out for the screen yet: the character waits in the middle of the board to come, and
    // takes its place when the board is there.
    if (size() == unlockedWindowSize())
        return {QRectF(QPointF(), screen()->size()).center(), {}};
    BigCharacterLanding landing;
    if (const std::optional<QPointF> end = area->endOfText(area->textLength() - m_bigCharacterAt)) {
        landing.baseline = area->mapTo(ui->centralwidget, *end);
        landing.pixelSize = QFontInfo(area->font()).pixelSize();
    }
    return {QRectF(area->geometry()).center(), landing};
}

void MainWindow::stopBigCharacter()
{
    if (m_bigCharacter != nullptr)
        m_bigCharacter->stop();
}

bool MainWindow::isLocked() const
{
    return m_babyLock->isLocked();
}

void MainWindow::startSentence(const QByteArray &sentence)
{
    m_typing.startSentence(sentence);
    m_words->setSentence(sentence);
}

bool MainWindow::lock()
{
    // Stays false unless the baby lock reports success.
    bool locked = false;
    guarded(this, [this, &locked] { locked = m_babyLock->lock(); });
    return locked;
}

void MainWindow::unlock()
{
    guarded(this, [this] { m_babyLock->unlock(); });
}

void MainWindow::showLocked(bool locked)
{
    if (locked) {
        ui->mainMenu->hide();
        ui->unlockHint->show();
        // The lock takes the window to full screen: nothing may hold it at the board's size.
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        ui->centralwidget->setMinimumSize(0, 0);
        ui->centralwidget->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        switchInputMethodOff();
        m_playTimer->startNow();
        m_words->sayName();
    } else {
        m_playTimer->reset();
        ui->unlockHint->hide();
        m_keyboardNotKept = false;
        m_errorWaiting = false;
        showUnlockLine();
        ui->mainMenu->show();
        ui->centralwidget->setFixedSize(m_boardSize);
        setFixedSize(unlockedWindowSize());
    }
    m_board->setArrangement(locked ? BoardLayout::Arrangement::Locked
                                   : BoardLayout::Arrangement::Form);
    setFocus();
}

void MainWindow::showUnlockLine()
{
    const UnlockLineTexts &texts = m_unlockLineTexts;
    ui->unlockHint->setText(texts.text + (m_keyboardNotKept ? texts.keyboardNotKept : QString()) +
                            (m_errorWaiting ? texts.errorWaiting : QString()));
}

void MainWindow::sayGoodbye()
{
    stopBigCharacter();
    ui->goodbye->setText(goodbyeWords());
    m_words->sayGoodbye();
    ui->goodbye->show();
    ui->goodbye->raise();
    auto *fade = new QGraphicsOpacityEffect(ui->typingArea);
    ui->typingArea->setGraphicsEffect(fade);
    auto *fading = new QPropertyAnimation(fade, "opacity", fade);
    fading->setDuration(1500);
    fading->setStartValue(1.0);
    fading->setEndValue(0.15);
    fading->start();
}

void MainWindow::playAgain()
{
    ui->goodbye->hide();
    // Deletes the effect together with its animation, even in the middle of the fade, and the
    // typing area is fully opaque again.
    ui->typingArea->setGraphicsEffect(nullptr);
}

// The board's parts are in their new places by now.
void MainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    if (m_bigCharacter != nullptr && isLocked()) {
        const auto [centre, landing] = bigCharacterPlace();
        m_bigCharacter->movePlace(centre, landing);
    }
}

void MainWindow::quit()
{
    // A close from the program itself is not spontaneous, so closeEvent() lets it through even
    // while locked.
    close();
}

void MainWindow::clearTyping()
{
    guarded(this, [this] {
        ui->typingArea->clear();
        // A parent clearing the board starts a new play time.
        m_playTimer->reset();
    });
}

void MainWindow::loadSentence(const QString &fileName)
{
    guarded(this, [&] {
        const ReadResult sentence = loadSentenceFile(fileName);
        startSentence(sentence.bytes);
        if (!sentence.error.isEmpty())
            showError(this, sentence.error);
    });
}

QString MainWindow::goodbyeWords() const
{
    return m_goodbyeText.arg(nameWithHonorific(m_babyName));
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
            // The dialog has saved: what the parent typed is in use even where a file could not
            // be written, and the failures are reported together.
            setBabyName(m_settings->nameBytes());
            startSentence(m_settings->sentence1Bytes());
            const QStringList &failures = m_settings->saveFailures();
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
