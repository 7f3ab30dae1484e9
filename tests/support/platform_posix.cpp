/*
 * Puts the running process under tighter limits for a test and lifts them again, using Linux
 * capabilities and resource limits. Each guard's constructor saves the current state, lowers it
 * and records whether that worked; its destructor restores the saved state only if it did. A
 * failed system call therefore leaves the guard inactive, which callers learn from binding() or
 * active(). Capabilities belong to the calling thread, so that guard must end on the thread that
 * made it, while resource limits hold for the whole process.
 */
#include "support/platform.h"

#include <QFile>

#include <csignal>
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

struct PermissionsBind::Saved
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
};

PermissionsBind::PermissionsBind()
{
    if (geteuid() != 0) {
        m_binding = true;
        return;
    }
    auto saved = std::make_unique<Saved>();
    if (syscall(SYS_capget, &saved->header, saved->data) != 0)
        return;
    __user_cap_data_struct lowered[2] = {saved->data[0], saved->data[1]};
    // Version 3 splits the capabilities over two 32-bit words; both of these are in the first.
    // Only the effective set loses them.
    lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    if (syscall(SYS_capset, &saved->header, lowered) == 0) {
        m_saved = std::move(saved);
        m_binding = true;
    }
}

PermissionsBind::~PermissionsBind()
{
    // The capabilities stay permitted, so they can be raised again.
    if (m_saved)
        syscall(SYS_capset, &m_saved->header, m_saved->data);
}

struct AddressSpaceCap::Saved
{
    rlimit previous{};
};

AddressSpaceCap::AddressSpaceCap([[maybe_unused]] qint64 headroomBytes)
{
#if !defined(__SANITIZE_ADDRESS__)
    QFile statm(QStringLiteral("/proc/self/statm"));
    auto saved = std::make_unique<Saved>();
    if (!statm.open(QIODevice::ReadOnly) || getrlimit(RLIMIT_AS, &saved->previous) != 0)
        return;
    // The first field of statm is the total address space in pages: 50000 pages of 4096 bytes give
    // 204800000 bytes.
    const rlim_t used = statm.readAll().split(' ').value(0).toULongLong() * rlim_t(getpagesize());
    rlimit capped = saved->previous;
    // Only the soft limit moves; the hard limit stays, so the destructor can raise the soft one
    // again without privileges.
    capped.rlim_cur = used + rlim_t(headroomBytes);
    if (setrlimit(RLIMIT_AS, &capped) == 0)
        m_saved = std::move(saved);
#endif
}

AddressSpaceCap::~AddressSpaceCap()
{
    if (m_saved)
        setrlimit(RLIMIT_AS, &m_saved->previous);
}

qint64 peakKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux already reports this in kilobytes.
    return usage.ru_maxrss;
}

struct FileSizeLimit::Saved
{
    rlimit previous{};
};

FileSizeLimit::FileSizeLimit(qint64 bytes) : m_saved(std::make_unique<Saved>())
{
    // Past the limit a write fails with EFBIG instead of ending the process.
    std::signal(SIGXFSZ, SIG_IGN);
    if (getrlimit(RLIMIT_FSIZE, &m_saved->previous) != 0)
        return;
    rlimit small = m_saved->previous;
    small.rlim_cur = rlim_t(bytes);
    m_active = setrlimit(RLIMIT_FSIZE, &small) == 0;
}

FileSizeLimit::~FileSizeLimit()
{
    if (m_active)
        setrlimit(RLIMIT_FSIZE, &m_saved->previous);
}

bool hasPosixFiles()
{
    return true;
}

bool makeFifo(const QString &name)
{
    // Also false when the name is already taken, since mkfifo does not replace an existing file.
    return mkfifo(QFile::encodeName(name).constData(), 0644) == 0;
}
