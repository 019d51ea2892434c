// Fine timing of the calling thread's pauses while a block transfer runs, so
// that each 1 ms pause between blocks ends close to its time. The pause itself
// stays as asked; only the system's rounding of it changes.
//  - Linux (timer_slack_posix.cpp): the thread's timer slack goes from the
//    default 50 µs to 1 µs.
//  - Windows (timer_slack_win.cpp): the system timer ticks every 1 ms
//    (timeBeginPeriod) instead of every 15.6 ms, which would stretch each
//    1 ms pause to a whole tick.
#pragma once

class FineTimerSlack {
public:
    // Sets the fine timing (elsewhere nothing).
    FineTimerSlack();
    // Puts it back as it was.
    ~FineTimerSlack();
    FineTimerSlack(const FineTimerSlack&) = delete;
    FineTimerSlack& operator=(const FineTimerSlack&) = delete;

private:
    // What the constructor changed, to put back; -1 when nothing.
    long saved_ = -1;
};
