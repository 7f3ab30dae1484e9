#include "core/systemerror.h"

#include <QFileDevice>

// Qt's file classes keep the system's reason only as its words (strerror's, through
// qt_error_string()); the number is the one whose words they are.
int systemErrorOf(const QFileDevice &file)
{
    const QString said = file.errorString();
    if (file.error() == QFileDevice::NoError || said.isEmpty())
        return 0;
    for (int error = 1; error < 256; ++error) {
        if (qt_error_string(error) == said)
            return error;
    }
    return 0;
}
