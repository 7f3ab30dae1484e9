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
    // The clip is decoded before the window exists, so a clip that cannot be opened stops the
    // program before anything is shown or written.
    explicit TForm1(std::unique_ptr<SoundClip> clip, QWidget *parent = nullptr);
    ~TForm1() override;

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
