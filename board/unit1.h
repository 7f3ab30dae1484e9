#pragma once

#include "board/soundclip.h"
#include "board/typingengine.h"

#include <QMainWindow>

#include <memory>

namespace Ui {
class Form1;
}

class KeyDownWatcher;
class TForm2;
class TForm3;
class TForm4;
class TypingArea;

// "ポチポチ", shown after the baby's name in the title.
QByteArray TitleSuffix();

// The main window: the baby's typing board. Every key-down types the next character of the
// current sentence and plays the sound clip; the menu steers the program.
class TForm1 final : public QMainWindow
{
    Q_OBJECT

public:
    // Builds the window; it stays idle until start().
    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    // Takes the decoded clip, opens the sound output and reads the settings. Called before the
    // window is shown, once the clip is known to be good: a clip that cannot be opened stops the
    // program before anything is read, shown or written.
    void start(std::unique_ptr<SoundClip> clip);

    void setDialogs(TForm2 *settings, TForm3 *about, TForm4 *howTo);

    TypingState &typing() { return m_typing; }
    TypingArea *typingArea() const;
    SoundClip &sound() { return *m_sound; }

public slots:
    void FormKeyDown();
    void Q1Click();
    void N2Click();
    void N11Click();
    void N21Click();
    void N4Click();
    void Tutorial1Click();
    void About1Click();

private:
    void FormCreate();
    void setBabyName(const QByteArray &name);
    void loadSentence(const QString &fileName);
    void switchInputMethodOff();

    std::unique_ptr<Ui::Form1> ui;
    TypingState m_typing;
    std::unique_ptr<SoundClip> m_sound;
    KeyDownWatcher *m_keyDownWatcher = nullptr;
    TForm2 *m_settings = nullptr;
    TForm3 *m_about = nullptr;
    TForm4 *m_howTo = nullptr;
};
