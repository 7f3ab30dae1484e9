#include "sound/speechrenderer.h"

#include "sound/logging.h"
#include "sound/sampleconvert.h"
#include "sound/speech.h"

#include <QDir>
#include <QMetaObject>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <memory>

namespace {

using Folder = std::unique_ptr<QTemporaryDir>;

// The synthesiser's wave files go into a folder of the user's own; null where Qt finds no
// temporary folder at all (the one named does not exist).
Folder makeFolder()
{
    const QString temporary = QDir::tempPath();
    if (temporary.isEmpty())
        return nullptr;
    return std::make_unique<QTemporaryDir>(
        QDir(temporary).filePath(QStringLiteral("pomupochi-speech-XXXXXX")));
}

bool isUsable(const Folder &folder)
{
    return folder && folder->isValid();
}

QString folderFailure(const Folder &folder)
{
    const QString where = qEnvironmentVariable("TMPDIR", QStringLiteral("/tmp"));
    return QStringLiteral("読み上げに使う一時フォルダー（%1）を作れません（%2）")
        .arg(QDir::toNativeSeparators(folder ? folder->path() : where),
             folder ? folder->errorString() : QStringLiteral("フォルダーがありません"));
}

} // namespace

SpeechRenderer::SpeechRenderer(SpeechSetup setup, const SoundFormat &output)
    : m_setup(std::move(setup)), m_output(output),
      // Each synthesiser is one process on one core; a few side by side make a long sentence
      // ready sooner and leave the rest of the machine its share.
      m_parallel(std::clamp(QThread::idealThreadCount() / 2, 1, 4))
{
    // Only tried here, so that a missing temporary folder shows before anything is said; each
    // batch makes a folder of its own and takes it away when done, so no start leaves one.
    if (const Folder folder = makeFolder(); !isUsable(folder))
        m_folderError = folderFailure(folder);
    if (!m_folderError.isEmpty())
        qCWarning(lcSound) << "no folder for the speech synthesiser:" << m_folderError;
}

QString SpeechRenderer::folderError() const
{
    return m_folderError;
}

SpeechRenderer::~SpeechRenderer()
{
    m_stop = true;
    for (const std::unique_ptr<Worker> &worker : m_workers)
        worker->thread.join();
}

void SpeechRenderer::render(const QStringList &texts, QObject *context, Done done)
{
    const std::lock_guard lock(m_mutex);
    if (!folderError().isEmpty())
        return;
    joinFinished();
    m_waiting = texts;
    m_context = context;
    m_done = std::move(done);
    for (int i = m_running; i < std::min<int>(m_parallel, int(texts.size())); ++i) {
        ++m_running;
        auto worker = std::make_unique<Worker>();
        Worker *self = worker.get();
        worker->thread = std::thread([this, self] {
            work();
            const std::lock_guard lock(m_mutex);
            self->finished = true;
        });
        m_workers.push_back(std::move(worker));
    }
}

bool SpeechRenderer::busy() const
{
    const std::lock_guard lock(m_mutex);
    return !m_waiting.isEmpty() || m_running > 0;
}

void SpeechRenderer::joinFinished()
{
    const auto finished = std::stable_partition(
        m_workers.begin(), m_workers.end(), [](const auto &worker) { return !worker->finished; });
    for (auto it = finished; it != m_workers.end(); ++it)
        (*it)->thread.join();
    m_workers.erase(finished, m_workers.end());
}

void SpeechRenderer::work()
{
    const Folder folder = makeFolder();
    const bool usable = isUsable(folder);
    if (!usable)
        qCWarning(lcSound) << "no folder for the speech synthesiser:" << folderFailure(folder);
    const QString waveFile =
        usable ? folder->filePath(QStringLiteral("phrase-%1.wav").arg(m_fileNumber.fetch_add(1)))
               : QString();
    std::unique_lock lock(m_mutex);
    if (!usable)
        m_waiting.clear();
    while (!m_stop && !m_waiting.isEmpty()) {
        const QString text = m_waiting.takeFirst();
        lock.unlock();
        const Speech speech = renderSpeech(m_setup, text, waveFile, &m_stop);
        Samples samples = std::make_shared<const std::vector<std::uint8_t>>(
            speech.samples.empty() ? std::vector<std::uint8_t>()
                                   : convertSamples(Speech::Format, speech.samples, m_output));
        lock.lock();
        if (m_stop)
            break;
        QMetaObject::invokeMethod(
            m_context, [done = m_done, text, samples] { done(text, samples); },
            Qt::QueuedConnection);
    }
    --m_running;
}
