/*
 * Merges two JSON objects at their top level only, so a block of the Save replaces the old block
 * whole, including keys the Save leaves out.
 */
#include "simulator/saved_state.h"

#include <nlohmann/json.hpp>

QByteArray fold_save_into_read(const QByteArray& read, const QByteArray& save) {
    using nlohmann::ordered_json;
    // ordered_json keeps the blocks in their order; a failed parse gives a non-object instead of
    // throwing.
    ordered_json answer =
        ordered_json::parse(read.constData(), read.constData() + read.size(), nullptr, false);
    const ordered_json stored =
        ordered_json::parse(save.constData(), save.constData() + save.size(), nullptr, false);
    if (!answer.is_object() || !stored.is_object())
        return read;
    for (const auto& [key, value] : stored.items()) {
        if (key != "Type")
            answer[key] = value;
    }
    return QByteArray::fromStdString(answer.dump());
}
