#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// What the program is called, the files it keeps in its folder, and where its installed data
// lies: named here once for the program, its launcher and each platform's folder rule.

// The name on disk: the program file, its per-user and installed data folders, its icon, and
// what the sound servers and logind are told.
inline const QString programName = QStringLiteral("pomupochi");
// The name a parent sees in a desktop notification.
inline const QString programDisplayName = QStringLiteral("ぽむポチポチ");
// The application id: the desktop entry's name, through which Wayland desktops find the
// window's name and icon.
inline const QString desktopId = QStringLiteral("io.github.pomupochi");

// The files in the program's folder. Names are relative, resolved against the current directory.
inline const QString soundFile = QStringLiteral("sound.wav");

// The files are numbered in the order a parent fills them in the settings dialog, the name
// first, so the first sentence is in text2.txt and the second in text3.txt; the names are kept
// as they are because families' files already carry them.
inline const QString nameFile = QStringLiteral("text1.txt");
inline const QString sentence1File = QStringLiteral("text2.txt");
inline const QString sentence2File = QStringLiteral("text3.txt");

inline const QString preferencesFile = QStringLiteral("pomupochi.ini");

// Every file a parent's settings are kept in: the three settings files and the preferences.
QStringList settingsFileNames();

// Where the installed run-time data (the default sound, the voice bank) lies, relative to the
// folder the program and its launcher lie in: `../share/pomupochi` in a Linux tree, installed
// or built, and that folder itself on Windows. In the file system's own bytes.
QByteArray dataFolderFromProgram();
// The same, for the program folder given.
QString installedDataFolder(const QString &programFolder);
