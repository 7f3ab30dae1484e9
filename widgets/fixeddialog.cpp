#include "widgets/fixeddialog.h"

#include <QFont>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>

namespace {

// Qt Designer stores fonts in points only; the layouts give pixel sizes in the dynamic
// property "pixelSize" of the widgets that need one.
void applyPixelSize(QWidget *widget)
{
    const QVariant size = widget->property("pixelSize");
    if (!size.isValid())
        return;
    QFont font = widget->font();
    font.setPixelSize(size.toInt());
    widget->setFont(font);
}

} // namespace

FixedDialog::FixedDialog(QWidget *parent, FirstPlacement placement)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      m_placement(placement)
{}

void FixedDialog::finishLayout()
{
    applyPixelSize(this);
    const QList<QWidget *> children = findChildren<QWidget *>();
    for (QWidget *child : children)
        applyPixelSize(child);
    setFixedSize(size());
}

void FixedDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape || event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && !m_enterFromBoxes && !qobject_cast<QPushButton *>(focusWidget())) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void FixedDialog::showEvent(QShowEvent *event)
{
    // QDialog centres itself on its parent at each showing unless it counts as moved.
    QDialog::showEvent(event);
    if (m_placed || event->spontaneous())
        return;
    m_placed = true;
    QRect frame = frameGeometry();
    if (m_placement == FirstPlacement::OnScreen) {
        if (const QScreen *screen = this->screen()) {
            frame.moveCenter(screen->availableGeometry().center());
            move(frame.topLeft());
        }
    } else if (parentWidget() && frame != geometry()) {
        // QDialog centres on its parent with guessed frame sizes. Where the platform already
        // knows this window's frame (Windows does before the first showing; an X11 window
        // manager only once the window is mapped) the frames are centred on each other exactly.
        frame.moveCenter(parentWidget()->window()->frameGeometry().center());
        move(frame.topLeft());
    }
    setAttribute(Qt::WA_Moved);
}

void useWindowBackground(QPlainTextEdit *memo, const QColor &textColor)
{
    QPalette palette = memo->palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setBrush(group, QPalette::Base, palette.brush(group, QPalette::Window));
        palette.setColor(group, QPalette::Text, textColor);
    }
    memo->setPalette(palette);
}
