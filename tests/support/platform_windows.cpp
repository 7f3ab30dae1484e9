#include "support/platform.h"

#include <windows.h>

#include <psapi.h>

struct PermissionsBind::Saved
{
};

PermissionsBind::PermissionsBind() = default;
PermissionsBind::~PermissionsBind() = default;

struct AddressSpaceCap::Saved
{
};

// Windows has no address-space limit for a process of its own; the peak memory check remains.
AddressSpaceCap::AddressSpaceCap(qint64) {}
AddressSpaceCap::~AddressSpaceCap() = default;

qint64 peakKilobytes()
{
    PROCESS_MEMORY_COUNTERS counters{};
    K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return qint64(counters.PeakWorkingSetSize / 1024);
}

struct FileSizeLimit::Saved
{
};

FileSizeLimit::FileSizeLimit(qint64) {}
FileSizeLimit::~FileSizeLimit() = default;

bool hasPosixFiles()
{
    return false;
}

bool makeFifo(const QString &)
{
    return false;
}
