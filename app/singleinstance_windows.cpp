/*
 * Marks a running copy by a named mutex that merely has to exist: nobody takes ownership of it or
 * waits on it.
 */
#include "app/singleinstance.h"

#include <windows.h>

struct SingleInstance::Answer
{
    // Goes when the process ends, however it ends.
    HANDLE mutex = nullptr;
    ~Answer()
    {
        if (mutex != nullptr)
            CloseHandle(mutex);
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
    // Opens but never creates, so asking does not make this copy visible to others.
    HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, reinterpret_cast<LPCWSTR>(m_name.utf16()));
    if (mutex == nullptr)
        return false;
    CloseHandle(mutex);
    return true;
}

void SingleInstance::answerLaterStarts(bool on)
{
    if (!on) {
        m_answer.reset();
        return;
    }
    // Turning it on twice keeps the first handle; turning it off closes that handle through
    // ~Answer().
    if (!m_answer) {
        m_answer = std::make_unique<Answer>();
        m_answer->mutex = CreateMutexW(nullptr, FALSE, reinterpret_cast<LPCWSTR>(m_name.utf16()));
    }
}
