#include "app/singleinstance.h"

#include <windows.h>

SingleInstance::SingleInstance()
{
    // "Local\" names live in the user's own session.
    m_name = QStringLiteral("Local\\pomupochi-") + qEnvironmentVariable("USERNAME");
}

bool SingleInstance::handOverToRunningCopy()
{
    // The mutex stays with the process and goes when it ends, however it ends.
    HANDLE mutex = CreateMutexW(nullptr, FALSE, reinterpret_cast<LPCWSTR>(m_name.utf16()));
    return mutex != nullptr && GetLastError() == ERROR_ALREADY_EXISTS;
}
