// A key held down for a long time: 100,000 auto-repeat presses into the real main window.
// Reports the time per press at the start and at the end, and the process's peak memory.
#include "benchboard.h"

#include <QApplication>

#include <sys/resource.h>

namespace {

long peakKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char *argv[])
{
    useOffscreenWindowsAndQuietAudio();
    QApplication application(argc, argv);
    BenchBoard board;
    const int total = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int window = 2000;

    const long startKiB = peakKiB();
    const double firstPresses = board.timePresses(window);
    for (int done = window; done < total - window; done += window)
        board.timePresses(window);
    const double lastPresses = board.timePresses(window);
    const long endKiB = peakKiB();

    std::printf("| held key, %d presses | value |\n|---|---|\n", total);
    std::printf("| per press, first %d | %.1f us |\n", window, firstPresses);
    std::printf("| per press, last %d | %.1f us |\n", window, lastPresses);
    std::printf("| last / first | %.2f (goal: no growth) |\n", lastPresses / firstPresses);
    std::printf("| typed bytes | %lld |\n", static_cast<long long>(board.typedBytes()));
    std::printf("| peak memory after start | %ld KiB |\n", startKiB);
    std::printf("| peak memory at the end | %ld KiB |\n", endKiB);
    std::printf("| growth / typed bytes | %.2f (goal: a few at most) |\n",
                double(endKiB - startKiB) * 1024.0 / double(board.typedBytes()));
    return 0;
}
