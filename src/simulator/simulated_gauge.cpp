/*
 * Turns the program's bytes into gauge behaviour: handle_bytes cuts them into lines or passes them
 * to a block transfer, handle_line acts on each JSON message and queues an answer with a due time,
 * and serve writes out what is due. The subclass brings the thread and the transport: it waits as
 * long as next_service allows, hands over what arrived, then calls serve. Settings, counters and
 * records are guarded by mutex_, so other threads can use them while the gauge runs. The lock is
 * released before bytes are written or a transfer receiver is called.
 */
#include "simulator/simulated_gauge.h"

#include "simulator/saved_state.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <nlohmann/json.hpp>

#include <algorithm>

namespace {
// The gauge's answer to a stored Save or PID reset.
constexpr const char* SAVE_CONFIRMATION =
    "{\"Type\": \"Read\", \"SaveConfirmationMessage\": \"OK\"}\n";
} // namespace

// Lets a receiver write straight to the link, past the pending_ queue and its delays. Each Wire
// lives on the stack of the call that passes it, so a receiver must not keep the reference after
// returning.
class SimulatedGauge::Wire : public GaugeWire {
public:
    explicit Wire(SimulatedGauge& gauge) : gauge_(gauge) {}
    void write(const QByteArray& bytes) override { gauge_.write_now(bytes); }

private:
    SimulatedGauge& gauge_;
};

SimulatedGauge::SimulatedGauge() : read_answer_(default_read_answer()) {}

QByteArray SimulatedGauge::default_read_answer() {
    return QByteArrayLiteral(
        "{\"Type\": \"Read\", \"TurboParameters\": {\"Alert\": 1.5, \"ZeroPowerOn\": 1}, "
        "\"ShiftParameters\": {\"ShiftLightThrs\": 6500, \"BlinkMode\": 0}, "
        "\"OxygenParameters\": {\"HallmeterLeanValue\": 0.2, \"HallmeterRichValue\": 1.0}, "
        "\"ScreenParameters\": {\"PageQtd\": 2, \"ScreensPIDs\": ["
        "{\"Page\": 0, \"PIDs\": {\"ExternArc\": 12, \"MainQuadrant\": 11, "
        "\"LeftSuperiorQuadrant\": 5, \"LeftInferiorQuadrant\": 13, "
        "\"RightSuperiorQuadrant\": 15, \"RightInferiorQuadrant\": 4}}, "
        "{\"Page\": 1, \"PIDs\": {\"ExternArc\": 20, \"MainQuadrant\": 12, "
        "\"LeftSuperiorQuadrant\": 14, \"LeftInferiorQuadrant\": 17, "
        "\"RightSuperiorQuadrant\": 16, \"RightInferiorQuadrant\": 6}}]}, "
        "\"FlexSensorType\": {\"FlexType\": 0}, \"BoostSensorType\": {\"BoostType\": 1}, "
        "\"DeviceParameters\": {\"SoftVersion\": \"2.3.1\", \"ChipSerial\": \"ZX-00042\"}, "
        "\"PIDsAvailables\": {\"PIDs_01_20\": 3189745683, \"PIDs_21_40\": 2147483649, "
        "\"PIDs_41_60\": 0, \"PIDs_61_80\": 0, \"PIDs_81_A0\": 0}}");
}

void SimulatedGauge::handle_bytes(const QByteArray& bytes) {
    Wire wire(*this);
    std::shared_ptr<TransferReceiver> receiver;
    bool in_transfer;
    {
        // Copying the shared pointer under the lock keeps the receiver alive through feed(), even
        // if set_transfer_receiver() replaces it meanwhile.
        std::lock_guard lock(mutex_);
        received_.append(bytes);
        receiver = receiver_;
        in_transfer = in_transfer_;
    }
    if (in_transfer && receiver) {
        // The whole chunk belongs to the transfer: it is recorded in received_ but never reaches
        // lines_.
        if (receiver->feed(bytes, wire)) {
            std::lock_guard lock(mutex_);
            in_transfer_ = false;
        }
        return;
    }
    // Lines are collected first and handled after the lock is released, since handle_line takes
    // mutex_ itself. An unfinished tail waits in line_buffer_: "A\nB\nC" yields A and B, and C
    // stays until its line feed comes.
    QList<QByteArray> complete;
    {
        std::lock_guard lock(mutex_);
        line_buffer_.append(bytes);
        qsizetype end;
        while ((end = line_buffer_.indexOf('\n')) >= 0) {
            complete.append(line_buffer_.left(end));
            line_buffer_.remove(0, end + 1);
        }
    }
    for (const QByteArray& line : complete)
        handle_line(line);
}

void SimulatedGauge::handle_line(const QByteArray& line) {
    std::unique_lock lock(mutex_);
    // Recorded before the silent check, so a silent gauge still shows what it was sent; the
    // counters further down don't move then.
    lines_.append(line);
    if (silent_)
        return;
    nlohmann::json message =
        nlohmann::json::parse(line.constData(), line.constData() + line.size(), nullptr, false);
    // The order of the tests matters: operator[] with a key throws on a JSON array or number, and
    // get<std::string>() throws on a value that is not a string.
    if (!message.is_object() || !message.contains("Type") || !message["Type"].is_string())
        return;
    const std::string type = message["Type"].get<std::string>();
    if (type == "Read") {
        ++read_requests_;
        // The answer is copied into the queue now, so a Save or format handled later doesn't
        // change a reply already queued.
        if (answer_reads_)
            pending_.push_back({std::chrono::steady_clock::now(), read_answer_ + '\n'});
    } else if (type == "Save") {
        const auto due =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(confirmation_delay_ms_);
        // A reset is a Save holding only "Type" and "PIDsAvailables". With a third block, such as
        // "TurboParameters", it counts as an ordinary Save. A reset leaves last_save_ and the Read
        // answer untouched.
        const bool pid_reset = message.size() == 2 && message.contains("PIDsAvailables");
        if (pid_reset) {
            ++pid_resets_;
            if (confirm_pid_resets_)
                confirm(SAVE_CONFIRMATION, due);
        } else {
            last_save_ = line;
            if (keep_saves_)
                read_answer_ = fold_save_into_read(read_answer_, line);
            if (confirm_saves_)
                confirm(SAVE_CONFIRMATION, due);
        }
    } else if (type == "FORMAT_MEMORY") {
        ++formats_;
        // The memory is erased on arrival and only the confirmation waits: a Read sent during the
        // delay already gets the erased answer.
        read_answer_ = erased_read_answer(read_answer_);
        if (confirm_formats_)
            confirm("{\"Type\": \"Read\", \"SaveConfirmationMessage\": \"FORMAT_OK\"}\n",
                    std::chrono::steady_clock::now() + std::chrono::milliseconds(format_delay_ms_));
    } else if (type == "WRITE_IN_DFU_BOOT") {
        ++dfu_boots_;
        // Only a request is noted here; serve() reports it to the subclass, which does the
        // unplugging.
        if (leave_on_dfu_boot_)
            unplug_requested_ = true;
    } else if (type == "WRITE_OWNERLOGO" || type == "WRITE_INTERNAL_FLASH") {
        auto receiver = receiver_;
        if (!receiver)
            return;
        // Set while the lock is still held, so that the next chunk goes to feed() and
        // next_service() starts its short polling.
        in_transfer_ = true;
        line_buffer_.clear();
        // start() may take its time or write to the link; unlocked, it doesn't hold up threads
        // that use the setters and getters.
        lock.unlock();
        Wire wire(*this);
        receiver->start(QString::fromStdString(type), wire);
    }
}

// One round of the gauge's thread. Returns true when the gauge should leave the link; the flag is
// cleared in the same step, so each request is reported once.
bool SimulatedGauge::serve() {
    Wire wire(*this);
    // Due answers, in order.
    std::vector<QByteArray> due;
    std::shared_ptr<TransferReceiver> receiver;
    bool in_transfer;
    bool unplug_now;
    {
        std::lock_guard lock(mutex_);
        const auto now = std::chrono::steady_clock::now();
        // Answers due together go out in the order they were queued, not by due time. With one due
        // now and one in 300 ms, the first is sent and the second stays for a later round.
        for (auto it = pending_.begin(); it != pending_.end();) {
            if (it->due <= now) {
                due.push_back(it->bytes);
                it = pending_.erase(it);
            } else {
                ++it;
            }
        }
        receiver = receiver_;
        in_transfer = in_transfer_;
        unplug_now = unplug_requested_;
        // Leaving for the boot loader: the subclass unplugs the gauge.
        unplug_requested_ = false;
    }
    // Written before the unplug is reported, so answers already due still go out while the link is
    // up.
    for (const QByteArray& bytes : due)
        write_now(bytes);
    if (in_transfer && receiver)
        receiver->tick(wire);
    return unplug_now;
}

// Tells the subclass when serve() is next needed; an empty result means it can sleep until bytes
// or a queued answer wake it. A time already past means at once.
std::optional<SimulatedGauge::Clock::time_point> SimulatedGauge::next_service() const {
    std::lock_guard lock(mutex_);
    std::optional<Clock::time_point> next;
    // A transfer needs regular tick() calls even when no bytes come, hence the 2 ms: an answer due
    // in 300 ms doesn't lengthen that wait.
    if (in_transfer_ || unplug_requested_)
        next = Clock::now() + std::chrono::milliseconds(2);
    for (const Pending& answer : pending_)
        if (!next || answer.due < *next)
            next = answer.due;
    return next;
}

// Drops what belongs to one connection: the half line, the transfer and the unsent answers.
// Records, counters, settings and the Read answer survive. It takes no lock, so the caller must
// guard these fields.
void SimulatedGauge::reset_link_state() {
    line_buffer_.clear();
    in_transfer_ = false;
    pending_.clear();
    unplug_requested_ = false;
}

void SimulatedGauge::schedule(const QByteArray& bytes, int delay_ms) {
    {
        std::lock_guard lock(mutex_);
        pending_.push_back(
            {std::chrono::steady_clock::now() + std::chrono::milliseconds(delay_ms), bytes});
    }
    // Called after mutex_ is released, so the woken thread can take it at once in next_service().
    // confirm() needs no such wake-up, as handle_line runs on the gauge's thread just before
    // serve().
    answer_queued();
}

// Expects mutex_ to be held. With 3 repeats, pending_ gets one entry holding the line three times,
// not three entries.
void SimulatedGauge::confirm(const QByteArray& line, std::chrono::steady_clock::time_point due) {
    // One burst: the repeats go out in a single write.
    QByteArray burst;
    burst.reserve(line.size() * confirmation_repeats_);
    for (int i = 0; i < confirmation_repeats_; ++i)
        burst.append(line);
    pending_.push_back({due, burst});
}

void SimulatedGauge::set_read_answer(const QByteArray& line) {
    std::lock_guard lock(mutex_);
    // Stored without a line feed, because handle_line adds one to each reply.
    read_answer_ = line;
}
void SimulatedGauge::set_answer_reads(bool answer) {
    std::lock_guard lock(mutex_);
    answer_reads_ = answer;
}
void SimulatedGauge::set_silent(bool silent) {
    std::lock_guard lock(mutex_);
    silent_ = silent;
}
void SimulatedGauge::set_confirm_saves(bool confirm) {
    std::lock_guard lock(mutex_);
    confirm_saves_ = confirm;
}
void SimulatedGauge::set_confirm_pid_resets(bool confirm) {
    std::lock_guard lock(mutex_);
    confirm_pid_resets_ = confirm;
}
void SimulatedGauge::set_confirmation_delay_ms(int delay_ms) {
    std::lock_guard lock(mutex_);
    confirmation_delay_ms_ = std::max(0, delay_ms);
}
void SimulatedGauge::set_keep_saves(bool keep) {
    std::lock_guard lock(mutex_);
    keep_saves_ = keep;
}
void SimulatedGauge::set_format_delay_ms(int delay_ms) {
    std::lock_guard lock(mutex_);
    format_delay_ms_ = delay_ms;
}
void SimulatedGauge::set_confirm_formats(bool confirm) {
    std::lock_guard lock(mutex_);
    confirm_formats_ = confirm;
}
void SimulatedGauge::set_confirmation_repeats(int times) {
    std::lock_guard lock(mutex_);
    // At least one copy: 0 would queue an empty burst. Confirmations are turned off by the
    // set_confirm_ switches instead.
    confirmation_repeats_ = std::max(1, times);
}
void SimulatedGauge::set_leave_on_dfu_boot(bool leave) {
    std::lock_guard lock(mutex_);
    leave_on_dfu_boot_ = leave;
}
void SimulatedGauge::set_transfer_receiver(std::shared_ptr<TransferReceiver> receiver) {
    std::lock_guard lock(mutex_);
    receiver_ = std::move(receiver);
}

void SimulatedGauge::send(const QByteArray& bytes, int delay_ms) {
    schedule(bytes, delay_ms);
}
void SimulatedGauge::send_line(const QByteArray& line, int delay_ms) {
    schedule(line + '\n', delay_ms);
}

void SimulatedGauge::send_confirmation(int delay_ms) {
    // Goes through schedule(), not confirm(), so the repeat count, the confirm switches and
    // silent_ have no effect on it.
    schedule(SAVE_CONFIRMATION, delay_ms);
}

QByteArray SimulatedGauge::received() const {
    std::lock_guard lock(mutex_);
    return received_;
}
// The counters, last_save_ and a half-received line stay; that line still appears in lines_ once
// its line feed arrives.
void SimulatedGauge::clear_received() {
    std::lock_guard lock(mutex_);
    received_.clear();
    lines_.clear();
}
QList<QByteArray> SimulatedGauge::lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}
int SimulatedGauge::count_lines(const QByteArray& line) const {
    std::lock_guard lock(mutex_);
    // Matches whole lines byte for byte, so spacing and key order in the JSON count.
    return static_cast<int>(lines_.count(line));
}
std::optional<QByteArray> SimulatedGauge::last_save() const {
    std::lock_guard lock(mutex_);
    return last_save_;
}
int SimulatedGauge::pid_resets() const {
    std::lock_guard lock(mutex_);
    return pid_resets_;
}
int SimulatedGauge::formats() const {
    std::lock_guard lock(mutex_);
    return formats_;
}
int SimulatedGauge::dfu_boots() const {
    std::lock_guard lock(mutex_);
    return dfu_boots_;
}
int SimulatedGauge::read_requests() const {
    std::lock_guard lock(mutex_);
    return read_requests_;
}

bool SimulatedGauge::wait_until(const std::function<bool()>& done, int timeout_ms) {
    QDeadlineTimer deadline(timeout_ms);
    // done() is tested before the deadline, so it is checked at least once even with a time-out of
    // 0, and a condition met during the last sleep still counts.
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        // Handles events for up to 5 ms so that queued signals reach done(); the sleep after it
        // keeps the loop from spinning when there are none.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}
