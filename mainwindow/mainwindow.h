#pragma once

#include "core/preferences.h"
#include "core/typingstate.h"
#include "mainwindow/keysounds.h"

#include <QMainWindow>
#include <QPointF>

#include <memory>
#include <utility>

namespace Ui {
class MainWindow;
}

class BoardLayout;
class KeyDownWatcher;
class SettingsDialog;
class AboutDialog;
class HowToDialog;
class BabyLock;
class BigCharacterShow;
struct BigCharacterLanding;
class PlayTimer;
class QActionGroup;
class SpokenWords;
struct SpeechSetup;

// "ポチポチ", shown after the baby's name in the title.
QByteArray titleSuffix();

// The main window: the baby's typing board. Every key-down types the next character of the
// current sentence and plays the sound clip; the menu steers the program.
class MainWindow final : public QMainWindow
{
    Q_OBJECT

public:
    // The clip is decoded before the window exists, so a clip that cannot be opened stops the
    // program before anything is shown or written.
    explicit MainWindow(std::unique_ptr<SoundEngine> engine, QWidget *parent = nullptr);
    ~MainWindow() override;

    void setDialogs(SettingsDialog *settings, AboutDialog *about, HowToDialog *howTo);

    SoundEngine &sound() { return m_sounds.engine(); }
    // Opens the sound output ahead of the first key (when the sound is on) and reads the voice.
    void startSound(const QString &voiceBankFile);
    // ことば speaks with `speech` from now on, or is greyed with the reason it cannot.
    void startWords(const SpeechSetup &speech);
    SpokenWords &words() { return *m_words; }
    bool isLocked() const;
    // From the next key on, the board types this sentence from its start.
    void startSentence(const QByteArray &sentence);

public slots:
    void typeNextCharacter();
    void quit();
    void clearTyping();
    void chooseSentence1();
    void chooseSentence2();
    void openSettings();
    void openHowTo();
    void openAbout();
    // The baby lock: the window fills its screen in front of everything, and every key types,
    // until the parent types the unlock word. False when another copy of the program was
    // locked already (it came to the front instead).
    bool lock();
    void unlock();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // The steps of construction.
    void setUpWindow();
    void setUpLock();
    void setUpBoard();
    void setUpPlayTime();
    void setUpPreferenceItems();
    void connectMenu();

    // The form's board with the menu bar above it.
    QSize unlockedWindowSize() const;
    void showLocked(bool locked);
    void showUnlockLine();
    // What the menu's on/off items switch, at start and when a parent chooses them.
    void useSound(bool on);
    void useVoice(bool on);
    void useBigCharacter(bool on);
    void useWords(bool on);

    // The menu's on/off items, each with the preference it keeps and what it switches.
    struct PreferenceItem final
    {
        QAction *Ui::MainWindow::*action;
        bool Preferences::*on;
        void (MainWindow::*use)(bool on);
    };
    static const PreferenceItem preferenceItems[];
    void applyPreferences(const Preferences &preferences);
    void savePreferences();
    void sayGoodbye();
    void playAgain();
    void showBabyNameAtStart();
    void setBabyName(const QByteArray &name);
    void loadSentence(const QString &fileName);
    QString goodbyeWords() const;
    void switchInputMethodOff();
    void showBigCharacter(const QString &piece);
    // Where the big character stands on the board and where it lands.
    std::pair<QPointF, BigCharacterLanding> bigCharacterPlace();
    void stopBigCharacter();

    std::unique_ptr<Ui::MainWindow> ui;
    TypingState m_typing;
    KeySounds m_sounds;
    SpokenWords *m_words = nullptr;
    PlayTimer *m_playTimer = nullptr;
    QActionGroup *m_playTimes = nullptr;
    KeyDownWatcher *m_keyDownWatcher = nullptr;
    SettingsDialog *m_settings = nullptr;
    AboutDialog *m_about = nullptr;
    HowToDialog *m_howTo = nullptr;
    BabyLock *m_babyLock = nullptr;
    // Made on the first big character; m_bigCharacterAt is where it is in the typed text.
    BigCharacterShow *m_bigCharacter = nullptr;
    qsizetype m_bigCharacterAt = 0;
    // The unlocked board's fixed size, from the form.
    QSize m_boardSize;
    BoardLayout *m_board = nullptr;
    // The unlock line: the form's text, and the notes it adds while they hold.
    struct UnlockLineTexts final
    {
        QString text;
        QString keyboardNotKept;
        QString errorWaiting;
    } m_unlockLineTexts;
    bool m_keyboardNotKept = false;
    bool m_errorWaiting = false;
    bool m_soundStarted = false;
    QString m_babyName;
    QString m_goodbyeText;
};
