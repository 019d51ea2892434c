// The thread's timer slack around a block transfer (see timer_slack.h).
#include "transfer/timer_slack.h"

#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace {
// In nanoseconds, the unit prctl takes here: 1000 ns is 1 µs.
constexpr unsigned long FINE_SLACK_NS = 1000;
}

FineTimerSlack::FineTimerSlack() {
#ifdef __linux__
    const int current = prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
    // A failed read gives -1, so the slack is changed only when there is a value to put back.
    if (current > 0 && prctl(PR_SET_TIMERSLACK, FINE_SLACK_NS, 0, 0, 0) == 0)
        saved_ = current;
#endif
}

FineTimerSlack::~FineTimerSlack() {
#ifdef __linux__
    if (saved_ > 0)
        prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(saved_), 0, 0, 0);
#endif
}
