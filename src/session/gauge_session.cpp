// GaugeSession: the link (finding, opening, supervising and polling the
// gauge), the commands and their awaited confirmations, and what the gauge
// has told of the car. The block transfers and what holds the link are in
// gauge_session_transfer.cpp.
#include "session/gauge_session.h"

#include "common/console.h"
#include "common/guard.h"
#include "common/utf8.h"
#include "device/zorvex_blocks.h"
#include "device/zorvex_params.h"
#include "link/device_access.h"
#include "link/gauge_usb_ids.h"
#include "pids/zorvex_pids.h"

#include <QElapsedTimer>
#include <QTimer>

#include <stdexcept>

namespace {

// The five mask keys, none received yet.
PidMasksHex no_masks() {
    PidMasksHex masks;
    for (const PidMaskKey& key : PID_MASK_KEYS)
        masks.emplace_back(QString::fromLatin1(key.key), std::nullopt);
    return masks;
}

} // namespace

GaugeSession::GaugeSession(PortLister lister, PortFactory factory,
                           std::function<bool()> dialog_open, QObject* parent)
    : QObject(parent), detector(GAUGE_USB_VID, {GAUGE_USB_PIDS.begin(), GAUGE_USB_PIDS.end()},
                                std::nullopt, 800, lister),
      pid_masks_hex(no_masks()), ports_{std::move(lister), std::move(factory)},
      dialog_open_(std::move(dialog_open)) {
    timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, guarded("usb_task", [this] { usb_task(); }));
    serial_timer = new QTimer(this);
    // Qt doesn't fire a timer again while its own slot runs, so a message box
    // opened while a line is handled would hold every further line back. Each
    // tick therefore only schedules the poll; a poll scheduled while a box is
    // open runs inside the box's event loop. Without a link a poll would end
    // at once, so none is scheduled.
    serial_timer->setInterval(50);
    connect(serial_timer, &QTimer::timeout, this, guarded("poll_serial", [this] {
                if (serial)
                    QTimer::singleShot(0, this, guarded("poll_serial", [this] { poll_serial(); }));
            }));
}

GaugeSession::~GaugeSession() = default;

void GaugeSession::start() {
    timer->start(1000);
    // The poll runs only while a link is open: without a gauge the search is
    // the session's only timer, and the process sleeps between its steps.
    if (serial)
        serial_timer->start();
}

void GaugeSession::end() {
    run_guarded("close_serial", [this] { close_serial(); });
    // No supervision may open the gauge again behind the user's back while
    // the process ends.
    ended_ = true;
    put_off_.clear();
    timer->stop();
    serial_timer->stop();
}

void GaugeSession::usb_task() {
    if (!serial)
        try_connect();
    else
        check_disconnect();
}

void GaugeSession::try_connect() {
    const std::optional<QString> device = detector.find();
    if (!device || device->isEmpty()) {
        console_line(QStringLiteral("Procurando Zorvex..."));
        return;
    }
    console_line(QStringLiteral("Encontrado em ") + *device +
                 QStringLiteral(", abrindo serial..."));
    std::shared_ptr<SerialPort> port = ports_.make();
    try {
        port->open(*device, 115200, 0.1);
    } catch (const std::exception& e) {
        console_line(QStringLiteral("Erro ao abrir serial: ") + QString::fromUtf8(e.what()));
        // The refusal repeats every second; what fixes it is said once, until
        // the port opens or fails for another reason.
        const bool denied = dynamic_cast<const SerialAccessDenied*>(&e) != nullptr;
        if (denied && !ports_.access_hint_given) {
            const QString hint = device_access_hint();
            console_line(hint);
            emit access_denied(*device, hint);
        }
        ports_.access_hint_given = denied;
        return;
    }
    ports_.access_hint_given = false;
    serial = port;
    current_com = *device;
    // Before the signal: a handler of it may already close the link again.
    if (!ended_)
        serial_timer->start();
    emit connected();
    console_line(QStringLiteral("Serial aberta com sucesso"));

    // The Read request goes only to the link it was scheduled for, and only
    // while that link is still open.
    const std::weak_ptr<SerialPort> opened = port;
    QTimer::singleShot(200, this, guarded("request_read_parameters", [this, opened] {
                           if (!serial || serial != opened.lock())
                               return;
                           request_read_parameters();
                       }));
    QTimer::singleShot(10000, this,
                       guarded("check_firmware_available", [this] { emit release_check_due(); }));
}

bool GaugeSession::link_listed() const {
    if (!current_com)
        return false;
    for (const PortInfo& port : ports_.list())
        if (port.device == *current_com)
            return true;
    return false;
}

bool GaugeSession::link_open() const {
    return serial && serial->is_open();
}

void GaugeSession::check_disconnect() {
    if (!link_listed()) {
        console_line(QStringLiteral("Zorvex desconectado!"));
        close_serial();
    }
}

void GaugeSession::close_serial() {
    if (serial) {
        try {
            serial->close();
        } catch (...) {
            // The link state is cleared whatever closing the port says.
        }
    }
    serial.reset();
    current_com.reset();
    // Nothing is left to poll until the next link opens.
    serial_timer->stop();
    // Lines held back during a transfer belong to the link that is gone.
    running_transfer_.held_lines.clear();
    // What the gauge hadn't confirmed ends with its link: the busy dialog of
    // a format would otherwise hold the window for good, and a confirmation
    // on the next link would be taken for one of these. They are told once
    // this close is done.
    end_format_wait();
    const std::vector<ConfirmedCommand> unconfirmed = awaited_confirmations_.clear();
    if (!unconfirmed.empty())
        QTimer::singleShot(0, this, guarded("warn_unconfirmed", [this, unconfirmed] {
                               report_unconfirmed(unconfirmed, true);
                           }));
    // A reset memory has forgotten the car's PIDs: none are offered until
    // the next masks arrive.
    if (memory_was_reset)
        available_pids = std::set<int>{};
    emit disconnected();
}

void GaugeSession::receive_line(const QByteArray& bytes) {
    const QString line = decode_utf8_dropping_invalid(bytes).trimmed();
    if (line.isEmpty())
        return;
    console_line(QStringLiteral("RX: ") + line);
    emit line_received(line);
}

void GaugeSession::poll_serial() {
    // A running transfer reads the port itself; a second reader would take
    // the ACKs it waits for.
    if (!serial || running_transfer_.sender_running)
        return;
    // A gauge that never stops sending must not hold the window: what is
    // still waiting after this long is read by the next poll.
    constexpr qint64 max_poll_ms = 250;
    QElapsedTimer busy;
    busy.start();
    try {
        // Lines set aside by the last transfer came before anything still
        // waiting in the port.
        while (serial && !running_transfer_.sender_running &&
               !running_transfer_.held_lines.isEmpty() && busy.elapsed() < max_poll_ms)
            receive_line(running_transfer_.held_lines.takeFirst());
        // A message box opened while a line is handled runs nested polls
        // that may close the link: check before every line.
        while (serial && !running_transfer_.sender_running && busy.elapsed() < max_poll_ms &&
               serial->in_waiting() > 0)
            receive_line(serial->readline());
    } catch (const SerialError& e) {
        console_line(QStringLiteral("Erro serial (provável desconexão): ") +
                     QString::fromUtf8(e.what()));
        close_serial();
    }
}

void GaugeSession::request_read_parameters() {
    if (!serial)
        return;
    try {
        serial->write(build_read_parameters().toUtf8());
    } catch (const std::exception& e) {
        console_line(QStringLiteral("Erro ao enviar leitura: ") + QString::fromUtf8(e.what()));
    }
}

namespace {

// The port of a command; the window asks for a link before it writes one.
SerialPort& command_port(const std::shared_ptr<SerialPort>& serial) {
    if (!serial)
        throw std::logic_error("no link to write the command to");
    return *serial;
}

} // namespace

void GaugeSession::send_parameters(const QString& command) {
    SerialPort& port = command_port(serial);
    console_line(QStringLiteral("TX SAVE: ") + command.chopped(1));
    port.write(command.toUtf8());
    await_confirmation(ConfirmedCommand::Save);
}

void GaugeSession::reset_pids() {
    command_port(serial).write(QByteArray(CMD_RESET_PIDS));
    memory_was_reset = true;
    await_confirmation(ConfirmedCommand::PidReset);
}

void GaugeSession::format_memory() {
    SerialPort& port = command_port(serial);
    port.write(QByteArray(CMD_FORMAT_MEMORY));
    port.flush();
    memory_was_reset = true;
    // A busy dialog left from an unanswered format would otherwise stay up
    // for good.
    end_format_wait();
    is_formatting = true;
    await_confirmation(ConfirmedCommand::Format);
}

void GaugeSession::enter_boot_loader() {
    SerialPort& port = command_port(serial);
    port.write(QByteArray(CMD_WRITE_IN_DFU_BOOT));
    port.flush();
    close_serial();
}

void GaugeSession::await_confirmation(ConfirmedCommand command) {
    const int ticket = awaited_confirmations_.add(command);
    const int wait_ms = command == ConfirmedCommand::Format ? confirmation_timeouts.format_ms
                                                            : confirmation_timeouts.save_ms;
    QTimer::singleShot(wait_ms, this, guarded("confirmation_overdue", [this, ticket] {
                           const std::optional<ConfirmedCommand> overdue =
                               awaited_confirmations_.expire(ticket);
                           if (!overdue)
                               return;
                           if (*overdue == ConfirmedCommand::Format)
                               end_format_wait();
                           report_unconfirmed({*overdue}, false);
                       }));
}

void GaugeSession::take_confirmation() {
    // Each command is confirmed once: a confirmation beyond them (a gauge
    // that repeats its answer, or one nothing asked for) tells nothing. The
    // box the window opens for it runs its own event loop, in which such
    // repeats are handled.
    const std::optional<ConfirmedCommand> command = awaited_confirmations_.confirm();
    if (!command) {
        console_line(
            QStringLiteral("Confirmação do aparelho ignorada: nenhum comando aguardava resposta."));
        return;
    }
    if (*command != ConfirmedCommand::Format) {
        emit confirmed(*command);
        return;
    }
    end_format_wait();
    // What the window shows was on the gauge before the format: once the
    // report is seen, the erased gauge is read again, on the link that
    // confirmed (the report's box runs its own event loop, in which the link
    // may go).
    const std::weak_ptr<SerialPort> confirmed_on = serial;
    emit confirmed(*command);
    if (serial && serial == confirmed_on.lock())
        request_read_parameters();
}

void GaugeSession::end_format_wait() {
    is_formatting = false;
    emit format_wait_over();
}

void GaugeSession::report_unconfirmed(const std::vector<ConfirmedCommand>& commands,
                                      bool link_closed) {
    // A box opened inside a transfer's progress report would hold the
    // transfer inside its event loop.
    when_free(Wait::Transfer, "warn_unconfirmed",
              [this, commands, link_closed] { emit unconfirmed(commands, link_closed); });
}

void GaugeSession::take_pid_masks(const PidsBlock& block, bool flex_sensor) {
    for (std::size_t i = 0; i < PID_MASK_KEYS.size(); ++i) {
        const QString key = QString::fromLatin1(PID_MASK_KEYS[i].key);
        const QString hex = pid_mask_hex(block.masks[i]);
        bool stored = false;
        for (auto& [name, text] : pid_masks_hex) {
            if (name == key) {
                text = hex;
                stored = true;
            }
        }
        if (!stored)
            pid_masks_hex.emplace_back(key, hex);
    }
    std::set<int> supported = supported_pids(block);
    if (flex_sensor)
        supported.insert(PID_ETHANOL);
    available_pids = std::move(supported);
    memory_was_reset = false;
}

bool GaugeSession::set_flex_sensor(bool present) {
    if (!available_pids)
        return false;
    if (present)
        available_pids->insert(PID_ETHANOL);
    else
        available_pids->erase(PID_ETHANOL);
    return true;
}
