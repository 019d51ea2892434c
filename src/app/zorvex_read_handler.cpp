// Every line the gauge sends: parse it, keep "Read" messages and show their
// blocks in one fixed order (form values, pages, sensors, device identity,
// confirmation, and last the PID masks, which rebuild the slot selectors from
// the pages already in place). The blocks are parsed in that order up to the
// first that fails, then shown: a block that fails to parse ends the message
// there, with the blocks before it shown. Nothing here may throw back into
// the serial poll: a failure ends the handling of this one line and is
// written to the console, and the link stays open.
//
// A Read never replaces the window's work unasked. When the setup on show
// holds work (SetupDocument::holds_work: a bound file or the user's edits)
// and the Read's values differ from it, the form values and pages wait for
// the user's answer while the rest of the message (identity, confirmation,
// masks and the selector rebuild) is shown at once. A Read that arrives
// while they wait joins them in the same question, its blocks winning. Once
// all of the gauge's values are shown, the window holds no edits of the
// user's any more, and a bound setup is marked only when it differs from its
// file.
#include "app/zorvex_read_handler.h"

#include "app/read_question.h"
#include "app/zorvex_form.h"
#include "app/zorvex_page_view.h"
#include "app/zorvex_pid_ui.h"
#include "app/zorvex_ui_apply.h"
#include "common/console.h"
#include "common/json_access.h"
#include "device/zorvex_blocks.h"
#include "files/zvcf_document.h"
#include "session/gauge_session.h"
#include "session/setup_document.h"
#include "session/setup_values.h"
#include "ui_zorvex_connect.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <utility>

namespace {

using Json = nlohmann::ordered_json;

// One "Read" message as values: each block it carries, in the fixed order,
// up to the first that doesn't parse (kept as `failure`).
struct ReadMessage {
    ReadValues values;
    std::optional<DeviceBlock> device;
    bool confirmation = false;
    std::optional<PidsBlock> pids;
    std::exception_ptr failure;
};

ReadMessage read_message(const Json& message) {
    ReadMessage read;
    ReadValues& v = read.values;
    try {
        if (const Json* b = find_member(message, "TurboParameters"))
            v.turbo = parse_turbo(*b);
        if (const Json* b = find_member(message, "ShiftParameters"))
            v.shift = parse_shift(*b);
        if (const Json* b = find_member(message, "OxygenParameters"))
            v.oxygen = parse_oxygen(*b);
        if (const Json* b = find_member(message, "ScreenParameters"))
            v.screen = parse_screen(*b);
        if (const Json* b = find_member(message, "FlexSensorType"))
            v.flex = parse_flex(*b);
        if (const Json* b = find_member(message, "BoostSensorType"))
            v.boost = parse_boost(*b);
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

// The form values and pages.
void show_values(const ReadTarget& target, const ReadValues& values) {
    Ui_MainWindow& ui = target.ui;
    if (values.turbo)
        show_turbo(ui, *values.turbo);
    if (values.shift)
        show_shift(ui, *values.shift);
    if (values.oxygen)
        show_oxygen(ui, *values.oxygen);
    if (values.screen)
        init_pages(target.document, ui, values.screen->page_qtd, values.screen->pages);
    if (values.flex)
        show_flex(ui, *values.flex);
    if (values.boost)
        show_boost(ui, *values.boost);
}

// The rest, shown whatever becomes of the values.
void show_gauge(const ReadTarget& target, const ReadMessage& read) {
    Ui_MainWindow& ui = target.ui;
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
}

// Whether a memory reset has emptied the slot selectors, until the car's
// PIDs come again.
bool selectors_emptied(Ui_MainWindow& ui) {
    const auto combos = slot_combos(ui);
    return std::all_of(combos.begin(), combos.end(),
                       [](const QComboBox* combo) { return combo->count() == 0; });
}

// The rebuild of emptied selectors has no arc and main choice to keep: the
// page on show's come from its record (stored when they were emptied).
void show_page_arc_and_main(const ReadTarget& target) {
    const auto combos = slot_combos(target.ui);
    const PageRecord& record = target.document.current_record();
    for (std::size_t k = 0; k < 2; ++k)
        set_combobox_by_pid(combos[k], record_pid(record, SLOT_KEYS[k]));
}

// The gauge's `values` are on show. When they are all of the setup's,
// nothing of the user's edits is left (a Read of some blocks only leaves the
// rest as the user made it). A bound setup is marked only when it now
// differs from its file. (The values came in through the widgets' setters,
// which set the mark at every change, as typing does; a file that can't be
// read back keeps it set.)
void gauge_values_shown(const ReadTarget& target, const ReadValues& values) {
    SetupDocument& document = target.document;
    if (values.complete())
        document.user_edits = false;
    if (!document.current_zvcf_path)
        return;
    std::optional<ZvcfDocument> file;
    try {
        file = SetupDocument::read_file(*document.current_zvcf_path);
    } catch (const std::exception&) {
        return;
    }
    const SetupValues shown = shown_setup(target.ui, document);
    document.is_dirty = !setup_differences(shown, with_file(shown, *file)).empty();
}

// Values that waited for the answer, loaded: the pages then follow the
// supported-PID set the masks left, as those of a Read do.
void show_held(const ReadTarget& target, const ReadValues& values) {
    show_values(target, values);
    if (values.screen && target.session.available_pids)
        rebuild_slot_selectors(target.ui, target.session.available_pids,
                               target.document.current_record());
    gauge_values_shown(target, values);
}

// Asks about the values that wait, with what differs now (the masks of the
// same message may have rebuilt the selectors). When nothing does any more,
// they are shown instead.
void ask_held(const ReadTarget& target) {
    ReadQuestion& question = *target.question;
    // A Read handled inside this message's confirmation box may have shown
    // them already.
    if (!question.waiting())
        return;
    const SetupValues shown = shown_setup(target.ui, target.document);
    const SetupValues gauge = with_read(shown, question.held());
    const std::vector<SetupDifference> differences = setup_differences(shown, gauge);
    if (differences.empty()) {
        show_held(target, question.take());
        return;
    }
    question.ask(difference_lines(shown, gauge, differences));
}

void show_read(const ReadTarget& target, ReadMessage read) {
    ReadQuestion* const question = target.question;
    if (question && read.values.any() && (question->waiting() || target.document.holds_work())) {
        ReadValues gauge = question->waiting() ? question->held() : ReadValues{};
        gauge.take_later(read.values);
        const SetupValues shown = shown_setup(target.ui, target.document);
        if (!setup_differences(shown, with_read(shown, gauge)).empty()) {
            // Held before anything else of the message is shown: a Read
            // handled inside its confirmation box joins these values.
            question->hold(std::move(gauge));
            const bool emptied = selectors_emptied(target.ui);
            show_gauge(target, read);
            if (emptied && !selectors_emptied(target.ui))
                show_page_arc_and_main(target);
            ask_held(target);
            if (read.failure)
                std::rethrow_exception(read.failure);
            return;
        }
        // Nothing differs: what waited and this Read are shown as they come.
        if (question->waiting())
            question->take();
        read.values = std::move(gauge);
    }
    show_values(target, read.values);
    show_gauge(target, read);
    if (read.values.any())
        gauge_values_shown(target, read.values);
    else if (question && question->waiting())
        ask_held(target);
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
        show_read(target, read_message(line.message));
    } catch (const std::exception& e) {
        console_line(QStringLiteral("Erro na mensagem recebida: ") +
                     shortened_description(QString::fromUtf8(e.what())));
    } catch (...) {
        console_line(QStringLiteral("Erro na mensagem recebida"));
    }
}

void answer_read_question(const ReadTarget& target, bool load) {
    if (!target.question || !target.question->waiting())
        return;
    ReadValues held = target.question->take();
    if (load)
        show_held(target, held);
}

void drop_read_question(const ReadTarget& target) {
    if (target.question && target.question->waiting())
        target.question->take();
}
