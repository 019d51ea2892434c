// The beat the marquee boxes step on. Every box of the application with the
// same step interval asks one clock for its next step, so that all texts
// that move take their steps on the same tick: the window then paints them
// all in one frame, and the process wakes once a step however many boxes
// scroll. The beats stand on a fixed grid, beat n at origin + n × interval.
// A moving box asks for the next beat; a pausing box for the beat of its
// first step after the pause, so a pause that starts on a beat ends on one
// and the box comes back on the others' beat. The clock sleeps until the
// earliest beat any box asked for: with nothing moving, and through pauses,
// it doesn't wake at all.
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class MarqueeClock : public QObject {
    Q_OBJECT

public:
    // Monotonic milliseconds.
    using Now = std::function<qint64()>;

    // A clock of its own time source runs its beats only when told to
    // (run_due), never from a timer: tests take the time in their hands.
    explicit MarqueeClock(int interval_ms, Now now = {}, QObject* parent = nullptr);
    ~MarqueeClock() override;
    MarqueeClock(const MarqueeClock&) = delete;
    MarqueeClock& operator=(const MarqueeClock&) = delete;

    // The application's clock for this interval, made on first use and kept
    // for the life of the application object.
    static MarqueeClock& shared(int interval_ms);

    int interval() const { return interval_; }

    // `member` asks to run `on_beat` once, on the beat nearest to `delay_ms`
    // from now (during a beat: from that beat's time), and never on the
    // beat that runs now or an earlier one. It replaces what the member
    // asked before. A clock nobody asked anything of starts its grid anew,
    // so that this beat falls exactly `delay_ms` from now.
    void ask(const QObject* member, int delay_ms, std::function<void()> on_beat);
    // Takes back what `member` asked.
    void forget(const QObject* member);
    // The beat `member` asked for.
    std::optional<qint64> asked(const QObject* member) const;
    // The earliest beat anyone asked for: the clock sleeps until then.
    std::optional<qint64> next_beat() const;
    // The beat running now, or else the last beat the grid has passed.
    qint64 beat_now() const;
    // Milliseconds from now to `beat` (negative once it is past).
    qint64 ms_until(qint64 beat) const;

    // Runs what is due: every member whose beat has come, once each, as
    // the beat that has come last (after a stall the beats missed are not
    // made up). Each member's on_beat runs guarded. The clock's timer does
    // this; a clock of its own time source is run by its owner.
    void run_due();

private:
    struct Asked {
        QPointer<const QObject> member;
        qint64 beat;
        std::function<void()> on_beat;
    };

    qint64 now() const;
    qint64 time_of(qint64 beat) const { return origin_ + beat * interval_; }
    // The last beat the grid has passed at `time`.
    qint64 beat_at(qint64 time) const;
    void arm();

    int interval_;
    Now now_;
    bool manual_; // run by its owner, on a time source of its own
    qint64 origin_ = 0;
    std::optional<qint64> running_;
    std::vector<Asked> asked_;
    QTimer timer_;
    // When the timer, repeating, was started: it ticks an interval after.
    qint64 repeats_from_ = 0;
};
