#pragma once

#include "sound/soundformat.h"
#include "sound/speechsetup.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Renders texts to speech off the calling thread: a few synthesiser processes at a time, on
// threads that end, with their processes, once the batch is done. Each text's samples come,
// converted to the output's format, to a callback on the thread of a given QObject.
class SpeechRenderer final
{
public:
    using Samples = std::shared_ptr<const std::vector<std::uint8_t>>;
    // `samples` is empty when there is nothing to say for `text`.
    using Done = std::function<void(const QString &text, const Samples &samples)>;

    // Tries the temporary folder the synthesiser writes into (see folderError()).
    SpeechRenderer(SpeechSetup setup, const SoundFormat &output);
    // Ends any synthesiser still running and waits for its thread.
    ~SpeechRenderer();
    SpeechRenderer(const SpeechRenderer &) = delete;
    SpeechRenderer &operator=(const SpeechRenderer &) = delete;

    // Replaces the texts still waiting by `texts`, rendered in order; `done` runs on `context`'s
    // thread for each one. `context` outlives the renderer (its owner, say): what is still
    // queued for it when it goes is dropped by Qt.
    void render(const QStringList &texts, QObject *context, Done done);
    // True while a batch has texts not yet rendered.
    bool busy() const;
    // Empty when the synthesiser's folder could be made; else why not, in Japanese. Without it
    // nothing renders.
    QString folderError() const;

private:
    void work();
    void joinFinished();

    const SpeechSetup m_setup;
    const SoundFormat m_output;
    const int m_parallel;
    // Why no folder for the synthesiser's wave files can be made; empty when one can.
    QString m_folderError;

    mutable std::mutex m_mutex;
    QStringList m_waiting;        // under m_mutex
    int m_running = 0;            // workers taking texts, under m_mutex
    QObject *m_context = nullptr; // under m_mutex
    Done m_done;                  // under m_mutex
    struct Worker final
    {
        std::thread thread;
        bool finished = false; // under m_mutex
    };
    std::vector<std::unique_ptr<Worker>> m_workers;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_fileNumber{0};
};
