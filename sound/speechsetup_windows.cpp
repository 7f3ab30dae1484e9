#include "sound/speechsetup.h"

#include <QDir>
#include <QFileInfo>

#include <windows.h>

#include <string>

// Installed beside the program: open_jtalk\open_jtalk.exe with its dictionary in open_jtalk\dic,
// and the voice. The synthesiser opens its files through the ANSI file functions, so those are
// named relative to the program's folder, the synthesiser's working directory, and never by a
// path that may hold characters outside the system's code page.
SpeechSetup findSpeechSetup(const QString &programFolder)
{
    SpeechSetup setup;
    setup.program = programFolder + QStringLiteral("/open_jtalk/open_jtalk.exe");
    setup.dictionary = QStringLiteral("open_jtalk/dic");
    setup.voice = speechVoiceName;
    setup.workingDirectory = programFolder;
    return setup;
}

// A path the code page cannot spell (the temporary folder of a user named in another script)
// goes by its folder's short name, which is plain ASCII.
QString synthesiserFileName(const QString &file)
{
    const QString native = QDir::toNativeSeparators(file);
    if (QString::fromLocal8Bit(native.toLocal8Bit()) == native)
        return native;
    const QFileInfo info(file);
    const std::wstring folder = QDir::toNativeSeparators(info.absolutePath()).toStdWString();
    const DWORD length = GetShortPathNameW(folder.c_str(), nullptr, 0);
    if (length == 0)
        return native;
    std::wstring shortFolder(length, L'\0');
    const DWORD written = GetShortPathNameW(folder.c_str(), shortFolder.data(), length);
    if (written == 0 || written >= length)
        return native;
    shortFolder.resize(written);
    return QString::fromStdWString(shortFolder) + u'\\' + info.fileName();
}
