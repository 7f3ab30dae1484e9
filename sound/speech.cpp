/*
 * Speaks one line of text through an external synthesiser process and returns samples ready to
 * play. renderSpeech() runs the process, polls it for its end, a stop request or the deadline, and
 * reads the wave file it leaves. readSpeech() accepts that file only in Speech::Format, and
 * trimmedAndLevelled() cuts, levels and fades it. Failures come back as empty samples. Nothing is
 * kept between calls, but calls running side by side need different wave file names.
 */
#include "sound/speech.h"

#include "sound/logging.h"
#include "sound/wavefile.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Louder than the synthesiser's noise floor between words, far below any spoken sound.
constexpr int VoiceLevel = 300;
constexpr double LeadSeconds = 0.005;
constexpr double TailSeconds = 0.040;
// Each fade is shorter than the margin kept on its side, so with full margins the fades end before
// the first loud sample and begin after the last.
constexpr double FadeInSeconds = 0.003;
constexpr double FadeOutSeconds = 0.020;
// The voice's RMS about the default key sound's (-20 dBFS), its peak at most -3 dBFS, as the
// kana voice bank's clips are.
constexpr double TargetRms = 32767 * 0.1;
constexpr double PeakLimit = 32767 * 0.708;

Speech readSpeech(const QString &waveFile)
{
    QFile file(waveFile);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // 60 s at 48000 Hz is 2880000 samples, two bytes each; the 4096 bytes added below leave room
    // for the header.
    const qint64 most = qint64(MaxSpeechSeconds) * Speech::Format.frequency;
    QByteArray bytes = file.read(2 * most + 4096);
    clampRiffSizes(bytes);
    const std::optional<PlainWave> wave = decodePlainWave(bytes);
    if (!wave || !(wave->format == Speech::Format))
        return {};
    // A longer phrase than anyone writes is cut short.
    std::vector<std::int16_t> samples(std::size_t(std::min(wave->samples.size() / 2, most)));
    std::memcpy(samples.data(), wave->samples.data(), samples.size() * 2);
    return Speech{trimmedAndLevelled(std::move(samples), Speech::Format.frequency)};
}

} // namespace

std::vector<std::uint8_t> trimmedAndLevelled(std::vector<std::int16_t> samples, int rate)
{
    const auto loud = [](std::int16_t s) { return std::abs(int(s)) > VoiceLevel; };
    // A text without any sample above the level yields nothing, which also keeps the voice below
    // from being empty when its size becomes a divisor.
    const auto first = std::find_if(samples.begin(), samples.end(), loud);
    if (first == samples.end())
        return {};
    // base() of the reverse iterator points one past the last loud sample, so it serves directly
    // as an exclusive end. At 48000 Hz up to 240 samples are kept before the voice and 1920 after
    // it, fewer where the recording ends sooner.
    const auto last = std::find_if(samples.rbegin(), samples.rend(), loud).base();
    const auto begin = first - std::min<std::ptrdiff_t>(first - samples.begin(),
                                                        std::ptrdiff_t(LeadSeconds * rate));
    const auto end =
        last + std::min<std::ptrdiff_t>(samples.end() - last, std::ptrdiff_t(TailSeconds * rate));
    std::vector<std::int16_t> voice(begin, end);

    double squares = 0;
    int peak = 1;
    for (const std::int16_t s : voice) {
        squares += double(s) * s;
        peak = std::max(peak, std::abs(int(s)));
    }
    const double rms = std::sqrt(squares / double(voice.size()));
    // The smaller gain wins, so a voice with sharp peaks stays quieter than the target. With an
    // RMS of 1000 and a peak of 10000 the two are about 3.28 and 2.32; 2.32 is used.
    const double gain = std::min(TargetRms / std::max(rms, 1.0), PeakLimit / peak);
    const std::size_t fadeIn = std::size_t(FadeInSeconds * rate);
    const std::size_t fadeOut = std::size_t(FadeOutSeconds * rate);
    std::vector<std::uint8_t> out(voice.size() * 2);
    for (std::size_t i = 0; i < voice.size(); ++i) {
        double fade = 1;
        if (i < fadeIn)
            fade = double(i) / double(fadeIn);
        // The last sample gets a factor of exactly 0. In a clip short enough for both fades to
        // overlap, the lower factor counts.
        if (voice.size() - i <= fadeOut)
            fade = std::min(fade, double(voice.size() - i - 1) / double(fadeOut));
        const auto value = std::int16_t(
            std::clamp(std::lround(voice[i] * gain * fade), long(-32768), long(32767)));
        out[2 * i] = std::uint8_t(std::uint16_t(value) & 0xff);
        out[2 * i + 1] = std::uint8_t(std::uint16_t(value) >> 8);
    }
    return out;
}

Speech renderSpeech(const SpeechSetup &setup, const QString &text, const QString &waveFile,
                    const std::atomic<bool> *stop)
{
    QString line = text;
    // The text must reach the synthesiser as a single line; the only line end is the one written
    // after it.
    line.replace(u'\r', u' ').replace(u'\n', u' ');
    // A file left from an earlier run would otherwise be read as this phrase if the synthesiser
    // wrote none.
    QFile::remove(waveFile);
    QProcess synthesiser;
    synthesiser.setWorkingDirectory(setup.workingDirectory);
    // Its warnings (a character it cannot read) are of no use to the parent.
    synthesiser.setStandardOutputFile(QProcess::nullDevice());
    synthesiser.setStandardErrorFile(QProcess::nullDevice());
    synthesiser.start(setup.program, setup.arguments()
                                         << QStringLiteral("-ow") << synthesiserFileName(waveFile));
    if (!synthesiser.waitForStarted(SpeechRenderTimeoutMs)) {
        qCWarning(lcSound) << "the speech synthesiser did not start:" << synthesiser.errorString();
        return {};
    }
    synthesiser.write(line.toUtf8() + '\n');
    // Tells the synthesiser that no more input follows.
    synthesiser.closeWriteChannel();
    const QDeadlineTimer deadline(SpeechRenderTimeoutMs);
    // Waiting in steps of 20 ms lets a stop request be noticed soon. The call also returns false
    // for a process that has already ended, hence the state check.
    while (!synthesiser.waitForFinished(20)) {
        if (synthesiser.state() == QProcess::NotRunning)
            break;
        if ((stop != nullptr && stop->load()) || deadline.hasExpired()) {
            synthesiser.kill();
            // The killed process gets up to a second to go before its file is removed.
            synthesiser.waitForFinished(1000);
            QFile::remove(waveFile);
            if (deadline.hasExpired())
                qCWarning(lcSound) << "the speech synthesiser took too long for" << text;
            return {};
        }
    }
    Speech speech;
    if (synthesiser.exitStatus() == QProcess::NormalExit && synthesiser.exitCode() == 0)
        speech = readSpeech(waveFile);
    else
        qCWarning(lcSound) << "the speech synthesiser failed for" << text;
    QFile::remove(waveFile);
    return speech;
}
