#include "sound/speechsetup.h"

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
