/*
 * Computes the gauge's next Read answer as pure text-to-text functions: one merges a Save into it,
 * the other blanks it after a format. Both parse without exceptions, so malformed input shows up
 * as a value that is no object. Both use ordered_json, which keeps the blocks in the order they
 * were inserted rather than sorted by key.
 */
#include "simulator/saved_state.h"

#include <nlohmann/json.hpp>

QByteArray fold_save_into_read(const QByteArray& read, const QByteArray& save) {
    using nlohmann::ordered_json;
    ordered_json answer =
        ordered_json::parse(read.constData(), read.constData() + read.size(), nullptr, false);
    const ordered_json stored =
        ordered_json::parse(save.constData(), save.constData() + save.size(), nullptr, false);
    if (!answer.is_object() || !stored.is_object())
        return read;
    // Blocks are replaced whole, not merged: a save with {"TurboParameters": {"Alert": 2.0}}
    // leaves no ZeroPowerOn in the answer. "Type" is skipped so that the answer still says "Read",
    // not "Save".
    for (const auto& [key, value] : stored.items()) {
        if (key != "Type")
            answer[key] = value;
    }
    // dump() without an indent writes no line breaks, so the result still fits the one-line
    // protocol.
    return QByteArray::fromStdString(answer.dump());
}

QByteArray erased_read_answer(const QByteArray& read) {
    using nlohmann::ordered_json;
    const ordered_json before =
        ordered_json::parse(read.constData(), read.constData() + read.size(), nullptr, false);
    ordered_json page = ordered_json::object();
    for (const char* slot :
         {"ExternArc", "MainQuadrant", "LeftSuperiorQuadrant", "LeftInferiorQuadrant",
          "RightSuperiorQuadrant", "RightInferiorQuadrant"})
        page[slot] = nullptr;
    ordered_json answer = {
        {"Type", "Read"},
        {"TurboParameters", {{"Alert", 0.0}, {"ZeroPowerOn", 0}}},
        {"ShiftParameters", {{"ShiftLightThrs", 0}, {"BlinkMode", 0}}},
        {"OxygenParameters", {{"HallmeterLeanValue", 0.0}, {"HallmeterRichValue", 0.0}}},
        {"ScreenParameters",
         {{"PageQtd", 1}, {"ScreensPIDs", ordered_json::array({{{"Page", 0}, {"PIDs", page}}})}}},
        {"FlexSensorType", {{"FlexType", 0}}},
        {"BoostSensorType", {{"BoostType", 0}}}};
    // contains() comes first because operator[] on a const object requires the key to exist.
    if (before.is_object() && before.contains("DeviceParameters"))
        answer["DeviceParameters"] = before["DeviceParameters"];
    // Added after the identity so that the masks stay the last block, as in default_read_answer().
    answer["PIDsAvailables"] = {{"PIDs_01_20", 0},
                                {"PIDs_21_40", 0},
                                {"PIDs_41_60", 0},
                                {"PIDs_61_80", 0},
                                {"PIDs_81_A0", 0}};
    return QByteArray::fromStdString(answer.dump());
}
