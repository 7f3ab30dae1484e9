#pragma once

#include <QString>

#include <exception>
#include <functional>

class QWidget;

// The program's one error report: a stop icon, the message, an OK button, captioned with the
// application's name. Waits until the parent has read it.
void showError(QWidget *parent, const QString &message);

// While held, error reports wait instead of opening a modal box (which would take every key
// while the baby lock holds the keyboard); `onHeld` is told of each one.
void holdErrors(std::function<void()> onHeld);
// Ends the hold; what waited is shown in one box once the event loop is back, unless a new hold
// has begun by then.
void releaseErrors(QWidget *parent);
bool errorsHeld();

// What the error box says of an exception an event handler threw, in Japanese; its own words
// (a library's English) go to the log.
QString exceptionMessage(const std::exception *thrown);

// Runs an event handler so that no exception can escape into Qt's event loop: whatever it
// throws is shown in the error box and the program carries on.
template <typename Handler> void guarded(QWidget *parent, Handler &&handler) noexcept
{
    try {
        handler();
    } catch (const std::exception &e) {
        showError(parent, exceptionMessage(&e));
    } catch (...) {
        showError(parent, exceptionMessage(nullptr));
    }
}
