/*
 * Loads a bank of recorded kana clips and hands out the samples of one kana at a time. load()
 * reads the file with a size bound and fromBytes() checks it from the outside in: size, magic,
 * version, checksum, header, then each index entry. Only a bank that passes whole is returned, so
 * samples() can search and slice without checking again. The clips are offsets into the file's
 * bytes, which the bank keeps.
 */
#include "sound/voicebank.h"

#include "core/programfiles.h"
#include "core/systemerror.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <cstdint>

namespace {

const QString BankName = QStringLiteral("kana.bank");

constexpr QByteArrayView Magic = "POMUKANA";
// The magic takes 8 bytes; seven 32-bit numbers follow: version at 8, checksum at 12, sample
// format at 16, rate at 20, channels at 24, clip count at 28 and frame count at 32.
constexpr qsizetype HeaderBytes = 36;
// Three 32-bit numbers: the kana, its first frame and its length in frames.
constexpr qsizetype IndexEntryBytes = 12;
constexpr std::uint32_t Signed16 = 1;
constexpr std::uint32_t MaxClips = 1024;
constexpr std::uint32_t LowestRate = 8000;
constexpr std::uint32_t HighestRate = 192000;
// Hiragana and katakana.
constexpr std::uint32_t FirstKana = 0x3041;
constexpr std::uint32_t LastKana = 0x30FF;

// Byte by byte, so that no read is unaligned; callers have checked that the four bytes exist.
std::uint32_t u32(const QByteArray &bytes, qsizetype at)
{
    const auto *b = reinterpret_cast<const std::uint8_t *>(bytes.constData() + at);
    return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
           std::uint32_t(b[3]) << 24;
}

// CRC-32 as zlib computes it (reflected, polynomial 0xEDB88320), which the bank's tool writes.
std::uint32_t crc32(QByteArrayView bytes)
{
    // Built once, on the first call; each entry is the effect of one byte value's eight bits.
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    std::uint32_t crc = 0xFFFFFFFFu;
    for (char byte : bytes)
        crc = table[(crc ^ std::uint8_t(byte)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

// `what` continues the Japanese sentence after the file's name, so it begins with its particle.
QString failure(const QString &fileName, const QString &what)
{
    return QStringLiteral("声のデータ（%1）%2").arg(QDir::toNativeSeparators(fileName), what);
}

QString damaged(const QString &fileName)
{
    return failure(fileName, QStringLiteral("が壊れています"));
}

} // namespace

// `error` is written without a null check on every failure, so it must point to a string.
std::optional<VoiceBank> VoiceBank::load(const QString &fileName, QString *error)
{
    const QFileInfo info(fileName);
    if (!info.exists()) {
        *error = failure(fileName, QStringLiteral("が見つかりません"));
        return std::nullopt;
    }
    if (!info.isFile()) {
        *error = failure(fileName, QStringLiteral("がふつうのファイルではありません"));
        return std::nullopt;
    }
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = failure(
            fileName,
            QStringLiteral("を読み込めません（%1）").arg(fileErrorReason(file, FileUse::Read)));
        return std::nullopt;
    }
    // Read with a bound, not by the size the file claimed a moment ago: it may have grown.
    const QByteArray bytes = file.read(MaxFileBytes + 1);
    // Without this check a read that broke off halfway would be reported as a damaged file instead
    // of with its real reason.
    if (file.error() != QFileDevice::NoError) {
        *error = failure(
            fileName,
            QStringLiteral("を読み込めません（%1）").arg(fileErrorReason(file, FileUse::Read)));
        return std::nullopt;
    }
    return fromBytes(bytes, fileName, error);
}

std::optional<VoiceBank> VoiceBank::fromBytes(const QByteArray &file, const QString &fileName,
                                              QString *error)
{
    // load() asks for one byte more than the limit, so a file that is too large shows itself here.
    if (file.size() > MaxFileBytes) {
        *error = damaged(fileName);
        return std::nullopt;
    }
    // At least 16 bytes, so that the version at 8 and the checksum at 12 can be read.
    if (file.size() < Magic.size() + 8 || !file.startsWith(Magic)) {
        *error = damaged(fileName);
        return std::nullopt;
    }
    // The version first: another version may lay out everything after it differently.
    if (const std::uint32_t version = u32(file, 8); version != Version) {
        *error = failure(fileName, QStringLiteral("は別の版のものです（形式 %1）").arg(version));
        return std::nullopt;
    }
    // The checksum covers everything from byte 16 on, leaving out itself and what stands before
    // it. The size test comes first because slicing and the header reads below need those bytes.
    if (file.size() < HeaderBytes || crc32(QByteArrayView(file).sliced(16)) != u32(file, 12)) {
        *error = damaged(fileName);
        return std::nullopt;
    }
    const std::uint32_t sample = u32(file, 16);
    const std::uint32_t rate = u32(file, 20);
    const std::uint32_t channels = u32(file, 24);
    const std::uint32_t count = u32(file, 28);
    const std::uint32_t frames = u32(file, 32);
    // Every size in 64 bits: no product or sum of the file's numbers can overflow.
    const std::int64_t pcmAt = HeaderBytes + std::int64_t(count) * IndexEntryBytes;
    // The size must match exactly, so both missing and surplus bytes are refused. Two clips with
    // 48000 frames in all put the samples at 36 + 24 = 60 and make the file 96060 bytes long.
    if (sample != Signed16 || channels != 1 || rate < LowestRate || rate > HighestRate ||
        count < 1 || count > MaxClips || pcmAt + std::int64_t(frames) * 2 != file.size()) {
        *error = damaged(fileName);
        return std::nullopt;
    }

    VoiceBank bank;
    bank.m_format = SoundFormat{SampleFormat::Signed16, int(rate), 1};
    bank.m_clips.reserve(count);
    const std::uint32_t longest = std::uint32_t(MaxClipSeconds) * rate;
    for (std::uint32_t i = 0; i < count; ++i) {
        const qsizetype entry = HeaderBytes + qsizetype(i) * IndexEntryBytes;
        const std::uint32_t kana = u32(file, entry);
        const std::uint32_t first = u32(file, entry + 4);
        const std::uint32_t length = u32(file, entry + 8);
        // Strictly ascending, so a kana cannot appear twice and the binary search in samples()
        // works.
        const bool ascending = bank.m_clips.empty() || kana > bank.m_clips.back().kana;
        if (kana < FirstKana || kana > LastKana || !ascending || length < 1 || length > longest ||
            std::int64_t(first) + length > frames) {
            *error = damaged(fileName);
            return std::nullopt;
        }
        // Frames become bytes from the file's start: with the samples at 60, a clip of 50 frames
        // from frame 100 lies at 260 and takes 100 bytes.
        bank.m_clips.push_back(Clip{char16_t(kana), qsizetype(pcmAt + std::int64_t(first) * 2),
                                    qsizetype(length) * 2});
    }
    bank.m_file = file;
    return bank;
}

// The view points into the bank's own bytes and must not outlive them. It is empty for a kana
// without a clip.
QByteArrayView VoiceBank::samples(char16_t kana) const
{
    // Finds the first clip not below `kana`; for one that is missing this is the next higher clip
    // or the end, hence the test after it.
    const auto clip = std::lower_bound(m_clips.begin(), m_clips.end(), kana,
                                       [](const Clip &c, char16_t k) { return c.kana < k; });
    if (clip == m_clips.end() || clip->kana != kana)
        return {};
    return QByteArrayView(m_file).sliced(clip->at, clip->bytes);
}

QList<char16_t> VoiceBank::kana() const
{
    QList<char16_t> all;
    all.reserve(qsizetype(m_clips.size()));
    for (const Clip &clip : m_clips)
        all.append(clip.kana);
    return all;
}

// The file beside the program wins. When neither exists that path is still returned, so load() can
// name it in its message.
QString findVoiceBank(const QString &programFolder)
{
    const QString beside = QDir(programFolder).filePath(BankName);
    const QString shared = QDir(installedDataFolder(programFolder)).filePath(BankName);
    return !QFileInfo::exists(beside) && QFileInfo::exists(shared) ? shared : beside;
}

// Needs the QCoreApplication to exist already, since the program's folder is asked of it.
QString voiceBankPath()
{
    return findVoiceBank(QCoreApplication::applicationDirPath());
}
