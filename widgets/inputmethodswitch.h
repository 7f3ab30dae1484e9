#pragma once

class QWidget;

// The input-method switch of the windows. The main window turns the input method off so that
// every key reaches it as a plain key press; the settings dialog turns it on in hiragana mode
// so the parent can type Japanese straight away. Each call acts on the program's own
// input-method context only, never on the input method's settings or on other programs.
// One implementation per platform: Windows (IMM32), Linux (IBus and Fcitx 5 over D-Bus).
// Neither call waits for an input-method daemon: where one is asked, its answers come later,
// and a later call drops what an earlier one still has under way.

// Keys pressed in the widget's window reach it as plain key presses, never as input-method
// composition, as long as the widgets with the focus there take no input method.
void switchInputMethodOff(QWidget *widget);

// Turns the input method of the widget's window on, in hiragana mode (native, full-shape; the
// sentence mode is kept), at once or as soon as the window has the keyboard. Where the
// desktop's input method cannot be switched from the program, `manualSwitchHint` (a line
// telling the parent which key turns Japanese input on; may be null) is shown instead; it is
// hidden when the switch is made.
void switchToHiragana(QWidget *widget, QWidget *manualSwitchHint);
