#include "lock/singleinstance.h"

#include "lock/logging.h"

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

namespace {

bool setEventNamed(const QString &name)
{
    HANDLE event = OpenEventW(EVENT_MODIFY_STATE, FALSE, reinterpret_cast<LPCWSTR>(name.utf16()));
    if (event == nullptr)
        return false;
    AllowSetForegroundWindow(ASFW_ANY);
    SetEvent(event);
    CloseHandle(event);
    return true;
}

} // namespace

SingleInstance::SingleInstance()
{
    // "Local\" names live in the user's own session.
    m_name = QStringLiteral("Local\\pomupochi-") + qEnvironmentVariable("USERNAME");
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::handOverToLockedCopy()
{
    return setEventNamed(m_name);
}

SingleInstance::Claim SingleInstance::claim()
{
    if (m_answer)
        return Claim::Answering;
    auto answer = std::make_unique<Answer>();
    // Auto-reset: each later start wakes the notifier once. Creating it is the claim: the
    // system says whether another copy made it first, however close together they come.
    answer->event = CreateEventW(nullptr, FALSE, FALSE, reinterpret_cast<LPCWSTR>(m_name.utf16()));
    if (answer->event == nullptr) {
        qCWarning(lcLock) << "cannot make the locked copy's event:" << GetLastError();
        return Claim::Alone;
    }
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        answer.reset();
        qCInfo(lcLock) << "another copy is locked; it was asked to come to the front";
        return setEventNamed(m_name) ? Claim::HandedOver : Claim::Alone;
    }
    answer->notifier.setHandle(answer->event);
    connect(&answer->notifier, &QWinEventNotifier::activated, this,
            [this] { emit frontRequested(); });
    answer->notifier.setEnabled(true);
    m_answer = std::move(answer);
    return Claim::Answering;
}

void SingleInstance::release()
{
    m_answer.reset();
}
