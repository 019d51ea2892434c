/*
 * Keeps the waits in the order of writing: add() appends, confirm() takes the front, expire() only
 * marks and clear() empties the list.
 */
#include "device/awaited_confirmations.h"

#include <algorithm>

int AwaitedConfirmations::add(ConfirmedCommand command) {
    // With Save as ticket 1 and Format as 2, another Save drops 1 and queues 3 behind Format; a
    // later expire(1) then finds nothing.
    std::erase_if(entries_,
                  [command](const Entry& e) { return e.overdue || e.command == command; });
    const int ticket = ++next_ticket_;
    entries_.push_back({ticket, command, false});
    return ticket;
}

std::optional<ConfirmedCommand> AwaitedConfirmations::confirm() {
    if (entries_.empty())
        return std::nullopt;
    // The front is taken even when overdue.
    const ConfirmedCommand command = entries_.front().command;
    entries_.erase(entries_.begin());
    return command;
}

std::optional<ConfirmedCommand> AwaitedConfirmations::expire(int ticket) {
    for (Entry& e : entries_) {
        if (e.ticket != ticket || e.overdue)
            continue;
        e.overdue = true;
        return e.command;
    }
    return std::nullopt;
}

std::vector<ConfirmedCommand> AwaitedConfirmations::clear() {
    std::vector<ConfirmedCommand> in_time;
    for (const Entry& e : entries_)
        if (!e.overdue)
            in_time.push_back(e.command);
    entries_.clear();
    return in_time;
}
