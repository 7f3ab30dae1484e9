#pragma once

class QWidget;

// Turns the input method of the widget's window on, in hiragana mode, so typing Japanese needs
// no key press first. Does nothing where the platform offers no such switch.
void switchToHiragana(QWidget *widget);
