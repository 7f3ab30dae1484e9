#pragma once

#include <QString>
#include <QStringList>

// The speech synthesiser (Open JTalk) the program reads phrases aloud with: a program of its own,
// run once per phrase, with its dictionary and the voice the program ships.
struct SpeechSetup final
{
    QString program;
    QString dictionary; // the folder of the dictionary's files
    QString voice;      // the .htsvoice file
    // The child's working directory; the dictionary and the voice may be given relative to it.
    QString workingDirectory;

    // The arguments before the output file's: the dictionary, the voice and how it speaks.
    QStringList arguments() const;
};

// The voice's file name, in the data folder beside the kana voice bank.
inline const QString speechVoiceName = QStringLiteral("nitech_jp_atr503_m001.htsvoice");

// Where this platform keeps the synthesiser and its dictionary, and where the program's data
// folder (`programFolder`, or `<programFolder>/../share/pomupochi` installed) holds the voice.
SpeechSetup findSpeechSetup(const QString &programFolder);

// `file`, in a folder that exists, named so that the synthesiser can open it: it takes its
// arguments in the system's code page.
QString synthesiserFileName(const QString &file);

// Empty when the setup can speak; else one line in Japanese for the parent: which part is missing.
QString speechUnavailableReason(const SpeechSetup &setup);
