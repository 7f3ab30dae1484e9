#include "core/systemerror.h"

#include <QFileDevice>

#include <cerrno>

#include <windows.h>

namespace {

// The system's codes a file can fail with, as the C library's error numbers.
struct Code final
{
    DWORD code;
    int error;
};
const Code codes[] = {
    {ERROR_ACCESS_DENIED, EACCES},
    {ERROR_SHARING_VIOLATION, EBUSY},
    {ERROR_LOCK_VIOLATION, EBUSY},
    {ERROR_WRITE_PROTECT, EROFS},
    {ERROR_DISK_FULL, ENOSPC},
    {ERROR_HANDLE_DISK_FULL, ENOSPC},
    {ERROR_FILE_NOT_FOUND, ENOENT},
    {ERROR_PATH_NOT_FOUND, ENOENT},
    {ERROR_FILE_EXISTS, EEXIST},
    {ERROR_ALREADY_EXISTS, EEXIST},
    {ERROR_FILENAME_EXCED_RANGE, ENAMETOOLONG},
    {ERROR_DIRECTORY, ENOTDIR},
    {ERROR_NOT_ENOUGH_MEMORY, ENOMEM},
    {ERROR_OUTOFMEMORY, ENOMEM},
    {ERROR_TOO_MANY_OPEN_FILES, EMFILE},
    {ERROR_CRC, EIO},
    {ERROR_READ_FAULT, EIO},
    {ERROR_WRITE_FAULT, EIO},
};

} // namespace

// Qt's file classes keep the system's reason only as its words (FormatMessage's, through
// qt_error_string()); the code is the one whose words they are.
int systemErrorOf(const QFileDevice &file)
{
    const QString said = file.errorString();
    if (file.error() == QFileDevice::NoError || said.isEmpty())
        return 0;
    for (const Code &known : codes) {
        if (qt_error_string(int(known.code)) == said)
            return known.error;
    }
    return 0;
}
