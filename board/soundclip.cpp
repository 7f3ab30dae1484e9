#include "board/soundclip.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

namespace {

// About 5 ms of sound per buffer (a power of two, 64 to 256 frames): short enough that a press
// is heard at once, long enough not to stutter.
Uint16 bufferFramesFor(int frequency)
{
    Uint16 frames = 64;
    while (frames < 256 && frames * 200 < frequency)
        frames *= 2;
    return frames;
}

QString openFailure(const QString &fileName, const QString &reason)
{
    return QStringLiteral("「%1」を開けません。\n理由: %2").arg(fileName, reason);
}

// The decoder allocates what a chunk header claims before reading it, so a short file claiming
// gigabytes would take gigabytes. Cuts every claimed size down to the bytes really there.
void clampChunkSizes(QByteArray &wave)
{
    const auto clampAt = [&wave](qsizetype at) {
        const qsizetype available = wave.size() - at - 4;
        const quint32 claimed = qFromLittleEndian<quint32>(wave.constData() + at);
        if (claimed > quint64(available))
            qToLittleEndian(quint32(available), wave.data() + at);
        return qsizetype(qFromLittleEndian<quint32>(wave.constData() + at));
    };
    if (wave.size() < 12 || !wave.startsWith("RIFF"))
        return;
    clampAt(4);
    for (qsizetype at = 12; at + 8 <= wave.size();) {
        const qsizetype length = clampAt(at + 4);
        at += 8 + length + (length & 1);
    }
}

} // namespace

std::unique_ptr<SoundClip> SoundClip::load(const QString &fileName, QString *error)
{
    const QFileInfo info(fileName);
    if (!info.exists()) {
        *error = openFailure(fileName, QStringLiteral("ファイルが見つかりません"));
        return nullptr;
    }
    if (!info.isFile()) {
        *error = openFailure(fileName, QStringLiteral("ふつうのファイルではありません"));
        return nullptr;
    }
    if (info.size() > MaxFileBytes) {
        *error = openFailure(fileName, QStringLiteral("ファイルが大きすぎます（64 MB まで）"));
        return nullptr;
    }

    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        *error =
            openFailure(fileName, QStringLiteral("読み込めません（%1）").arg(file.errorString()));
        return nullptr;
    }
    QByteArray wave = file.read(MaxFileBytes + 1);
    if (file.error() != QFileDevice::NoError || wave.size() > MaxFileBytes) {
        *error = openFailure(fileName,
                             wave.size() > MaxFileBytes
                                 ? QStringLiteral("ファイルが大きすぎます（64 MB まで）")
                                 : QStringLiteral("読み込めません（%1）").arg(file.errorString()));
        return nullptr;
    }
    file.close();
    clampChunkSizes(wave);

    SDL_RWops *source = SDL_RWFromConstMem(wave.constData(), int(wave.size()));
    if (source == nullptr) {
        *error = openFailure(
            fileName,
            QStringLiteral("読み込めません（%1）").arg(QString::fromLocal8Bit(SDL_GetError())));
        return nullptr;
    }
    SDL_AudioSpec format{};
    Uint8 *buffer = nullptr;
    Uint32 length = 0;
    if (SDL_LoadWAV_RW(source, 1, &format, &buffer, &length) == nullptr) {
        *error = openFailure(fileName, QStringLiteral("音声ファイル（WAV）として読めません（%1）")
                                           .arg(QString::fromLocal8Bit(SDL_GetError())));
        return nullptr;
    }
    std::vector<std::uint8_t> samples(buffer, buffer + length);
    SDL_FreeWAV(buffer);
    const std::size_t frameBytes =
        std::size_t(SDL_AUDIO_BITSIZE(format.format) / 8) * format.channels;
    auto cursor = std::make_unique<ClipCursor>(std::move(samples), frameBytes, format.silence);
    return std::unique_ptr<SoundClip>(new SoundClip(std::move(cursor), format));
}

SoundClip::SoundClip(std::unique_ptr<ClipCursor> cursor, const SDL_AudioSpec &format)
    : m_cursor(std::move(cursor)), m_format(format)
{}

SoundClip::~SoundClip()
{
    if (m_device != 0)
        SDL_CloseAudioDevice(m_device);
    if (m_audioInitialised)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SoundClip::startOutput()
{
    if (m_device != 0)
        return;
    if (!m_audioInitialised) {
        // SDL would otherwise turn SIGINT and SIGTERM into events nobody reads, and the
        // program could no longer be ended by logout, kill or a terminal's Ctrl+C.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
            return;
        m_audioInitialised = true;
    }
    SDL_AudioSpec wanted = m_format;
    wanted.samples = bufferFramesFor(m_format.freq);
    wanted.callback = &SoundClip::fill;
    wanted.userdata = this;
    SDL_AudioSpec granted{};
    // No changes allowed: SDL converts the clip's own format to whatever the device needs, so
    // the cursor can hand out the decoded bytes as they are.
    m_device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &granted, 0);
    if (m_device == 0)
        return;
    m_outputBufferFrames = granted.samples;
    SDL_PauseAudioDevice(m_device, 0);
}

void SoundClip::play()
{
    m_cursor->requestPlay();
}

void SDLCALL SoundClip::fill(void *self, Uint8 *stream, int length)
{
    static_cast<SoundClip *>(self)->m_cursor->render(stream, std::size_t(length));
}
