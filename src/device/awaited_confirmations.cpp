/*
 * Keeps the waits in one list, oldest first: a confirmation takes the front entry, overdue or not,
 * while a timeout finds its entry by ticket and only marks it.
 */
#include "device/awaited_confirmations.h"

#include <algorithm>

int AwaitedConfirmations::add(ConfirmedCommand command) {
    std::erase_if(entries_, [](const Entry& e) { return e.overdue; });
    const int ticket = ++next_ticket_;
    // The earlier command of the kind keeps its place: the gauge answers it
    // before anything written after it. Its wait runs on from now.
    const auto same = std::find_if(entries_.begin(), entries_.end(),
                                   [command](const Entry& e) { return e.command == command; });
    // With Save on ticket 1 and PidReset on 2, a second Save moves the front entry to ticket 3.
    // The timeout of ticket 1 then matches nothing and can't cut the renewed wait short.
    if (same != entries_.end())
        same->ticket = ticket;
    else
        entries_.push_back({ticket, command, false});
    return ticket;
}

std::optional<ConfirmedCommand> AwaitedConfirmations::confirm() {
    if (entries_.empty())
        return std::nullopt;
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
