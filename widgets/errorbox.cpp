/*
 * Shows an error in a modal box, or queues its text while a hold is on. The hold flag, the queue
 * and the callback live in one static object that the functions share. Releasing a hold sends the
 * queued texts back through showError as a single message.
 */
#include "widgets/errorbox.h"

#include "widgets/logging.h"
#include "widgets/programicon.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <new>

namespace {

struct HeldErrors
{
    bool held = false;
    QStringList waiting;
    std::function<void()> onHeld;
};

HeldErrors &heldErrors()
{
    static HeldErrors errors;
    return errors;
}

} // namespace

void holdErrors(std::function<void()> onHeld)
{
    heldErrors().held = true;
    heldErrors().onHeld = std::move(onHeld);
}

bool errorsHeld()
{
    return heldErrors().held;
}

void releaseErrors(QWidget *parent)
{
    HeldErrors &errors = heldErrors();
    errors.held = false;
    errors.onHeld = nullptr;
    if (errors.waiting.isEmpty())
        return;
    // The guarded pointer becomes null if the parent is destroyed before the timer fires; the box
    // then opens without a parent.
    QTimer::singleShot(0, QCoreApplication::instance(), [parent = QPointer<QWidget>(parent)] {
        HeldErrors &errors = heldErrors();
        // A new hold keeps the queue for its own release; an earlier timer may already have
        // emptied it.
        if (errors.held || errors.waiting.isEmpty())
            return;
        const QString message = errors.waiting.join(QStringLiteral("\n\n"));
        // Emptied first, because the box runs a nested event loop in which another release could
        // show these texts again.
        errors.waiting.clear();
        showError(parent, message);
    });
}

QString exceptionMessage(const std::exception *thrown)
{
    // A null pointer fails this cast too and gets the general text below, with nothing logged.
    if (dynamic_cast<const std::bad_alloc *>(thrown) != nullptr)
        return QStringLiteral("メモリが足りないため、続けられませんでした。\n\n"
                              "ほかのプログラムを閉じてから、もう一度試してください。");
    if (thrown != nullptr)
        qCWarning(lcWidgets, "an event handler failed: %s", thrown->what());
    return QStringLiteral(
        "原因不明のエラーのため、続けられませんでした。\n\n"
        "もう一度試してください。直らないときは、ぽむポチポチを起動し直してください。");
}

void showError(QWidget *parent, const QString &message)
{
    HeldErrors &errors = heldErrors();
    if (errors.held) {
        errors.waiting.append(message);
        if (errors.onHeld)
            errors.onHeld();
        return;
    }
    setProgramIcon();
    QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(), message,
                    QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("ErrorBox"));
    box.exec();
}
