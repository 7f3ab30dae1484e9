#include "lock/singleinstance.h"

#include "lock/frontwindows.h"

#include <QWinEventNotifier>

#include <windows.h>

// A locked copy holds a named event; a later start sets it, lets the locked copy take the
// foreground (a program may only take it when the one in front allows it) and ends.
struct SingleInstance::Answer
{
    // Goes when the process ends, however it ends.
    HANDLE event = nullptr;
    QWinEventNotifier notifier;
    ~Answer()
    {
        notifier.setEnabled(false);
        if (event != nullptr)
            CloseHandle(event);
    }
};

SingleInstance::SingleInstance()
{
    // "Local\" names live in the user's own session.
    m_name = QStringLiteral("Local\\pomupochi-") + qEnvironmentVariable("USERNAME");
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::handOverToLockedCopy()
{
    HANDLE event = OpenEventW(EVENT_MODIFY_STATE, FALSE, reinterpret_cast<LPCWSTR>(m_name.utf16()));
    if (event == nullptr)
        return false;
    AllowSetForegroundWindow(ASFW_ANY);
    SetEvent(event);
    CloseHandle(event);
    return true;
}

void SingleInstance::answerLaterStarts(bool on)
{
    if (!on) {
        m_answer.reset();
        return;
    }
    if (m_answer)
        return;
    auto answer = std::make_unique<Answer>();
    // Auto-reset: each later start wakes the notifier once.
    answer->event = CreateEventW(nullptr, FALSE, FALSE, reinterpret_cast<LPCWSTR>(m_name.utf16()));
    if (answer->event == nullptr)
        return;
    answer->notifier.setHandle(answer->event);
    connect(&answer->notifier, &QWinEventNotifier::activated, this,
            [] { bringMainWindowsToFront(); });
    answer->notifier.setEnabled(true);
    m_answer = std::move(answer);
}
