// Fine timer slack for the calling thread while a block transfer runs: the
// kernel may otherwise stretch each 1 ms pause between blocks by its default
// slack of 50 µs. The pause itself stays as asked; it only ends closer to it.
#pragma once

class FineTimerSlack {
public:
    // Sets the thread's timer slack to 1 µs (Linux; elsewhere nothing).
    FineTimerSlack();
    // Puts the slack back as it was.
    ~FineTimerSlack();
    FineTimerSlack(const FineTimerSlack&) = delete;
    FineTimerSlack& operator=(const FineTimerSlack&) = delete;

private:
    long saved_ns_ = -1;
};
