#pragma once

#include "sound/soundformat.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

// A voice reading each kana aloud: one short clip per kana, all in one file (kana.bank, made by
// tools/make-voice-bank.sh, which describes its layout). The whole file is read and checked
// when it is loaded; afterwards every lookup stays inside it.
class VoiceBank final
{
public:
    static constexpr quint32 Version = 1;
    // Far above the bank's real size (under 1 MB); a larger file is refused unread past this.
    static constexpr qint64 MaxFileBytes = 16 * 1024 * 1024;
    // A single kana read aloud never lasts longer.
    static constexpr int MaxClipSeconds = 4;

    // Reads and checks the file. A file that is missing, unreadable, damaged or from another
    // version gives no bank, and `error` gets one line in Japanese naming the file and why.
    static std::optional<VoiceBank> load(const QString &fileName, QString *error);
    // The same checks on the file's bytes, already read; `fileName` is only for the message.
    static std::optional<VoiceBank> fromBytes(const QByteArray &file, const QString &fileName,
                                              QString *error);

    // Signed 16-bit mono samples at the bank's rate.
    const SoundFormat &format() const { return m_format; }
    // The samples of `kana`'s voice, little-endian, or empty when the bank has none for it.
    // They stay valid as long as the bank does.
    QByteArrayView samples(char16_t kana) const;
    bool contains(char16_t kana) const { return !samples(kana).isEmpty(); }
    // The kana the bank has a voice for, in code point order.
    QList<char16_t> kana() const;

private:
    struct Clip final
    {
        char16_t kana;
        qsizetype at; // byte offset in m_file
        qsizetype bytes;
    };

    VoiceBank() = default;

    QByteArray m_file;
    SoundFormat m_format;
    std::vector<Clip> m_clips; // sorted by kana
};

// Where the bank is: beside the program (a build tree, Windows), else in the installed data
// folder (installedDataFolder(), `<program folder>/../share/pomupochi/` in a Linux tree). The first
// of the two when neither exists, so that the error names the place looked at first.
QString findVoiceBank(const QString &programFolder);
// findVoiceBank() for this program's folder.
QString voiceBankPath();
