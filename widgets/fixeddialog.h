#pragma once

#include <QDialog>

class QColor;
class QKeyEvent;
class QPlainTextEdit;
class QShowEvent;

// What the program's dialogs share: the size designed in the layout and no resizing, a close
// box, Escape closes nothing (only the buttons and the close box do), and a position kept
// between showings after the first one.
class FixedDialog : public QDialog
{
    Q_OBJECT

public:
    enum class FirstPlacement { OnParent, OnScreen };

protected:
    explicit FixedDialog(QWidget *parent, FirstPlacement placement = FirstPlacement::OnParent);

    // To be called once the layout is loaded: fixes the size, applies the fonts' pixel sizes.
    void finishLayout();

    // When off, Enter pressed in a box does not reach the default button; a focused button
    // still takes it.
    void setEnterFromBoxes(bool on) { m_enterFromBoxes = on; }

    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    FirstPlacement m_placement;
    bool m_enterFromBoxes = true;
    bool m_placed = false;
};

// Shows a memo on the dialog's background; `textColor` is used for enabled and disabled text
// alike so a disabled memo stays legible.
void useWindowBackground(QPlainTextEdit *memo, const QColor &textColor);
