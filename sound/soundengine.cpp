/*
 * Loads the key sound, keeps it in a player with any further clips and phrases, and passes play
 * requests to the output loop. load() decodes the file and, where it can, converts it once to the
 * device's format; the format it ends with is fixed for the engine's life, and addClip() converts
 * later clips to it. A play request starts the output if needed, is left with the player, and then
 * the loop is told of a key. The loop is held by shared pointer, so its thread can outlive the
 * engine if it hangs.
 */
#include "sound/soundengine.h"

#include "core/systemerror.h"
#include "sound/clipdecode.h"
#include "sound/logging.h"
#include "sound/outputchoice.h"
#include "sound/outputloop.h"
#include "sound/playablesound.h"
#include "sound/sampleconvert.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

namespace {

// The sentences shown name the file alone; the full path is passed separately to
// fileFailureText().
QString openFailure(const QString &fileName, const QString &reason)
{
    const QString name = QFileInfo(fileName).fileName();
    return fileFailureText(
        QStringLiteral("「%1」を開けません。").arg(name), fileName, reason,
        QStringLiteral("読める WAV ファイルを「%1」としてこのフォルダーに置いてから、もう一度起動"
                       "してください。")
            .arg(name));
}

QString tooLarge()
{
    return QStringLiteral("ファイルが大きすぎます（%1 MB まで）")
        .arg(SoundEngine::MaxFileBytes / (1024 * 1024));
}

} // namespace

std::unique_ptr<SoundEngine> SoundEngine::load(const QString &fileName, QString *error)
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
    // Refuses an oversized file before any of it is read.
    if (info.size() > MaxFileBytes) {
        *error = openFailure(fileName, tooLarge());
        return nullptr;
    }

    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = openFailure(fileName, fileErrorReason(file, FileUse::Read));
        return nullptr;
    }
    // One byte over the limit is asked for, so a file that grew since the size check is told apart
    // from one that just fits.
    QByteArray wave = file.read(MaxFileBytes + 1);
    if (file.error() != QFileDevice::NoError || wave.size() > MaxFileBytes) {
        *error = openFailure(fileName, wave.size() > MaxFileBytes
                                           ? tooLarge()
                                           : fileErrorReason(file, FileUse::Read));
        return nullptr;
    }
    file.close();

    QString reason;
    std::optional<DecodedClip> decoded =
        decodeClipFile(std::move(wave), &decodeWithSoundLibrary, &reason);
    if (!decoded) {
        *error = openFailure(fileName, reason);
        return nullptr;
    }
    SoundFormat format = decoded->format;
    std::vector<std::uint8_t> samples = std::move(decoded->samples);
    // Converting here spares doing it during playback. No device format, or the same one, leaves
    // the clip as decoded.
    if (const std::optional<SoundFormat> device = OutputChooser::deviceFormat(format);
        device && *device != format) {
        std::vector<std::uint8_t> converted = convertSamples(format, samples, *device);
        // An empty result from a clip that had samples means the conversion failed, and the
        // decoded clip is kept. Samples and format change together, since the frame size and
        // silence value below are taken from the format.
        if (!converted.empty() || samples.empty()) {
            samples = std::move(converted);
            format = *device;
        }
    }
    auto player = std::make_unique<PlayerState>(std::move(samples),
                                                std::size_t(format.frameBytes()), format.silence());
    return std::unique_ptr<SoundEngine>(
        new SoundEngine(std::make_shared<OutputLoop>(std::move(player)), format));
}

SoundEngine::SoundEngine(std::shared_ptr<OutputLoop> loop, const SoundFormat &format)
    : m_loop(std::move(loop)), m_format(format)
{}

SoundEngine::~SoundEngine()
{
    if (!stopOutput(ExitWait)) {
        // Stuck in a sound server that no longer answers: the program ends without it. The
        // thread keeps its share of the loop alive.
        m_loop->detach();
    }
}

// On false the thread is left as it is; the destructor tries once more and then detaches it.
bool SoundEngine::stopOutput(std::chrono::milliseconds bound)
{
    if (m_loop->stop(bound))
        return true;
    qCInfo(lcSound, "the output's thread is still inside the sound library after %lld ms",
           qlonglong(bound.count()));
    return false;
}

void SoundEngine::startOutput()
{
    if (m_loop->started())
        return;
    // The chooser and the application name are made here, in the caller's thread; opening the
    // output is left to the callable the loop receives. The shared pointer keeps the chooser alive
    // as long as any copy of that callable.
    m_loop->start([chooser = std::make_shared<OutputChooser>(
                       m_loop->player(), m_format, QCoreApplication::applicationName().toUtf8())] {
        return chooser->open();
    });
}

void SoundEngine::play()
{
    play(KeySound);
}

// Gives the id to pass to play(), or -1 when the clip is unplayable or converts to nothing, as one
// too short for a single output frame does. play() ignores -1, so a caller may pass the result on
// unchecked.
int SoundEngine::addClip(const SoundFormat &format, std::span<const std::uint8_t> samples)
{
    if (!PlayableSound::unplayableReason(format, samples.size()).isEmpty())
        return -1;
    std::vector<std::uint8_t> converted = convertSamples(format, samples, m_format);
    if (converted.empty())
        return -1;
    return m_loop->player().add(std::move(converted));
}

void SoundEngine::play(int clipId)
{
    // -1 means no phrase goes with the clip.
    play(clipId, -1);
}

// The samples go to the player as they are, without the conversion addClip() makes.
void SoundEngine::setPhrases(std::vector<PlayerState::PhraseSamples> phrases)
{
    m_loop->player().setPhrases(std::move(phrases));
}

void SoundEngine::play(int clipId, int phrase)
{
    // An unknown id is dropped before it can start the output.
    if (clipId < 0 || clipId >= m_loop->player().clipCount())
        return;
    startOutput();
    // The request goes in before key(), so that whoever the key wakes finds it already there.
    m_loop->player().requestPlay(clipId, phrase);
    m_loop->key();
}

void SoundEngine::playPhrase(int phrase)
{
    // With no clip either, a negative phrase would leave nothing to play.
    if (phrase < 0)
        return;
    startOutput();
    m_loop->player().requestPlay(PlayerState::NoClip, phrase);
    m_loop->key();
}

bool SoundEngine::hasOutput() const
{
    return m_loop->hasOutput();
}

// The format the player's samples are in, which after load()'s conversion may differ from the
// file's own.
const SoundFormat &SoundEngine::format() const
{
    return m_format;
}

int SoundEngine::outputBufferFrames() const
{
    return m_loop->bufferFrames();
}

const PlayerState &SoundEngine::player() const
{
    return m_loop->player();
}
