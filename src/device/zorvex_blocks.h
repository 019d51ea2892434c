// The gauge's "Read" message, block by block, as values: each parser checks
// its whole block and returns what the form shows of it, or throws
// BlockError (the typed failure) naming the member of the wrong kind. A
// block that fails is shown nowhere, and the blocks after it aren't either.
#pragma once

#include "pages/zorvex_pages.h"

#include <nlohmann/json.hpp>

#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <stdexcept>
#include <vector>

// A received block or member of a kind it can't have (a text where a number
// belongs, a block that isn't an object, ...).
class BlockError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The truth of a received flag: 0, 0.0, false, null and empty texts, arrays
// and objects are off; everything else is on.
bool json_truth(const nlohmann::ordered_json& value);

struct TurboBlock {
    std::optional<QString> alert; // two decimals; absent: the field keeps its text
    bool zero_power_on = false;
};
struct ShiftBlock {
    QString threshold; // the value's text; empty for null
    bool blink = false;
};
struct OxygenBlock {
    QString lean; // two decimals; empty for null
    QString rich;
};
struct ScreenBlock {
    int page_qtd = 0;
    std::vector<PageRecord> pages; // in list order: the position names the page
};
struct FlexBlock {
    bool present = false;
};
struct BoostBlock {
    int type = 0; // 1 3 bar, 2 5 bar, 3 X300; anything else is none (0)
};
struct DeviceBlock {
    QString soft_version; // empty for null
    QString chip_serial;
};

// The five availability masks, in key order, with the first PID of each.
struct PidMaskKey {
    const char* key;
    int base_pid;
};
inline constexpr std::array<PidMaskKey, 5> PID_MASK_KEYS = {{{"PIDs_01_20", 0x01},
                                                             {"PIDs_21_40", 0x21},
                                                             {"PIDs_41_60", 0x41},
                                                             {"PIDs_61_80", 0x61},
                                                             {"PIDs_81_A0", 0x81}}};
struct PidsBlock {
    // Bits 31 to 0 of each mask; a missing or null mask is 0.
    std::array<std::uint32_t, PID_MASK_KEYS.size()> masks{};
};
// A mask as the window keeps it: "0x" and eight upper-case hex digits.
QString pid_mask_hex(std::uint32_t mask);
// Every PID the masks mark as supported.
std::set<int> supported_pids(const PidsBlock& block);

TurboBlock parse_turbo(const nlohmann::ordered_json& block);
ShiftBlock parse_shift(const nlohmann::ordered_json& block);
OxygenBlock parse_oxygen(const nlohmann::ordered_json& block);
// Also checks that the records the page cache will keep fit a setup file.
ScreenBlock parse_screen(const nlohmann::ordered_json& block);
FlexBlock parse_flex(const nlohmann::ordered_json& block);
BoostBlock parse_boost(const nlohmann::ordered_json& block);
DeviceBlock parse_device(const nlohmann::ordered_json& block);
PidsBlock parse_pids(const nlohmann::ordered_json& block);

// One received line: a "Read" message to show, a line to leave alone (not
// an object, another type), or a line refused before or while parsing, with
// the console line that says why.
struct ReceivedLine {
    enum Kind { Read, Ignored, Refused } kind = Ignored;
    nlohmann::ordered_json message; // Read only
    QString console_line;           // Refused only
};
ReceivedLine parse_received_line(const QString& text);

// A description of a failure quoted from the parser, cut to a console line.
QString shortened_description(QString text);
