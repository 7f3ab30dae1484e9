#pragma once

#include <QString>
#include <QtGlobal>

#include <memory>

// What the tests need from the operating system, one implementation a platform
// (platform_posix.cpp, platform_windows.cpp), so that no test carries a platform switch.

// Root reads and writes files whatever their permissions say. While this lives, the calling
// thread lacks the capabilities that allow it, so permissions bind as they do for the family's
// own account. Windows: the rows that need it are skipped there.
class PermissionsBind final
{
public:
    PermissionsBind();
    ~PermissionsBind();
    PermissionsBind(const PermissionsBind &) = delete;
    PermissionsBind &operator=(const PermissionsBind &) = delete;

    // False where permissions cannot be made to bind this process (root without the right to
    // change its capabilities; Windows).
    bool binding() const { return m_binding; }

private:
    struct Saved;
    std::unique_ptr<Saved> m_saved;
    bool m_binding = false;
};

// While this lives, the process's address space is capped `headroomBytes` above what it uses,
// so even memory that is allocated but never touched counts. Nothing where the platform has no
// such cap or AddressSanitizer reserves terabytes of address space.
class AddressSpaceCap final
{
public:
    explicit AddressSpaceCap(qint64 headroomBytes = 512 * 1024 * 1024);
    ~AddressSpaceCap();
    AddressSpaceCap(const AddressSpaceCap &) = delete;
    AddressSpaceCap &operator=(const AddressSpaceCap &) = delete;

    bool active() const { return m_saved != nullptr; }

private:
    struct Saved;
    std::unique_ptr<Saved> m_saved;
};

// The process's peak resident memory so far.
qint64 peakKilobytes();

// While this lives, a write that makes any file of this process larger than `bytes` fails
// midway, even as root. active() is false where the platform has no such limit.
class FileSizeLimit final
{
public:
    explicit FileSizeLimit(qint64 bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

    bool active() const { return m_active; }

private:
    struct Saved;
    std::unique_ptr<Saved> m_saved;
    bool m_active = false;
};

// Folders, links and files the way a POSIX system has them: symbolic links anyone may make,
// named pipes, owner permissions, a current folder that can be removed under a running program.
bool hasPosixFiles();

// Makes a named pipe; false where the platform has none.
bool makeFifo(const QString &name);
