// Every line the gauge sends: parse it, keep "Read" messages and show their
// blocks in one fixed order (form values, pages, sensors, device identity,
// confirmation, and last the PID masks, which rebuild the slot selectors from
// the pages already in place). The blocks are parsed in that order up to the
// first that fails, then shown: a block that fails to parse ends the message
// there, with the blocks before it shown. Nothing here may throw back into
// the serial poll: a failure ends the handling of this one line and is
// written to the console, and the link stays open.
#include "app/zorvex_read_handler.h"

#include "app/zorvex_page_view.h"
#include "app/zorvex_pid_ui.h"
#include "app/zorvex_ui_apply.h"
#include "common/console.h"
#include "common/json_access.h"
#include "device/zorvex_blocks.h"
#include "session/gauge_session.h"
#include "session/setup_document.h"
#include "ui_zorvex_connect.h"

#include <exception>
#include <optional>

namespace {

using Json = nlohmann::ordered_json;

// One "Read" message as values: each block it carries, in the fixed order,
// up to the first that doesn't parse (kept as `failure`).
struct ReadMessage {
    std::optional<TurboBlock> turbo;
    std::optional<ShiftBlock> shift;
    std::optional<OxygenBlock> oxygen;
    std::optional<ScreenBlock> screen;
    std::optional<FlexBlock> flex;
    std::optional<BoostBlock> boost;
    std::optional<DeviceBlock> device;
    bool confirmation = false;
    std::optional<PidsBlock> pids;
    std::exception_ptr failure;
};

ReadMessage read_message(const Json& message) {
    ReadMessage read;
    try {
        if (const Json* b = find_member(message, "TurboParameters"))
            read.turbo = parse_turbo(*b);
        if (const Json* b = find_member(message, "ShiftParameters"))
            read.shift = parse_shift(*b);
        if (const Json* b = find_member(message, "OxygenParameters"))
            read.oxygen = parse_oxygen(*b);
        if (const Json* b = find_member(message, "ScreenParameters"))
            read.screen = parse_screen(*b);
        if (const Json* b = find_member(message, "FlexSensorType"))
            read.flex = parse_flex(*b);
        if (const Json* b = find_member(message, "BoostSensorType"))
            read.boost = parse_boost(*b);
        if (const Json* b = find_member(message, "DeviceParameters"))
            read.device = parse_device(*b);
        read.confirmation = find_member(message, "SaveConfirmationMessage") != nullptr;
        if (const Json* b = find_member(message, "PIDsAvailables"))
            read.pids = parse_pids(*b);
    } catch (...) {
        read.failure = std::current_exception();
    }
    return read;
}

void show_message(const ReadTarget& target, const ReadMessage& read) {
    Ui_MainWindow& ui = target.ui;
    if (read.turbo)
        show_turbo(ui, *read.turbo);
    if (read.shift)
        show_shift(ui, *read.shift);
    if (read.oxygen)
        show_oxygen(ui, *read.oxygen);
    if (read.screen)
        init_pages(target.document, ui, read.screen->page_qtd, read.screen->pages);
    if (read.flex)
        show_flex(ui, *read.flex);
    if (read.boost)
        show_boost(ui, *read.boost);
    if (read.device)
        show_device(ui, *read.device);
    // The window's box for it runs a nested event loop; the PID step waits
    // for it.
    if (read.confirmation)
        target.session.take_confirmation();
    if (read.pids) {
        target.session.take_pid_masks(*read.pids, ui.checkBox_FlexSensorPresent->isChecked());
        rebuild_slot_selectors(ui, target.session.available_pids, target.document.current_record());
    }
    if (read.failure)
        std::rethrow_exception(read.failure);
}

} // namespace

void handle_read_response(const ReadTarget& target, const QString& json_str) {
    const ReceivedLine line = parse_received_line(json_str);
    if (line.kind == ReceivedLine::Refused)
        console_line(line.console_line);
    if (line.kind != ReceivedLine::Read)
        return;
    try {
        show_message(target, read_message(line.message));
    } catch (const std::exception& e) {
        console_line(QStringLiteral("Erro na mensagem recebida: ") +
                     shortened_description(QString::fromUtf8(e.what())));
    } catch (...) {
        console_line(QStringLiteral("Erro na mensagem recebida"));
    }
}
