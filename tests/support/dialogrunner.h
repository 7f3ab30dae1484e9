#pragma once

#include <QApplication>
#include <QDialog>
#include <QInputMethodEvent>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <functional>

// A plain window in place of the main window, shown at `geometry`, for dialogs to open over;
// null when it did not come on screen.
[[nodiscard]] inline QWidget *showStandInMainWindow(const QRect &geometry)
{
    auto *window = new QWidget;
    window->setGeometry(geometry);
    window->show();
    if (QTest::qWaitForWindowExposed(window))
        return window;
    delete window;
    return nullptr;
}

// Runs a modal dialog the way the main window does and drives it from inside its event loop.
struct DialogRun final
{
    int result = -1;
    bool openAfterSteps = false; // the steps left the dialog on screen (it was then cancelled)
};

// `steps` runs once the dialog is up and active. A dialog still open afterwards is cancelled, so
// a failed check never leaves the test waiting.
inline DialogRun runDialog(QDialog &dialog, const std::function<void()> &steps)
{
    DialogRun run;
    QTimer::singleShot(0, &dialog, [&] {
        if (QTest::qWaitFor([&] { return QApplication::activeWindow() == &dialog; }))
            steps();
        else
            QTest::qFail("the dialog did not become active", __FILE__, __LINE__);
        run.openAfterSteps = dialog.isVisible();
        if (run.openAfterSteps)
            dialog.reject();
    });
    run.result = dialog.exec();
    return run;
}

// Types text the way an input method delivers Japanese: as one committed string.
inline void typeText(QWidget *widget, const QString &text)
{
    QInputMethodEvent event;
    event.setCommitString(text);
    QApplication::sendEvent(widget, &event);
}

// Arms a closer for the next error box: it records the box's text and presses its OK. It
// polls instead of waiting, since the box runs its own event loop above whatever waits.
inline void closeNextErrorBox(QString *text)
{
    auto *timer = new QTimer(qApp);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, text, ticks = 0]() mutable {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            *text = box->text();
            box->accept();
        } else if (++ticks < 500) {
            return;
        }
        timer->stop();
        timer->deleteLater();
    });
    timer->start();
}
