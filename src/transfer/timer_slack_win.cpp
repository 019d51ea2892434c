// The system timer's period around a block transfer (see timer_slack.h).
#include "transfer/timer_slack.h"

#include <windows.h>

#include <timeapi.h>

namespace {
constexpr UINT FINE_PERIOD_MS = 1;
}

FineTimerSlack::FineTimerSlack() {
    if (timeBeginPeriod(FINE_PERIOD_MS) == TIMERR_NOERROR)
        saved_ = FINE_PERIOD_MS;
}

FineTimerSlack::~FineTimerSlack() {
    if (saved_ > 0)
        timeEndPeriod(static_cast<UINT>(saved_));
}
