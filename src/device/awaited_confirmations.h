// The commands written to the gauge whose confirmation is still awaited. The
// gauge confirms a parameter Save, a PID reset and a memory format alike, with
// a "Read" message that carries "SaveConfirmationMessage", and answers in the
// order it was asked: each confirmation is taken for the oldest command still
// awaited. A command whose time is up stays awaited, overdue, so that a late
// confirmation is still told as its own, until the next command is written.
#pragma once

#include <optional>
#include <vector>

enum class ConfirmedCommand { Save, PidReset, Format };

class AwaitedConfirmations {
public:
    // `command` has been written; returns the ticket of its wait. An earlier
    // command of the same kind still awaited is the same wait (one
    // confirmation tells both), kept in its place and running on the new
    // ticket; overdue ones are given up: from now on a confirmation belongs
    // to what has been written since.
    int add(ConfirmedCommand command);
    // A confirmation has arrived: the command it confirms, or nothing when no
    // command awaits one.
    std::optional<ConfirmedCommand> confirm();
    // The time of `ticket` is up: its command, when it is still awaited and
    // was in time until now. It stays awaited, overdue.
    std::optional<ConfirmedCommand> expire(int ticket);
    // The link is gone and with it every wait: the commands that were still
    // in time, oldest first.
    std::vector<ConfirmedCommand> clear();

private:
    struct Entry {
        int ticket;
        ConfirmedCommand command;
        bool overdue;
    };
    std::vector<Entry> entries_;
    int next_ticket_ = 0;
};
