#include "app/marquee_clock.h"

#include "common/guard.h"

#include <QCoreApplication>
#include <QHash>

#include <algorithm>
#include <chrono>
#include <climits>
#include <utility>

namespace {

qint64 floor_div(qint64 a, qint64 b) {
    const qint64 q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

qint64 monotonic_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

MarqueeClock::MarqueeClock(int interval_ms, Now now, QObject* parent)
    : QObject(parent), interval_(std::max(1, interval_ms)), now_(std::move(now)),
      manual_(bool(now_)) {
    if (!now_)
        now_ = monotonic_ms;
    // Set from the grid, so the beats neither drift nor gather the timer's
    // slack; while boxes step beat after beat it repeats, once an interval,
    // rather than being set again for every beat: setting a precise timer
    // anew costs Windows' multimedia timers a wake-up of their thread (under
    // Wine a new thread) on every beat.
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] { run_due(); });
}

MarqueeClock::~MarqueeClock() = default;

MarqueeClock& MarqueeClock::shared(int interval_ms) {
    static QHash<int, QPointer<MarqueeClock>> clocks;
    QPointer<MarqueeClock>& clock = clocks[std::max(1, interval_ms)];
    if (!clock)
        clock = new MarqueeClock(interval_ms, {}, QCoreApplication::instance());
    return *clock;
}

qint64 MarqueeClock::now() const {
    return now_();
}

qint64 MarqueeClock::beat_at(qint64 time) const {
    return floor_div(time - origin_, interval_);
}

qint64 MarqueeClock::beat_now() const {
    return running_ ? *running_ : beat_at(now());
}

qint64 MarqueeClock::ms_until(qint64 beat) const {
    return time_of(beat) - now();
}

void MarqueeClock::ask(const QObject* member, int delay_ms, std::function<void()> on_beat) {
    forget(member);
    delay_ms = std::max(0, delay_ms);
    qint64 beat;
    if (asked_.empty() && !running_) {
        origin_ = now() + delay_ms;
        beat = 0;
    } else {
        const qint64 from = running_ ? time_of(*running_) : now();
        // The nearest beat, a tie going to the later one.
        beat = floor_div(from + delay_ms - origin_ + interval_ / 2, interval_);
    }
    beat = std::max(beat, beat_now() + 1);
    asked_.push_back({member, beat, std::move(on_beat)});
    if (!running_)
        arm();
}

void MarqueeClock::forget(const QObject* member) {
    asked_.erase(
        std::remove_if(asked_.begin(), asked_.end(),
                       [member](const Asked& a) { return !a.member || a.member == member; }),
        asked_.end());
    if (!running_)
        arm();
}

std::optional<qint64> MarqueeClock::asked(const QObject* member) const {
    for (const Asked& a : asked_)
        if (a.member == member)
            return a.beat;
    return std::nullopt;
}

std::optional<qint64> MarqueeClock::next_beat() const {
    std::optional<qint64> first;
    for (const Asked& a : asked_)
        if (a.member && (!first || a.beat < *first))
            first = a.beat;
    return first;
}

void MarqueeClock::run_due() {
    const qint64 beat = beat_at(now());
    // Taken out first: each member asks again for its next beat.
    std::vector<Asked> due;
    due.reserve(asked_.size());
    for (auto it = asked_.begin(); it != asked_.end();) {
        if (it->member && it->beat <= beat) {
            due.push_back(std::move(*it));
            it = asked_.erase(it);
        } else if (!it->member) {
            it = asked_.erase(it);
        } else {
            ++it;
        }
    }
    running_ = beat;
    for (Asked& a : due)
        if (a.member)
            run_guarded("marquee_step", a.on_beat);
    running_.reset();
    arm();
}

void MarqueeClock::arm() {
    if (manual_)
        return;
    const std::optional<qint64> first = next_beat();
    if (!first) {
        timer_.stop();
        return;
    }
    // A timer fires at its time or later, never before: the beat has come
    // when it runs. A repeating timer whose next tick falls within the
    // earliest beat asked for (at its time or after, before the beat after
    // it) runs on. A tick up to a quarter interval ahead counts as come: a
    // tick that came early finds nothing due, and is not taken for the
    // one still to come. Should that tick be the one to come after all,
    // it too finds nothing due, and the timer is set again here.
    const qint64 now = this->now();
    const qint64 at = time_of(*first);
    if (timer_.isActive() && !timer_.isSingleShot()) {
        const qint64 next =
            repeats_from_ +
            (floor_div(now - repeats_from_ + interval_ / 4, interval_) + 1) * interval_;
        if (next >= at && next < at + interval_)
            return;
    }
    // One interval from now falls within that beat, little after its time
    // (as on a beat's tick): repeating from now on.
    const qint64 late = now + interval_ - at;
    if (late >= 0 && late <= interval_ / 4) {
        timer_.setSingleShot(false);
        repeats_from_ = now;
        timer_.start(interval_);
        return;
    }
    timer_.setSingleShot(true);
    timer_.start(static_cast<int>(std::clamp<qint64>(at - now, 0, INT_MAX)));
}
