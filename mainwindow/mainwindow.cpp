#include "mainwindow/mainwindow.h"

#include "core/settingsstore.h"
#include "core/shiftjis.h"
#include "dialogs/aboutdialog.h"
#include "dialogs/howtodialog.h"
#include "dialogs/settingsdialog.h"
#include "lock/babylock.h"
#include "mainwindow/keydownwatcher.h"
#include "mainwindow/playtimer.h"
#include "mainwindow/typingarea.h"
#include "ui_mainwindow.h"
#include "widgets/bigcharacter.h"
#include "widgets/errorbox.h"
#include "widgets/inputmethodswitch.h"

#include <QActionGroup>
#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QRegularExpression>

QByteArray titleSuffix()
{
    return QByteArray::fromHex("837c8360837c8360");
}

MainWindow::MainWindow(std::unique_ptr<SoundEngine> engine, QWidget *parent)
    : QMainWindow(parent), ui(std::make_unique<Ui::MainWindow>()), m_sounds(std::move(engine))
{
    ui->setupUi(this);
    m_boardSize = ui->centralwidget->minimumSize();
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
    m_keyDownWatcher = new KeyDownWatcher(this, ui->mainMenu,
                                          [this](int, const QString &) { typeNextCharacter(); });
    m_unlockHintText = ui->unlockHint->text();
    m_babyLock = new BabyLock(this);
    connect(m_babyLock, &BabyLock::keyDown, this, &MainWindow::typeNextCharacter);
    connect(m_babyLock, &BabyLock::lockedChanged, this, &MainWindow::showLocked);
    connect(m_babyLock, &BabyLock::lockedChanged, this, &MainWindow::stopBigCharacter);
    connect(m_babyLock, &BabyLock::errorWaiting, this, [this] {
        const QString waiting = QStringLiteral("（エラーがあります。解除すると表示します）");
        ui->unlockHint->setText(ui->unlockHint->text().remove(waiting) + waiting);
    });
    connect(m_babyLock, &BabyLock::keyboardKept, this, [this](bool kept) {
        const QString notKept = ui->unlockHint->property("keyboardNotKeptText").toString();
        const QString hint = ui->unlockHint->text().remove(notKept);
        ui->unlockHint->setText(kept ? hint : hint + notKept);
    });
    for (QWidget *part :
         {static_cast<QWidget *>(ui->babyNameTitle), static_cast<QWidget *>(ui->typingArea),
          static_cast<QWidget *>(ui->unlockHint), static_cast<QWidget *>(ui->goodbye)})
        m_formPlaces.append({part, part->geometry()});
    // What grows with the screen while locked.
    for (QWidget *part :
         {static_cast<QWidget *>(ui->babyNameTitle), static_cast<QWidget *>(ui->typingArea),
          static_cast<QWidget *>(ui->goodbye)})
        m_formStyles.insert(part, part->styleSheet());
    m_goodbyeText = ui->goodbye->text();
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
    ui->voiceAction->setEnabled(false);
    connect(m_playTimes, &QActionGroup::triggered, this, [this](QAction *time) {
        m_playTimer->setMinutes(time->data().toInt());
        savePreferences();
    });
    connect(ui->soundAction, &QAction::triggered, this, [this](bool on) {
        m_sounds.setSoundOn(on);
        // Opened now, the output is ready for the next key, as it is after start-up.
        m_sounds.startOutput();
        savePreferences();
    });
    connect(ui->voiceAction, &QAction::triggered, this, [this](bool on) {
        m_sounds.setVoiceOn(on);
        savePreferences();
    });
    connect(ui->bigCharacterAction, &QAction::triggered, this, [this](bool on) {
        if (!on)
            stopBigCharacter();
        savePreferences();
    });
    connect(ui->quitAction, &QAction::triggered, this, &MainWindow::quit);
    connect(ui->clearAction, &QAction::triggered, this, &MainWindow::clearTyping);
    connect(ui->sentence1Action, &QAction::triggered, this, &MainWindow::chooseSentence1);
    connect(ui->sentence2Action, &QAction::triggered, this, &MainWindow::chooseSentence2);
    connect(ui->settingsAction, &QAction::triggered, this, &MainWindow::openSettings);
    connect(ui->lockAction, &QAction::triggered, this, &MainWindow::lock);
    connect(ui->howToAction, &QAction::triggered, this, &MainWindow::openHowTo);
    connect(ui->aboutAction, &QAction::triggered, this, &MainWindow::openAbout);
    showBabyNameAtStart();
}

MainWindow::~MainWindow() = default;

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
    const PreferencesRead preferences = readPreferences();
    applyPreferences(preferences.values);
    if (!preferences.error.isEmpty())
        showError(this, preferences.error);
}

void MainWindow::applyPreferences(const Preferences &preferences)
{
    ui->soundAction->setChecked(preferences.sound);
    m_sounds.setSoundOn(preferences.sound);
    ui->voiceAction->setChecked(preferences.voice);
    m_sounds.setVoiceOn(preferences.voice);
    for (QAction *time : m_playTimes->actions()) {
        if (time->data().toInt() == preferences.playMinutes)
            time->setChecked(true);
    }
    m_playTimer->setMinutes(preferences.playMinutes);
    ui->bigCharacterAction->setChecked(preferences.bigCharacter);
}

void MainWindow::savePreferences()
{
    const QAction *time = m_playTimes->checkedAction();
    const QString error = writePreferences(Preferences{
        ui->soundAction->isChecked(), ui->voiceAction->isChecked(),
        time != nullptr ? time->data().toInt() : 0, ui->bigCharacterAction->isChecked()});
    if (!error.isEmpty())
        showError(this, error);
}

void MainWindow::startSound(const QString &voiceBankFile)
{
    m_sounds.startOutput();
    QString reason;
    const bool voices = m_sounds.loadVoices(voiceBankFile, &reason);
    ui->voiceAction->setEnabled(voices);
    ui->voiceAction->setToolTip(voices ? QString() : reason);
}

void MainWindow::setBabyName(const QByteArray &name)
{
    m_babyName = sjis::decode(name);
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
        // Play is over: the keys neither type nor sound until a parent starts it again.
        if (m_playTimer->isOver())
            return;
        const Chunk chunk = m_typing.step();
        m_sounds.play(chunk);
        ui->typingArea->append(chunk);
        if (isLocked() && ui->bigCharacterAction->isChecked())
            showBigCharacter(chunk);
        m_playTimer->keyTyped();
    });
}

void MainWindow::showBigCharacter(QByteArrayView chunk)
{
    const QString piece = m_bigCharacterText.feed(chunk);
    const QString ink = bigcharacter::inkOf(piece);
    if (ink.isEmpty())
        return;
    if (m_bigCharacter == nullptr)
        m_bigCharacter = new BigCharacterShow(ui->centralwidget);
    TypingArea *area = ui->typingArea;
    BigCharacterLanding landing;
    // It lands on its first character with ink, however many blanks follow in the piece.
    if (const std::optional<QPointF> end = area->endOfText(piece.size() - piece.indexOf(ink[0]))) {
        landing.baseline = area->mapTo(ui->centralwidget, *end);
        landing.pixelSize = QFontInfo(area->font()).pixelSize();
    }
    // What the next key will show, from the same engine and decoder, changing neither.
    const QString nextInk = bigcharacter::inkOf(m_bigCharacterText.peek(m_typing.peek()));
    m_bigCharacter->show(ink, area->font(), QRectF(area->geometry()).center(), landing,
                         m_babyLock->screenCovers(), nextInk);
}

void MainWindow::stopBigCharacter()
{
    m_bigCharacterText.reset();
    if (m_bigCharacter != nullptr)
        m_bigCharacter->stop();
}

bool MainWindow::isLocked() const
{
    return m_babyLock->isLocked();
}

bool MainWindow::lock()
{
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
    } else {
        m_playTimer->reset();
        ui->unlockHint->hide();
        ui->unlockHint->setText(m_unlockHintText);
        ui->mainMenu->show();
        ui->centralwidget->setFixedSize(m_boardSize);
        setFixedSize(m_boardSize + QSize(0, ui->mainMenu->sizeHint().height()));
    }
    setFocus();
    placeBoard();
}

namespace {

// The height of screen that makes the locked board's texts three times their size on a
// 1920 x 1080 screen, where the board's own 425 would make them two and a half.
constexpr qreal LockedBoardHeight = 360;

// A style sheet's font sizes (in pixels) times `factor`.
QString scaledFontSizes(const QString &styleSheet, qreal factor)
{
    static const QRegularExpression fontSize(QStringLiteral("font-size:\\s*(\\d+)px"));
    QString scaled;
    qsizetype at = 0;
    for (const QRegularExpressionMatch &match : fontSize.globalMatch(styleSheet)) {
        scaled += styleSheet.mid(at, match.capturedStart() - at);
        scaled += QStringLiteral("font-size: %1px").arg(qRound(match.captured(1).toInt() * factor));
        at = match.capturedEnd();
    }
    return scaled + styleSheet.mid(at);
}

} // namespace

void MainWindow::placeBoard()
{
    const QSize board = ui->centralwidget->size();
    const bool locked = isLocked();
    // Locked, the board is laid out for a baby half a metre away: its texts grow with the
    // screen (a 1920 x 1080 screen: three times), the name at the top in the middle, the
    // typing area filling the screen below it, the unlock line at the bottom.
    const qreal factor =
        locked ? std::max<qreal>(1, std::min(qreal(board.width()) / m_boardSize.width(),
                                             qreal(board.height()) / LockedBoardHeight))
               : 1;
    if (factor != m_boardFactor) {
        m_boardFactor = factor;
        for (auto it = m_formStyles.cbegin(); it != m_formStyles.cend(); ++it)
            it.key()->setStyleSheet(scaledFontSizes(it.value(), factor));
    }
    for (const auto &[part, place] : std::as_const(m_formPlaces))
        part->setGeometry(place);
    if (!locked)
        return;
    ui->babyNameTitle->adjustSize();
    constexpr int HintHeight = 30;
    constexpr int HintMargin = 10;
    const QRect title = m_formPlaces.at(0).second;
    const QRect typing = m_formPlaces.at(1).second;
    const int margin = qRound(title.top() * factor);
    QRect name = ui->babyNameTitle->geometry();
    name.moveTopLeft(QPoint((board.width() - name.width()) / 2, margin));
    ui->babyNameTitle->setGeometry(name);
    const int typingTop = name.top() + qRound((typing.top() - title.top()) * factor);
    const int bottom = board.height() - HintHeight - 2 * HintMargin;
    ui->typingArea->setGeometry(margin, typingTop, board.width() - 2 * margin,
                                std::max(0, bottom - typingTop));
    const QRect goodbye = m_formPlaces.at(3).second;
    const int goodbyeHeight = qRound(goodbye.height() * factor);
    ui->goodbye->setGeometry(0, (board.height() - goodbyeHeight) / 2, board.width(), goodbyeHeight);
    ui->unlockHint->setGeometry(0, board.height() - HintHeight - HintMargin, board.width(),
                                HintHeight);
}

void MainWindow::sayGoodbye()
{
    stopBigCharacter();
    ui->goodbye->setText(m_goodbyeText.arg(m_babyName));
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
    ui->typingArea->setGraphicsEffect(nullptr);
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    placeBoard();
}

void MainWindow::quit()
{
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
            // The dialog has saved: what the parent typed is in use even where a file could not
            // be written, and the failures are reported together.
            setBabyName(m_settings->nameBytes());
            m_typing.startSentence(m_settings->sentence1Bytes());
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
