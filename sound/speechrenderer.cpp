#include "sound/speechrenderer.h"

#include "sound/logging.h"
#include "sound/sampleconvert.h"
#include "sound/speech.h"

#include <QDir>
#include <QMetaObject>
#include <QThread>

#include <algorithm>

SpeechRenderer::SpeechRenderer(SpeechSetup setup, const SoundFormat &output)
    : m_setup(std::move(setup)), m_output(output),
      // Each synthesiser is one process on one core; a few side by side make a long sentence
      // ready sooner and leave the rest of the machine its share.
      m_parallel(std::clamp(QThread::idealThreadCount() / 2, 1, 4))
{
    // Qt gives no temporary folder at all where the one named does not exist.
    const QString temporary = QDir::tempPath();
    if (!temporary.isEmpty())
        m_folder = std::make_unique<QTemporaryDir>(
            QDir(temporary).filePath(QStringLiteral("pomupochi-speech-XXXXXX")));
    if (!folderError().isEmpty())
        qCWarning(lcSound) << "no folder for the speech synthesiser:" << folderError();
}

QString SpeechRenderer::folderError() const
{
    if (m_folder && m_folder->isValid())
        return {};
    const QString where = qEnvironmentVariable("TMPDIR", QStringLiteral("/tmp"));
    return QStringLiteral("読み上げに使う一時フォルダー（%1）を作れません（%2）")
        .arg(QDir::toNativeSeparators(m_folder ? m_folder->path() : where),
             m_folder ? m_folder->errorString() : QStringLiteral("フォルダーがありません"));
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
    const QString waveFile =
        m_folder->filePath(QStringLiteral("phrase-%1.wav").arg(m_fileNumber.fetch_add(1)));
    std::unique_lock lock(m_mutex);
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
