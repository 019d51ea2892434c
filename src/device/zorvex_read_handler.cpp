// Every line the gauge sends: parse it, keep "Read" messages and apply their
// blocks in one fixed order (form values, pages, sensors, device identity,
// confirmation, and last the PID masks, which rebuild the slot selectors from
// the pages already in place). Nothing here may throw back into the serial
// poll: a failure ends the handling of this one line and is written to the
// console, and the link stays open.
#include "zorvex_read_handler.h"

#include "app/console.h"
#include "app/zorvex_connect.h"
#include "device/json_scan.h"
#include "device/zorvex_ui_apply.h"
#include "files/setup_limits.h"
#include "pages/zorvex_pages.h"
#include "pids/zorvex_pids.h"
#include "ui_zorvex_connect.h"

#include <QByteArray>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using Json = nlohmann::ordered_json;

// A description quotes what the parser last read, which can be the whole of
// a very long line.
constexpr qsizetype MAX_DESCRIPTION = 300;

QString shortened(QString text) {
    if (text.size() > MAX_DESCRIPTION)
        text = text.left(MAX_DESCRIPTION) + QStringLiteral("...");
    return text;
}

QString quoted(const char* name) { return QStringLiteral("\"%1\"").arg(QLatin1String(name)); }

[[noreturn]] void wrong_kind(const QString& what) { throw BlockError(what.toStdString()); }

const Json* find(const Json& object, const char* key) {
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

void apply_screen(MainWindow& window, const Json& block) {
    if (!block.is_object())
        wrong_kind(QStringLiteral("o bloco %1 não é um objeto").arg(quoted("ScreenParameters")));

    int page_qtd = 0;
    if (const Json* qtd = find(block, "PageQtd")) {
        const bool fits = (qtd->is_number_unsigned() && qtd->get<std::uint64_t>() <= INT32_MAX) ||
                          (qtd->is_number_integer() && !qtd->is_number_unsigned() &&
                           qtd->get<std::int64_t>() >= INT32_MIN &&
                           qtd->get<std::int64_t>() <= INT32_MAX);
        if (!fits)
            wrong_kind(QStringLiteral("%1 de %2 não é um número inteiro")
                           .arg(quoted("PageQtd"), quoted("ScreenParameters")));
        page_qtd = qtd->get<int>();
    }

    std::vector<PageRecord> pages;
    if (const Json* list = find(block, "ScreensPIDs")) {
        if (!list->is_array())
            wrong_kind(QStringLiteral("%1 de %2 não é uma lista")
                           .arg(quoted("ScreensPIDs"), quoted("ScreenParameters")));
        pages.reserve(list->size());
        for (std::size_t n = 0; n < list->size(); ++n) {
            const Json& entry = (*list)[n];
            if (!entry.is_object())
                wrong_kind(QStringLiteral("a entrada %1 de %2 não é um objeto")
                               .arg(n)
                               .arg(quoted("ScreensPIDs")));
            const Json* record = find(entry, "PIDs");
            if (record && !record->is_object())
                wrong_kind(QStringLiteral("%1 da entrada %2 de %3 não é um objeto")
                               .arg(quoted("PIDs"))
                               .arg(n)
                               .arg(quoted("ScreensPIDs")));
            // The entry's position, not its "Page" member, names the page.
            pages.push_back(record ? *record : Json::object());
        }
    }
    // Only what a setup file can hold again enters the page cache.
    const std::size_t kept = std::min<std::size_t>(
        pages.size(), static_cast<std::size_t>(std::clamp(page_qtd, 0, SETUP_MAX_PAGES)));
    std::vector<std::pair<int, const Json*>> records;
    records.reserve(kept);
    for (std::size_t n = 0; n < kept; ++n)
        records.emplace_back(static_cast<int>(n), &pages[n]);
    if (const std::optional<QString> fault = page_records_fault(records))
        throw BlockError(QStringLiteral("%1: ").arg(quoted("ScreenParameters")).toStdString() +
                         fault->toStdString());
    init_pages(window, page_qtd, pages);
}

struct MaskKey {
    const char* key;
    int base_pid;
};
constexpr std::array<MaskKey, 5> MASK_KEYS = {{{"PIDs_01_20", 0x01},
                                               {"PIDs_21_40", 0x21},
                                               {"PIDs_41_60", 0x41},
                                               {"PIDs_61_80", 0x61},
                                               {"PIDs_81_A0", 0x81}}};

void apply_pids(MainWindow& window, const Json& block) {
    if (!block.is_object())
        wrong_kind(QStringLiteral("o bloco %1 não é um objeto").arg(quoted("PIDsAvailables")));

    // Every mask is checked before anything changes: the step is all or nothing.
    std::array<std::uint32_t, MASK_KEYS.size()> masks{};
    for (std::size_t i = 0; i < MASK_KEYS.size(); ++i) {
        const Json* mask = find(block, MASK_KEYS[i].key);
        if (!mask || mask->is_null())
            continue;
        // Only bits 31 to 0 are examined; higher bits of any integer (a
        // negative one in two's complement) are ignored.
        if (!mask->is_number_integer())
            wrong_kind(QStringLiteral("%1 de %2 não é um número inteiro")
                           .arg(quoted(MASK_KEYS[i].key), quoted("PIDsAvailables")));
        masks[i] = mask->is_number_unsigned()
                       ? static_cast<std::uint32_t>(mask->get<std::uint64_t>())
                       : static_cast<std::uint32_t>(static_cast<std::uint64_t>(mask->get<std::int64_t>()));
    }

    std::set<int> supported;
    for (std::size_t i = 0; i < MASK_KEYS.size(); ++i) {
        const QString hex = QStringLiteral("0x") +
                            QString::number(masks[i], 16).toUpper().rightJustified(8, QLatin1Char('0'));
        const QString key = QString::fromLatin1(MASK_KEYS[i].key);
        bool stored = false;
        for (auto& [name, text] : window.pid_masks_hex) {
            if (name == key) {
                text = hex;
                stored = true;
            }
        }
        if (!stored)
            window.pid_masks_hex.emplace_back(key, hex);
        const std::set<int> decoded = decode_pid_mask(masks[i], MASK_KEYS[i].base_pid);
        supported.insert(decoded.begin(), decoded.end());
    }
    if (window.ui->checkBox_FlexSensorPresent->isChecked())
        supported.insert(PID_ETHANOL);
    window.available_pids = std::move(supported);
    window.memory_was_reset = false;
    window.setup_pid_combos();
}

void apply_message(MainWindow& window, const Json& message) {
    Ui_MainWindow& ui = *window.ui;
    if (const Json* b = find(message, "TurboParameters"))
        apply_turbo(ui, *b);
    if (const Json* b = find(message, "ShiftParameters"))
        apply_shift(ui, *b);
    if (const Json* b = find(message, "OxygenParameters"))
        apply_oxygen(ui, *b);
    if (const Json* b = find(message, "ScreenParameters"))
        apply_screen(window, *b);
    if (const Json* b = find(message, "FlexSensorType"))
        apply_flex(ui, *b);
    if (const Json* b = find(message, "BoostSensorType"))
        apply_boost(ui, *b);
    if (const Json* b = find(message, "DeviceParameters"))
        apply_device(ui, *b);
    // Its modal box runs a nested event loop; the PID step waits for it.
    if (find(message, "SaveConfirmationMessage"))
        window.on_save_success();
    if (const Json* b = find(message, "PIDsAvailables"))
        apply_pids(window, *b);
}

} // namespace

void handle_read_response(MainWindow& window, const QString& json_str) {
    const QByteArray bytes = json_str.toUtf8();
    if (const std::optional<QString> reason =
            json_text_refusal(bytes, MESSAGE_MAX_DEPTH, MESSAGE_MAX_MEMBERS)) {
        console_line(QStringLiteral("JSON parse error: ") + *reason);
        return;
    }

    Json message;
    try {
        message = Json::parse(bytes.cbegin(), bytes.cend());
    } catch (const std::exception& e) {
        console_line(QStringLiteral("JSON parse error: ") + shortened(QString::fromUtf8(e.what())));
        return;
    }

    if (!message.is_object())
        return;
    const Json* type = find(message, "Type");
    if (!type || !type->is_string() || type->get_ref<const std::string&>() != "Read")
        return;

    try {
        apply_message(window, message);
    } catch (const std::exception& e) {
        console_line(QStringLiteral("Erro na mensagem recebida: ") +
                     shortened(QString::fromUtf8(e.what())));
    } catch (...) {
        console_line(QStringLiteral("Erro na mensagem recebida"));
    }
}
