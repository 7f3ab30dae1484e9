#pragma once

#include <QString>

class QFileDevice;

// What the program was doing with a file when the system refused: the same error number reads
// differently for each (no permission to read, no permission to write).
enum class FileUse { Read, Write, MakeFolder };

// The system's reason for a failure, from its error number (errno), in Japanese only: a number
// without words of its own is shown as a number, never in the system's English.
QString systemErrorReason(int error, FileUse use);

// The error number behind what a file (a QFile or a QSaveFile) last failed at, as the system
// gave it; 0 when it is not known. On Windows the system's own codes are put as the C library's
// error numbers.
int systemErrorOf(const QFileDevice &file);

// The reason for a file's last failure: the system's, or what Qt's file classes know of it.
QString fileErrorReason(const QFileDevice &file, FileUse use);

// An error box's text about a file: what failed, the file's folder, the reason and what the
// parent can do, each on a line of its own.
QString fileFailureText(const QString &what, const QString &fileName, const QString &reason,
                        const QString &whatToDo);
