// Cost of one key press against the length already typed, for the program's typing area and
// for a plain rewrite of a QTextEdit's whole text on every press; the sound's latency; and with
// ことば, the time from a sentence change until every phrase is ready.
#include "benchboard.h"

#include "core/shiftjis.h"
#include "core/typingstate.h"
#include "mainwindow/spokenwords.h"
#include "sound/soundengine.h"
#include "sound/speechsetup.h"

#include <QApplication>
#include <QDir>
#include <QTextEdit>
#include <QThread>

#include <SDL.h>

#include <unistd.h>

#include <algorithm>
#include <vector>

namespace {

// Reads the whole text and writes it back with the new character: what a press costs when the
// text area is rewritten every time.
double baselinePerPress(qsizetype typedBytes, int presses)
{
    QTextEdit edit;
    edit.resize(503, 361);
    edit.setReadOnly(true);
    edit.show();
    const QString character = QStringLiteral("あ");
    edit.setPlainText(QString(typedBytes / 2, character.at(0)));
    QCoreApplication::processEvents();
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < presses; ++i) {
        edit.setPlainText(edit.toPlainText() + character);
        QCoreApplication::processEvents();
    }
    return double(timer.nsecsElapsed()) / 1000.0 / presses;
}

void printLatency(BenchBoard &board)
{
    SoundEngine &engine = board.windows.main->sound();
    // The output opens on a thread of its own; the first play makes sure it is open.
    engine.play();
    for (int waited = 0; !engine.hasOutput() && waited < 2000; waited += 10)
        QThread::msleep(10);
    if (!engine.hasOutput()) {
        std::printf("\nno audio output: latency not measured\n");
        return;
    }
    const SoundFormat &format = engine.format();
    std::vector<double> latencies;
    for (int trial = 0; trial < 30; ++trial) {
        while (engine.player().sounding())
            QThread::msleep(1);
        const std::size_t endPosition = engine.player().positionFrames();
        QElapsedTimer timer;
        timer.start();
        engine.play();
        while (engine.player().positionFrames() == endPosition && timer.elapsed() < 1000)
            QThread::usleep(50);
        latencies.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(latencies.begin(), latencies.end());
    std::printf("\n| sound (SDL %s driver) | value |\n|---|---|\n", SDL_GetCurrentAudioDriver());
    std::printf("| output buffer | %d frames = %.1f ms at %d Hz |\n", engine.outputBufferFrames(),
                1000.0 * engine.outputBufferFrames() / format.frequency, format.frequency);
    std::printf("| play request -> first frames handed out, median | %.2f ms |\n",
                latencies[latencies.size() / 2]);
    std::printf("| play request -> first frames handed out, worst of %zu | %.2f ms |\n",
                latencies.size(), latencies.back());
}

// The press that finds the output closed after a pause pays for opening it again (and, where
// the audio part was shut down with it, for starting that again too): play request -> output
// open, and -> first frames handed out (not seen on a device that takes the whole clip at once,
// such as ALSA's null device).
void printFirstPressAfterPause(BenchBoard &board, int trials)
{
    SoundEngine &engine = board.windows.main->sound();
    std::vector<double> opened;
    std::vector<double> handedOut;
    for (int trial = 0; trial < trials; ++trial) {
        QElapsedTimer waited;
        waited.start();
        while (engine.hasOutput() && waited.elapsed() < 10000)
            QThread::msleep(10);
        if (engine.hasOutput()) {
            std::printf("\nthe output never closed: first press after a pause not measured\n");
            return;
        }
        QThread::msleep(200); // the output's thread is done closing
        const std::size_t endPosition = engine.player().positionFrames();
        QElapsedTimer timer;
        timer.start();
        engine.play();
        double openedMs = -1;
        while (engine.player().positionFrames() == endPosition && timer.elapsed() < 3000) {
            if (openedMs < 0 && engine.hasOutput())
                openedMs = double(timer.nsecsElapsed()) / 1e6;
            QThread::usleep(50);
        }
        if (engine.player().positionFrames() != endPosition)
            handedOut.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (openedMs < 0 && engine.hasOutput())
            openedMs = double(timer.nsecsElapsed()) / 1e6;
        if (openedMs >= 0)
            opened.push_back(openedMs);
    }
    const auto print = [trials](const char *what, std::vector<double> &values) {
        std::sort(values.begin(), values.end());
        if (values.empty())
            std::printf("| first press after the output closed -> %s | not seen |\n", what);
        else
            std::printf("| first press after the output closed -> %s, median / worst of %zu "
                        "(%d tried) | %.1f / %.1f ms |\n",
                        what, values.size(), trials, values[values.size() / 2], values.back());
    };
    print("output open again", opened);
    print("first frames handed out", handedOut);
}

// A sentence of 200 characters in 20 phrases, as a parent might write one.
QString longSentence()
{
    return QStringLiteral(
        "きょうは、おそらがとてもきれいだね。おさんぽにいこうか。こうえんには、おおきな木と、あ"
        "かい花がたくさんさいているよ。ぶらんこにのって、すべりだいもすべろう。おなかがすいたら、"
        "おうちにかえって、おいしいごはんをいっしょにたべようね。よるになったら、おふろにはいって、"
        "お父さんと絵本をよんで、ぐっすりねむろう。あしたも、たのしいことがいっぱいあるね。おやす"
        "みなさい、またあしたね、ずっとずっと大好きだよ。");
}

// This process's children still running: the synthesisers.
int childProcesses()
{
    int count = 0;
    const QString self = QString::number(getpid());
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> fields = stat.readAll().split(')').last().split(' ');
        count += fields.size() > 2 && QString::fromLatin1(fields.at(2)) == self;
    }
    return count;
}

double residentMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
    }
    return 0;
}

// ことば on: the time from a sentence change until every phrase is rendered (SpokenWords'
// allReady), the sentences taking turns so that each change renders all of its phrases; then
// the synthesisers still running and what the phrases hold.
void printWordsRendering(BenchBoard &board, int rounds)
{
    SpeechSetup setup = findSpeechSetup(QDir::currentPath());
    setup.voice = QStringLiteral(POMU_SPEECH_VOICE);
    if (const QString reason = speechUnavailableReason(setup); !reason.isEmpty()) {
        std::printf("\nことば: not measured: %s\n", qPrintable(reason));
        return;
    }
    MainWindow &main = *board.windows.main;
    main.startWords(setup);
    SpokenWords &words = main.words();
    const auto waitReady = [&words] {
        QElapsedTimer timer;
        timer.start();
        if (!QTest::qWaitFor([&words] { return words.ready(); }, 60000))
            std::printf("ことば: still not ready after a minute\n");
        return double(timer.nsecsElapsed()) / 1e6;
    };
    struct Sentence
    {
        const char *label;
        QString text;
        std::vector<double> ms;
    };
    Sentence sentences[] = {{"welcome sentence", sjis::decode(welcomeSentence()), {}},
                            {"a longer sentence", longSentence(), {}}};
    const double before = residentMiB();
    // The name and the goodbye first, with a sentence of nothing to say.
    words.setSentence(sjis::encode(QStringLiteral("。")).bytes);
    words.setOn(true);
    waitReady();
    for (int round = 0; round < rounds; ++round) {
        for (Sentence &sentence : sentences) {
            words.setSentence(sjis::encode(sentence.text).bytes);
            sentence.ms.push_back(waitReady());
        }
    }
    std::printf("\n| ことば: sentence change -> every phrase ready, %d rounds, %d synthesisers at "
                "once at most | phrases | median | worst |\n|---|---|---|---|\n",
                rounds, std::clamp(QThread::idealThreadCount() / 2, 1, 4));
    for (Sentence &sentence : sentences) {
        std::sort(sentence.ms.begin(), sentence.ms.end());
        std::printf("| %s (%lld characters) | %lld | %.0f ms | %.0f ms |\n", sentence.label,
                    static_cast<long long>(sentence.text.size()),
                    static_cast<long long>(splitPhrases(sjis::encode(sentence.text).bytes).size()),
                    sentence.ms[sentence.ms.size() / 2], sentence.ms.back());
    }
    // The welcome sentence's phrases held, as the program holds them after its start.
    words.setSentence(welcomeSentence());
    waitReady();
    QThread::msleep(200);
    std::printf("\n| ことば, once all is ready | value |\n|---|---|\n");
    std::printf("| synthesisers still running | %d |\n", childProcesses());
    std::printf("| resident memory, the welcome sentence's phrases held, less before ことば was on "
                "| %.1f MiB |\n",
                residentMiB() - before);
}

} // namespace

int main(int argc, char *argv[])
{
    useOffscreenWindowsAndQuietAudio();
    QApplication application(argc, argv);
    QElapsedTimer startTimer;
    startTimer.start();
    BenchBoard board;
    const double startMs = double(startTimer.nsecsElapsed()) / 1e6;

    struct Row
    {
        const char *label;
        qsizetype bytes;
        int baselinePresses;
    };
    const Row rows[] = {{"1 KB", 1024, 200}, {"100 KB", 100 * 1024, 20}, {"1 MB", 1024 * 1024, 3}};
    const int measured = 2000;

    // While the first screenful is typed, every press lays out and paints new text; once the
    // area is full a press only stores its bytes.
    int screenful = 0;
    QElapsedTimer fillTimer;
    fillTimer.start();
    while (!board.typingArea().isFull()) {
        board.press();
        ++screenful;
    }
    const double fillingUs = double(fillTimer.nsecsElapsed()) / 1000.0 / screenful;
    std::printf("| while the first screen fills (%d presses) | program: per press |\n|---|---|\n"
                "| | %.1f us |\n\n",
                screenful, fillingUs);

    std::printf("| typed so far | program: per press | rewrite-all baseline: per press | "
                "baseline / program |\n|---|---|---|---|\n");
    double first = 0;
    double last = 0;
    for (const Row &row : rows) {
        while (board.typedBytes() < row.bytes)
            board.press();
        const double program = board.timePresses(measured);
        const double baseline = baselinePerPress(row.bytes, row.baselinePresses);
        std::printf("| %s | %.1f us | %.0f us | %.0fx |\n", row.label, program, baseline,
                    baseline / program);
        if (first == 0)
            first = program;
        last = program;
    }
    std::printf("\nper press at 1 MB / at 1 KB: %.2f (goal: at most 1.5)\n", last / first);
    std::printf("start-up (clip decoded, four windows created, main window shown; the audio output "
                "opens meanwhile on its own thread): "
                "%.1f ms\n",
                startMs);
    printLatency(board);
    printFirstPressAfterPause(board, 5);
    printWordsRendering(board, 5);
    return 0;
}
