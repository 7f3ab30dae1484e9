#pragma once

#include "core/preferences.h"
#include "core/shiftjis.h"
#include "core/typingstate.h"
#include "mainwindow/keysounds.h"

#include <QMainWindow>

#include <memory>

namespace Ui {
class MainWindow;
}

class KeyDownWatcher;
class SettingsDialog;
class AboutDialog;
class HowToDialog;
class BabyLock;
class BigCharacterShow;
class PlayTimer;
class QActionGroup;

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
    bool isLocked() const;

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
    void showLocked(bool locked);
    void applyPreferences(const Preferences &preferences);
    void savePreferences();
    void sayGoodbye();
    void playAgain();
    void scaleBoard(qreal factor);
    void placeBoard();
    void showBabyNameAtStart();
    void setBabyName(const QByteArray &name);
    void loadSentence(const QString &fileName);
    void switchInputMethodOff();
    void showBigCharacter(QByteArrayView chunk);
    void stopBigCharacter();

    std::unique_ptr<Ui::MainWindow> ui;
    TypingState m_typing;
    KeySounds m_sounds;
    PlayTimer *m_playTimer = nullptr;
    QActionGroup *m_playTimes = nullptr;
    KeyDownWatcher *m_keyDownWatcher = nullptr;
    SettingsDialog *m_settings = nullptr;
    AboutDialog *m_about = nullptr;
    HowToDialog *m_howTo = nullptr;
    BabyLock *m_babyLock = nullptr;
    // Made on the first big character; m_bigCharacterText decodes what the keys type for it.
    BigCharacterShow *m_bigCharacter = nullptr;
    sjis::StreamDecoder m_bigCharacterText;
    // Where the form puts the board's parts, and the fixed size, for the unlocked window.
    QSize m_boardSize;
    QString m_unlockHintText;
    QList<std::pair<QWidget *, QRect>> m_formPlaces;
    QHash<QWidget *, QString> m_formStyles;
    qreal m_boardFactor = 1;
    QString m_babyName;
    QString m_goodbyeText;
};
