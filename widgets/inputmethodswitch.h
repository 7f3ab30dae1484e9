#pragma once

class QWidget;

// The input-method switch of the windows. The main window turns the input method off so that
// every key reaches it as a plain key press; the settings dialog turns it on in hiragana mode
// so the parent can type Japanese straight away. On Windows each call acts on the window's
// own input-method context only, never on the whole program's.

// Keys pressed in the widget's window reach it as plain key presses, never as input-method
// composition, as long as the widgets with the focus there take no input method.
void switchInputMethodOff(QWidget *widget);

// Turns the input method of the widget's window on, in hiragana mode (native, full-shape; the
// sentence mode is kept). Does nothing where the platform offers no such switch.
void switchToHiragana(QWidget *widget);
