// What the sound output's thread does next, for each thing it may see: no thread, no clock and
// no sound library, so the quiet and lost cases need no waiting.
#include "sound/outputpolicy.h"

#include <QTest>

using namespace std::chrono_literals;
using OutputPolicy::CheckEvery;
using OutputPolicy::IdleClose;
using OutputPolicy::SilentCallback;
using OutputPolicy::StalledOnKey;

Q_DECLARE_METATYPE(OutputObservation)
Q_DECLARE_METATYPE(OutputStep)

// For QCOMPARE's message on a failure.
const char *stepName(OutputStep step)
{
    // There is no default case, so a compiler that warns about unhandled enum values points out a
    // new step without a name; the "?" below is left for values outside the enum.
    switch (step) {
    case OutputStep::WaitForKey:
        return "WaitForKey";
    case OutputStep::Open:
        return "Open";
    case OutputStep::Keep:
        return "Keep";
    case OutputStep::CloseQuiet:
        return "CloseQuiet";
    case OutputStep::CloseLost:
        return "CloseLost";
    case OutputStep::ReopenLost:
        return "ReopenLost";
    }
    return "?";
}

// QCOMPARE finds this overload by the type of its arguments and frees the text with delete[], so
// it must be a copy from qstrdup; name itself is gone on return.
char *toString(const OutputDecision &decision)
{
    const QByteArray name =
        QByteArray(stepName(decision.step)) + (decision.shutDownAudio ? " + shut down audio" : "");
    return qstrdup(name.constData());
}

namespace {

// The states a decision starts from.
OutputObservation closed(bool key)
{
    // Everything but key stays at the struct's defaults, so the rows built on this depend on those
    // defaults too.
    OutputObservation seen;
    seen.key = key;
    return seen;
}

// An output that plays and whose callback ran a moment ago.
OutputObservation running()
{
    OutputObservation seen;
    seen.open = true;
    seen.reportsPlaying = true;
    seen.callbackRan = true;
    // Both times must stay below the policy's limits: a row moves one of them to show which limit
    // decides, and the other must not decide first.
    seen.sinceKey = 100ms;
    seen.sinceFill = 5ms;
    return seen;
}

// A sound server's stream, paused after a quiet while; `there`: the server says it still is.
OutputObservation held(bool key, bool there)
{
    OutputObservation seen;
    seen.held = true;
    seen.key = key;
    seen.reportsPlaying = there;
    seen.reportsLoss = true;
    // Past the idle time, which would give CloseQuiet for a running output. The held rows show
    // that a stream already paused is not closed as quiet a second time.
    seen.sinceKey = IdleClose + 10s;
    return seen;
}

// seen is a copy, so changes can be nested: the inner one applies first, and the outer one wins
// where both set the same field.
template <typename Change> OutputObservation with(OutputObservation seen, Change change)
{
    change(seen);
    return seen;
}

} // namespace

// Each row builds its own observation or KeyRush and nothing carries over, so rows can be added,
// dropped or moved freely.
class TestOutputPolicy final : public QObject
{
    Q_OBJECT

private slots:
    void decides_data()
    {
        QTest::addColumn<OutputObservation>("seen");
        QTest::addColumn<OutputStep>("step");
        QTest::addColumn<bool>("shutDownAudio");

        // Exactly the idle time: the limit counts as reached here, while 1 ms less still keeps the
        // output.
        const auto quiet = [](OutputObservation &s) { s.sinceKey = IdleClose; };
        // Sets both fields, as a key that has just come in also starts the quiet time over.
        const auto key = [](OutputObservation &s) {
            s.key = true;
            s.sinceKey = 0ms;
        };
        const auto polls = [](OutputObservation &s) { s.driverPolls = true; };

        QTest::newRow("closed, no key: sleep") << closed(false) << OutputStep::WaitForKey << false;
        // The polling flag shows only in steps that close an output; with nothing open there is
        // nothing to shut down.
        QTest::newRow("closed, polling driver, no key: sleep")
            << with(closed(false), polls) << OutputStep::WaitForKey << false;
        QTest::newRow("closed, key: open") << closed(true) << OutputStep::Open << false;

        QTest::newRow("running, keys a moment ago: keep") << running() << OutputStep::Keep << false;
        QTest::newRow("running, key: keep") << with(running(), key) << OutputStep::Keep << false;
        QTest::newRow("quiet just short of the idle time: keep")
            << with(running(), [](auto &s) { s.sinceKey = IdleClose - 1ms; }) << OutputStep::Keep
            << false;
        QTest::newRow("quiet: close") << with(running(), quiet) << OutputStep::CloseQuiet << false;
        QTest::newRow("quiet, polling driver: close and shut the audio part down")
            << with(with(running(), quiet), polls) << OutputStep::CloseQuiet << true;
        QTest::newRow("quiet but the clip still sounds: keep")
            << with(with(running(), quiet), [](auto &s) { s.sounding = true; }) << OutputStep::Keep
            << false;
        // sinceKey stays at the idle time, unlike with the key helper above, so the key flag alone
        // has to prevent the close.
        QTest::newRow("quiet but a key now: keep")
            << with(with(running(), quiet), [](auto &s) { s.key = true; }) << OutputStep::Keep
            << false;

        // The callback ran 5 ms ago, so the driver's report is enough by itself to count as a
        // loss.
        QTest::newRow("driver says it stopped: close as lost")
            << with(running(), [](auto &s) { s.reportsPlaying = false; }) << OutputStep::CloseLost
            << false;
        QTest::newRow("driver says it stopped, polling driver: shut down too")
            << with(with(running(), polls), [](auto &s) { s.reportsPlaying = false; })
            << OutputStep::CloseLost << true;
        // The same loss with a key waiting gives one step that reopens, instead of a close that
        // would leave this key unheard.
        QTest::newRow("driver says it stopped, key: reopen")
            << with(with(running(), key), [](auto &s) { s.reportsPlaying = false; })
            << OutputStep::ReopenLost << false;
        // Lost begins 1 ms past the limit, and the limit itself still passes, unlike the idle
        // time, which acts on its exact value.
        QTest::newRow("callback silent past the limit: lost")
            << with(running(), [](auto &s) { s.sinceFill = SilentCallback + 1ms; })
            << OutputStep::CloseLost << false;
        QTest::newRow("callback silent just to the limit: keep")
            << with(running(), [](auto &s) { s.sinceFill = SilentCallback; }) << OutputStep::Keep
            << false;
        // Holds only while StalledOnKey + CheckEvery is no more than SilentCallback; with other
        // constants this would count as lost even without a key.
        QTest::newRow("stalled callback, no key: keep")
            << with(running(), [](auto &s) { s.sinceFill = StalledOnKey + CheckEvery; })
            << OutputStep::Keep << false;
        // A key brings in the shorter limit: 1 ms past StalledOnKey is enough, where the row above
        // keeps an even longer stall.
        QTest::newRow("stalled callback, key: reopen at once")
            << with(with(running(), key), [](auto &s) { s.sinceFill = StalledOnKey + 1ms; })
            << OutputStep::ReopenLost << false;
        QTest::newRow("new stream not started yet, key: wait for the server")
            << with(with(running(), key),
                    [](auto &s) {
                        // Until the callback has run once, the short limit for keys does not
                        // apply, only SilentCallback, and this is 1 ms under it. Otherwise each
                        // key during a slow start would reopen the stream and begin the wait
                        // again.
                        s.callbackRan = false;
                        s.sinceFill = SilentCallback - 1ms;
                    })
            << OutputStep::Keep << false;
        QTest::newRow("new stream never started: lost") << with(running(), [](auto &s) {
            s.callbackRan = false;
            s.sinceFill = SilentCallback + 1ms;
        }) << OutputStep::CloseLost << false;

        // A sound server's stream: the server says when it is gone, and a callback that does not
        // run (PipeWire's runs on a thread of the server's library, PulseAudio's queue has none)
        // means nothing.
        const auto server = [](OutputObservation &s) {
            // This flag makes the difference: the same silence without it gives CloseLost in the
            // row above. sinceFill lies far past the limit, so Keep cannot come from a time that
            // is merely short enough.
            s.reportsLoss = true;
            s.callbackRan = false;
            s.sinceFill = SilentCallback + 10s;
        };
        QTest::newRow("server stream, no callback: keep")
            << with(running(), server) << OutputStep::Keep << false;
        QTest::newRow("server stream, no callback, key: keep")
            << with(with(running(), server), key) << OutputStep::Keep << false;
        QTest::newRow("server stream, quiet: pause")
            << with(with(running(), server), quiet) << OutputStep::CloseQuiet << false;
        QTest::newRow("server stream gone: close as lost")
            << with(with(running(), server), [](auto &s) { s.reportsPlaying = false; })
            << OutputStep::CloseLost << false;
        QTest::newRow("held, no key: sleep")
            << held(false, true) << OutputStep::WaitForKey << false;
        QTest::newRow("held, key: run again") << held(true, true) << OutputStep::Open << false;
        QTest::newRow("held, its server gone: close as lost")
            << held(false, false) << OutputStep::CloseLost << false;
        // A held stream whose server is gone splits like a running one that is lost: CloseLost
        // without a key, ReopenLost with one.
        QTest::newRow("held, its server gone, key: open afresh")
            << held(true, false) << OutputStep::ReopenLost << false;
    }

    void decides()
    {
        QFETCH(OutputObservation, seen);
        QFETCH(OutputStep, step);
        QFETCH(bool, shutDownAudio);
        // Step and flag are compared together. The parentheses are needed, as the comma inside the
        // braces would otherwise split the macro's arguments.
        QCOMPARE(decideOutput(seen), (OutputDecision{step, shutDownAudio}));
    }

    // Keys given as milliseconds after the first; whether it is a rush `after` ms past the last.
    void keyRush_data()
    {
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<int>("after");
        QTest::addColumn<bool>("rush");
        QTest::newRow("one key") << QList<int>{0} << 0 << false;
        QTest::newRow("three quick keys") << QList<int>{0, 25, 50} << 0 << false;
        // The fourth key makes the rush, provided that no gap in the run is longer than 100 ms.
        QTest::newRow("four quick keys") << QList<int>{0, 25, 50, 75} << 0 << true;
        QTest::newRow("at 400 a second") << QList<int>{0, 2, 5, 7, 10} << 50 << true;
        // 100 ms still counts, both between keys and from the last key to the question; 101 ms
        // does not, as the next two rows show for each.
        QTest::newRow("keys 100 ms apart") << QList<int>{0, 100, 200, 300} << 100 << true;
        QTest::newRow("keys 101 ms apart") << QList<int>{0, 101, 202, 303} << 0 << false;
        QTest::newRow("ends after a pause") << QList<int>{0, 25, 50, 75} << 101 << false;
        // The gap from 75 to 300 is 225 ms, so counting begins again at 300, and the three keys
        // from there are too few although seven came in all.
        QTest::newRow("a pause starts the run afresh")
            << QList<int>{0, 25, 50, 75, 300, 325, 350} << 0 << false;
        QTest::newRow("and four more make a rush again")
            << QList<int>{0, 25, 50, 75, 300, 325, 350, 375} << 0 << true;
    }
    void keyRush()
    {
        QFETCH(QList<int>, keys);
        QFETCH(int, after);
        QFETCH(bool, rush);
        // A made-up time instead of the clock's own, so gaps are exact to the millisecond and the
        // test never waits.
        const KeyRush::Clock::time_point start{std::chrono::seconds(1000)};
        KeyRush pace;
        for (int at : keys)
            pace.key(start + std::chrono::milliseconds(at));
        // The question is put relative to the last key: keys up to 300 with after at 100 ask at
        // 400 ms. A row needs at least one key, as last() must not be called on an empty list.
        QCOMPARE(pace.inRush(start + std::chrono::milliseconds(keys.last() + after)), rush);
    }
};

QTEST_GUILESS_MAIN(TestOutputPolicy)
#include "tst_outputpolicy.moc"
