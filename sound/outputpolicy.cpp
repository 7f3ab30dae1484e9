/*
 * Turns an observation into the output's next step, and separately counts keys that follow each
 * other quickly. Loss is judged before quiet, so a lost output is closed rather than paused.
 */
#include "sound/outputpolicy.h"

using namespace OutputPolicy;

OutputDecision decideOutput(const OutputObservation &seen)
{
    if (!seen.open) {
        if (seen.held && !seen.reportsPlaying)
            return seen.key ? OutputDecision{OutputStep::ReopenLost, false}
                            : OutputDecision{OutputStep::CloseLost, seen.driverPolls};
        return {seen.key ? OutputStep::Open : OutputStep::WaitForKey, false};
    }
    // A stream that has not run yet may be waiting for its server to start it: only the long
    // wait counts then.
    const bool silent =
        !seen.reportsLoss && (seen.sinceFill > SilentCallback ||
                              (seen.key && seen.callbackRan && seen.sinceFill > StalledOnKey));
    // At 300 ms without a callback, a key finds the output lost if the callback has run before;
    // without a key it is kept until past 3000 ms.
    const bool lost = !seen.reportsPlaying || silent;
    if (lost)
        return seen.key ? OutputDecision{OutputStep::ReopenLost, false}
                        : OutputDecision{OutputStep::CloseLost, seen.driverPolls};
    if (!seen.key && !seen.sounding && seen.sinceKey >= IdleClose)
        return {OutputStep::CloseQuiet, seen.driverPolls};
    return {OutputStep::Keep, false};
}

void KeyRush::key(Clock::time_point at)
{
    // Keys at 0, 80, 160 and 240 ms bring the run to 4, a rush lasting until 340; one at 350
    // starts again at 1.
    m_run = m_run > 0 && at - m_last <= Gap ? m_run + 1 : 1;
    m_last = at;
}

bool KeyRush::inRush(Clock::time_point now) const
{
    return m_run >= Keys && now - m_last <= Gap;
}
