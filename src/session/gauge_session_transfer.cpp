// GaugeSession: the block transfers of the logo and the firmware, what holds
// the link meanwhile, the actions turned away then, and the reports put off
// until it is free.
//
// The release check is started by a timer, so it can come due inside a
// running transfer, DFU update or modal dialog; a warning of an unconfirmed
// command, likewise. Both are put off instead of starting a second transfer
// on the link inside the first, or of opening a box whose event loop would
// hold the transfer.
#include "session/gauge_session.h"

#include "common/console.h"
#include "common/guard.h"
#include "device/zorvex_params.h"
#include "transfer/xmodem_sender.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <exception>

namespace {

// How often a put-off report looks again whether it may run.
constexpr int PUT_OFF_RETRY_MS = 250;

// The operation types and address offsets the gauge files the blocks of a
// transfer under.
constexpr std::uint64_t LOGO_OPERATION_TYPE = 4;
constexpr std::uint64_t LOGO_ADDRESS_OFFSET = 0x20000;
constexpr std::uint64_t FIRMWARE_OPERATION_TYPE = 1;
constexpr std::uint64_t FIRMWARE_ADDRESS_OFFSET = 0;

// What each upload announces itself with and where its blocks go.
struct UploadTarget {
    const char* command;
    const char* command_name; // in the console line of a command not written
    const char* action;       // in the console line of an upload turned away
    std::uint64_t operation_type;
    std::uint64_t address_offset;
};

const UploadTarget& upload_target(GaugeSession::Upload what) {
    static const UploadTarget logo{CMD_WRITE_OWNERLOGO, "WRITE_OWNERLOGO", "Alteração do logo",
                                   LOGO_OPERATION_TYPE, LOGO_ADDRESS_OFFSET};
    static const UploadTarget firmware{CMD_WRITE_INTERNAL_FLASH, "WRITE_INTERNAL_FLASH",
                                       "Atualização de firmware", FIRMWARE_OPERATION_TYPE,
                                       FIRMWARE_ADDRESS_OFFSET};
    return what == GaugeSession::Upload::Logo ? logo : firmware;
}

} // namespace

TransferScope::TransferScope(GaugeSession& session) : session_(session) {
    session_.hold();
}

TransferScope::~TransferScope() {
    session_.release();
}

void GaugeSession::upload(Upload what, QByteArray image) {
    const UploadTarget& target = upload_target(what);
    // A second transfer would interleave its packets with the running one.
    if (running_transfer_.sender_running) {
        refuse_while_busy(target.action, Refusal::LinkBusy);
        return;
    }
    // Held by the transfer itself, so that a close from inside a progress
    // report leaves it a closed port whose next write fails, never a
    // dangling one.
    const std::shared_ptr<SerialPort> port = serial;
    if (!port || !port->is_open())
        return;
    // Held from the announcing command until the result has been shown, so
    // that a release check or warning that comes due meanwhile waits for it.
    TransferScope busy(*this);
    try {
        port->write(QByteArray(target.command));
    } catch (const std::exception& e) {
        console_line(QStringLiteral("Erro ao enviar %1: %2")
                         .arg(QLatin1String(target.command_name), QString::fromUtf8(e.what())));
        return;
    }
    QThread::msleep(500);
    emit transfer_started(what);
    QString error;
    const TransferEnd end = send_image(*port, image, what, error);
    emit transfer_finished(what, end, error);
}

GaugeSession::TransferEnd GaugeSession::send_image(SerialPort& port, const QByteArray& image,
                                                   Upload what, QString& error) {
    const UploadTarget& target = upload_target(what);
    SendOptions options;
    options.operation_type = target.operation_type;
    options.address_offset = target.address_offset;
    options.interpacket_gap_ms = 1;
    running_transfer_.cancel = false;
    running_transfer_.stop_requested = false;
    running_transfer_.upload = what;
    options.stop_event = &running_transfer_.cancel;
    options.on_progress = [this](qint64 sent, qint64 total) { _on_xmodem_progress(sent, total); };
    options.on_line = [this](const QByteArray& line) { running_transfer_.held_lines.append(line); };
    // The sender is the port's only reader until it returns, however it ends.
    struct Running {
        bool& flag;
        explicit Running(bool& f) : flag(f) { flag = true; }
        ~Running() { flag = false; }
    };
    try {
        const Running running(running_transfer_.sender_running);
        send_buffer(port, image, options);
    } catch (const ReadyTimeout& e) {
        // No events ran during the wait, so the supervision hasn't seen yet
        // what the port list shows: a gauge unplugged before it was ready.
        if (!running_transfer_.stop_requested) {
            if (!link_listed())
                return TransferEnd::Unplugged;
            error = QString::fromUtf8(e.what());
            return TransferEnd::Failed;
        }
    } catch (const std::exception& e) {
        // Whatever stopped a transfer of a window being closed is told to
        // nobody.
        if (!running_transfer_.stop_requested) {
            error = QString::fromUtf8(e.what());
            return TransferEnd::Failed;
        }
    } catch (...) {
        if (!running_transfer_.stop_requested)
            throw;
    }
    if (!running_transfer_.stop_requested)
        return TransferEnd::Sent;
    // The stop asked for inside a progress report: told once nothing runs
    // below it any more.
    running_transfer_.stop_requested = false;
    QTimer::singleShot(0, this, guarded("close", [this] { emit may_close(); }));
    return TransferEnd::Stopped;
}

void GaugeSession::_on_xmodem_progress(qint64 sent, qint64 total) {
    emit transfer_progress(sent, total);
    QCoreApplication::processEvents();
}

bool GaugeSession::stop() {
    if (!running_transfer_.sender_running)
        return true;
    // The transfer stops before its next block; may_close follows once it
    // has unwound (send_image).
    running_transfer_.cancel = true;
    running_transfer_.stop_requested = true;
    return false;
}

bool GaugeSession::refuse_while_busy(const char* action, Refusal why) {
    if (!busy())
        return false;
    // A progress dialog hidden from its title bar gives the window back
    // while its transfer goes on: a command written now would land in the
    // middle of the packet stream, and a dialog's event loop would hold the
    // transfer (it runs only inside its progress reports) until it closed.
    console_line(QString::fromUtf8(action) +
                 (why == Refusal::LinkBusy
                      ? QStringLiteral(" não iniciada: outra transferência em andamento.")
                      : QStringLiteral(" indisponível durante a transferência.")));
    emit refused(QString::fromUtf8(action), why);
    return true;
}

bool GaugeSession::put_off_release_check() {
    // A check that comes due after the end asks nobody.
    if (ended_)
        return true;
    if (!must_wait(Wait::TransferOrDialog))
        return false;
    if (release_check_pending())
        return true;
    // A put-off check is for a link that is still there: none is asked once
    // the link has gone.
    put_off_.push_back({Wait::TransferOrDialog, "check_firmware_available",
                        [this] {
                            if (link_open())
                                emit release_check_due();
                        },
                        true});
    retry_put_off_later();
    return true;
}

bool GaugeSession::release_check_pending() const {
    return std::any_of(put_off_.begin(), put_off_.end(),
                       [](const PutOff& p) { return p.release_check; });
}

bool GaugeSession::must_wait(Wait wait) const {
    return busy_depth_ > 0 || (wait == Wait::TransferOrDialog && dialog_open_ && dialog_open_());
}

void GaugeSession::when_free(Wait wait, const char* name, std::function<void()> run) {
    if (ended_)
        return;
    if (!must_wait(wait)) {
        run();
        return;
    }
    put_off_.push_back({wait, name, std::move(run), false});
    retry_put_off_later();
}

void GaugeSession::retry_put_off_later() {
    if (retry_scheduled_)
        return;
    retry_scheduled_ = true;
    QTimer::singleShot(PUT_OFF_RETRY_MS, this, guarded("put_off_reports", [this] {
                           retry_scheduled_ = false;
                           run_put_off();
                       }));
}

// Runs, oldest first, what may run now. A report may open a box whose event
// loop runs others meanwhile, so the list is looked at afresh after each.
void GaugeSession::run_put_off() {
    for (;;) {
        if (ended_) {
            put_off_.clear();
            return;
        }
        const auto next = std::find_if(put_off_.begin(), put_off_.end(),
                                       [this](const PutOff& p) { return !must_wait(p.wait); });
        if (next == put_off_.end())
            break;
        PutOff report = std::move(*next);
        put_off_.erase(next);
        run_guarded(report.name, report.run);
    }
    if (!put_off_.empty())
        retry_put_off_later();
}

// The last holder lets go often while its handler is still unwinding: what
// was put off never runs here, it is only asked for soon.
void GaugeSession::release() {
    if (--busy_depth_ != 0 || put_off_.empty())
        return;
    try {
        QTimer::singleShot(0, this, guarded("put_off_reports", [this] { run_put_off(); }));
    } catch (...) {
        // The retry picks them up.
    }
}
