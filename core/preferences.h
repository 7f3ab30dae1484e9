#pragma once

#include "core/programfiles.h"

#include <QList>
#include <QString>

// What a parent switches on or off beyond the three settings files: the key sound, the voice
// that reads each kana, a play time, the big character a locked board shows for each key, and
// the words: each phrase read aloud once typed. Kept
// in Qt's own settings format beside those files, and written only when a parent changes something,
// so a program nobody set up writes nothing new.
struct Preferences final
{
    bool sound = true;
    bool voice = false;
    int playMinutes = 0; // 0: no end to play
    bool bigCharacter = true;
    bool words = false;

    friend bool operator==(const Preferences &, const Preferences &) = default;
};

// The play times a parent can choose, in minutes; 0 is none.
QList<int> playTimeChoices();

struct PreferencesRead final
{
    Preferences values;
    QString error; // Japanese, for the error box; empty when all was well
};

// The file in the current directory. Missing: the defaults, silently. Damaged, or holding a
// value that is not one of the choices: the defaults for what could not be read, and a message;
// the file is left as it is until a parent changes something.
PreferencesRead readPreferences();

// Stores all of them; a Japanese error text when that failed (empty when all went well).
QString writePreferences(const Preferences &values);
