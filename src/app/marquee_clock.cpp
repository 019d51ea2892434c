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
    timer_.setSingleShot(true);
    // Re-armed for each beat from the grid, so the beats neither drift nor
    // gather the timer's slack.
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
    // when it runs.
    timer_.start(static_cast<int>(std::clamp<qint64>(ms_until(*first), 0, INT_MAX)));
}
