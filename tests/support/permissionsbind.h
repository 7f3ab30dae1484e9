#pragma once

#ifdef _WIN32
// Windows: the rows that need file permissions to bind are skipped there.
class PermissionsBind final
{
public:
    bool binding() const { return false; }
};
#else

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

// Root reads and writes files whatever their permissions say. While this lives, the calling
// thread's effective capabilities lack the two that allow it, so permissions bind as they do
// for the family's own account; afterwards they are raised again (they stay permitted).
class PermissionsBind final
{
public:
    PermissionsBind()
    {
        if (geteuid() != 0) {
            m_binding = true;
            return;
        }
        if (syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        __user_cap_data_struct lowered[2] = {m_saved[0], m_saved[1]};
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        m_lowered = syscall(SYS_capset, &m_header, lowered) == 0;
        m_binding = m_lowered;
    }
    ~PermissionsBind()
    {
        if (m_lowered)
            syscall(SYS_capset, &m_header, m_saved);
    }
    PermissionsBind(const PermissionsBind &) = delete;
    PermissionsBind &operator=(const PermissionsBind &) = delete;

    // False only for root without the right to change its capabilities.
    bool binding() const { return m_binding; }

private:
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2]{};
    bool m_lowered = false;
    bool m_binding = false;
};

#endif
