#pragma once

#include "core/programfiles.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>

// The three settings files: the baby's name and the two sentences, each the text itself as
// Shift-JIS bytes with nothing added. Names are relative and resolved against the current
// directory at each call (nameFile, sentence1File and sentence2File, in core/programfiles.h). No
// function here shows anything: each returns a Japanese error text for the caller to show (empty
// when all went well).

// Files larger than this are refused with a message instead of being cut short, and the writer
// stores no more than this, so whatever it saved reads back.
inline constexpr qsizetype MaxSettingsFileBytes = 1024 * 1024;

QByteArray defaultBabyName();   // ぽむ
QByteArray setupHintSentence(); // 設定メニューで、設定してね。

struct ReadResult final
{
    QByteArray bytes;
    QString error;
};

// The name in text1.txt, even an empty one; defaultBabyName when the file is missing (it is
// then created empty) or cannot be read.
ReadResult readBabyName();

// The sentence in the file; setupHintSentence when it is missing (then created empty), empty,
// or cannot be read.
ReadResult loadSentenceFile(const QString &fileName);

// The sentence a parent saved in the file, read without a word: empty when there is none (the
// file missing, empty, too large or unreadable), and nothing is created.
QByteArray readSavedSentence(const QString &fileName);

// What loadFileIntoBox needs of an edit box.
class TextBox
{
public:
    virtual ~TextBox() = default;
    virtual void setTextBytes(const QByteArray &bytes) = 0;
    virtual QByteArray textBytes() const = 0;
};

struct BoxLoadResult final
{
    bool existed = false; // the file existed and its text (even an empty one) went into the box
    // Something is there under the file's name that was not read: a file too large or
    // unreadable, a folder, a link to nothing. The box kept its text.
    bool unread = false;
    QString error;
};

// An existing file replaces the box's text, even with nothing; a missing one is created empty
// and the box keeps its text; a file that cannot be read leaves the box as it is.
BoxLoadResult loadFileIntoBox(const QString &fileName, TextBox &box);

// Stores the bytes exactly as given. The old content stays whole until the new one is
// completely on disk, so a failed write loses nothing. More than MaxSettingsFileBytes is refused.
QString writeSettingsFile(const QString &fileName, const QByteArray &bytes);

// The three files as the settings dialog edits them: each showing fills the boxes from the files,
// and OK saves the boxes' texts. A file that is there but could not be read keeps what the
// parent saved in it: its box still holds the text it had before, and saving that unchanged
// would replace the file with it. Only a changed box is written to such a file; every other file
// gets its box's text.
class SettingsFiles final
{
public:
    struct Filled final
    {
        bool sentence2Existed = false;
        QStringList errors; // one for each file that could not be read or created
    };
    Filled fill(TextBox &name, TextBox &sentence1, TextBox &sentence2);

    // Writes the name, sentence 1 and sentence 2 in this order, each even when another failed;
    // returns the failures.
    QStringList save(const QByteArray &name, const QByteArray &sentence1,
                     const QByteArray &sentence2);

private:
    struct Unread final
    {
        bool unread = false;
        QByteArray boxBytes; // what the box held after the showing filled it
    };
    std::array<Unread, 3> m_files;
};
