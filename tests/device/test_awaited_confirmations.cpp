// The commands that await the gauge's confirmation, as a value and without a
// window or a clock: a script of writes, confirmations, time-outs and link
// losses against what each of them answers. The timers that call `expire`
// and what the window tells are the session's (tests/session).
#include "device/awaited_confirmations.h"

#include "support/confirmed_command.h"

#include <QtTest>

#include <limits>
#include <optional>
#include <vector>

namespace {

QString name_of(const std::optional<ConfirmedCommand>& command) {
    return command ? name_of(*command) : QStringLiteral("none");
}

std::optional<ConfirmedCommand> command_named(const QString& name) {
    for (const ConfirmedCommand command :
         {ConfirmedCommand::Save, ConfirmedCommand::PidReset, ConfirmedCommand::Format})
        if (name_of(command) == name)
            return command;
    return std::nullopt;
}

// Plays `steps` on a fresh value and writes down what each answers:
//   "add Save"   the command is written (answers nothing; its ticket is
//                kept as the next number, from 1)
//   "confirm"    a confirmation arrives: the command it confirms, or "none"
//   "expire N"   the time of the N-th add's ticket is up ("expire never": a
//                ticket never handed out): the command, or "none"
//   "clear"      the link is gone: the commands still in time, as "A, B"
// A step the script can't read fails the row with its text.
QStringList play(const QStringList& steps) {
    AwaitedConfirmations awaited;
    std::vector<int> tickets;
    QStringList answers;
    for (const QString& step : steps) {
        const QStringList words = step.split(u' ');
        const QString verb = words.value(0);
        if (verb == QLatin1String("add") && words.size() == 2 && command_named(words[1])) {
            tickets.push_back(awaited.add(*command_named(words[1])));
        } else if (verb == QLatin1String("confirm") && words.size() == 1) {
            answers << step + QStringLiteral(": ") + name_of(awaited.confirm());
        } else if (verb == QLatin1String("expire") && words.size() == 2) {
            bool number = false;
            const int n = words[1].toInt(&number);
            int ticket = std::numeric_limits<int>::min();
            if (number && n >= 1 && n <= static_cast<int>(tickets.size()))
                ticket = tickets[n - 1];
            else if (words[1] != QLatin1String("never"))
                return {QStringLiteral("unreadable step: ") + step};
            answers << step + QStringLiteral(": ") + name_of(awaited.expire(ticket));
        } else if (verb == QLatin1String("clear") && words.size() == 1) {
            QStringList names;
            for (const ConfirmedCommand command : awaited.clear())
                names << name_of(command);
            answers << step + QStringLiteral(": ") + names.join(QStringLiteral(", "));
        } else {
            return {QStringLiteral("unreadable step: ") + step};
        }
    }
    return answers;
}

} // namespace

class TestAwaitedConfirmations : public QObject {
    Q_OBJECT

private slots:
    void answers_data();
    void answers();
    void tickets_are_distinct();
};

void TestAwaitedConfirmations::answers_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("answers"); // of the steps that answer, in order
    const auto row = [](const char* name, QStringList steps, QStringList answers) {
        QTest::newRow(name) << steps << answers;
    };

    // Matching order: the gauge answers in the order it was asked.
    row("nothing awaited", {"confirm", "clear"}, {"confirm: none", "clear: "});
    row("one command", {"add Save", "confirm", "confirm"}, {"confirm: Save", "confirm: none"});
    row("oldest first",
        {"add Save", "add PidReset", "add Format", "confirm", "confirm", "confirm", "confirm"},
        {"confirm: Save", "confirm: PidReset", "confirm: Format", "confirm: none"});
    row("written after a confirmation", {"add Format", "confirm", "add Save", "confirm"},
        {"confirm: Format", "confirm: Save"});

    // Expiry by ticket: each ticket names its own command, once.
    row("a ticket names its command, not the oldest",
        {"add Save", "add Format", "expire 2", "expire 1"}, {"expire 2: Format", "expire 1: Save"});
    row("a ticket expires once", {"add Save", "expire 1", "expire 1"},
        {"expire 1: Save", "expire 1: none"});
    row("overdue, still awaited: a late confirmation is its own",
        {"add Save", "expire 1", "confirm", "confirm"},
        {"expire 1: Save", "confirm: Save", "confirm: none"});
    row("overdue, its place kept", {"add Save", "add PidReset", "expire 1", "confirm", "confirm"},
        {"expire 1: Save", "confirm: Save", "confirm: PidReset"});
    row("a confirmed command's ticket expires nothing", {"add Save", "confirm", "expire 1"},
        {"confirm: Save", "expire 1: none"});
    row("a ticket never handed out expires nothing", {"add Save", "expire never", "confirm"},
        {"expire never: none", "confirm: Save"});
    row("the next command gives up the overdue ones",
        {"add Save", "expire 1", "add PidReset", "confirm", "confirm", "expire 1"},
        {"expire 1: Save", "confirm: PidReset", "confirm: none", "expire 1: none"});
    row("only the overdue ones are given up",
        {"add Save", "add Format", "expire 1", "add PidReset", "confirm", "confirm", "confirm"},
        {"expire 1: Save", "confirm: Format", "confirm: PidReset", "confirm: none"});

    // Clear: the link is gone with every wait.
    row("clear tells the commands in time, oldest first",
        {"add Save", "add PidReset", "add Format", "expire 2", "clear"},
        {"expire 2: PidReset", "clear: Save, Format"});
    row("nothing awaited after a clear",
        {"add Save", "add Format", "clear", "confirm", "expire 1", "expire 2", "clear"},
        {"clear: Save, Format", "confirm: none", "expire 1: none", "expire 2: none", "clear: "});
    row("only overdue ones: clear tells nothing", {"add Format", "expire 1", "clear", "confirm"},
        {"expire 1: Format", "clear: ", "confirm: none"});
    row("written after a clear", {"add Save", "clear", "add Save", "expire 1", "confirm"},
        {"clear: Save", "expire 1: none", "confirm: Save"});

    // Duplicates: a command of a kind still awaited is the same wait, on the
    // new ticket; one confirmation tells both, and it keeps the place of the
    // first, which the gauge answers first.
    row("two Saves, one wait", {"add Save", "add Save", "confirm", "confirm"},
        {"confirm: Save", "confirm: none"});
    row("the wait runs on the new ticket", {"add Save", "add Save", "expire 1", "expire 2"},
        {"expire 1: none", "expire 2: Save"});
    row("a repeat keeps the place of the first",
        {"add Save", "add Format", "add Save", "confirm", "confirm", "confirm"},
        {"confirm: Save", "confirm: Format", "confirm: none"});
    row("a repeated PID reset around a Save",
        {"add PidReset", "add Save", "add PidReset", "confirm", "confirm"},
        {"confirm: PidReset", "confirm: Save"});
    row("a repeat of an overdue command is a new wait",
        {"add Save", "add Format", "expire 1", "add Save", "confirm", "confirm"},
        {"expire 1: Save", "confirm: Format", "confirm: Save"});
    row("a repeat is told once by clear", {"add Save", "add PidReset", "add Save", "clear"},
        {"clear: Save, PidReset"});
}

void TestAwaitedConfirmations::answers() {
    QFETCH(QStringList, steps);
    QFETCH(QStringList, answers);
    QCOMPARE(play(steps), answers);
}

// A ticket is never handed out twice, so that a time-out can't end a later
// wait: not for a repeat, nor after a confirmation or a clear.
void TestAwaitedConfirmations::tickets_are_distinct() {
    AwaitedConfirmations awaited;
    QList<int> tickets;
    for (int round = 0; round < 3; ++round) {
        tickets << awaited.add(ConfirmedCommand::Save) << awaited.add(ConfirmedCommand::Save)
                << awaited.add(ConfirmedCommand::Format);
        awaited.confirm();
        tickets << awaited.add(ConfirmedCommand::PidReset);
        awaited.clear();
    }
    for (int k = 0; k < tickets.size(); ++k)
        QVERIFY2(tickets.indexOf(tickets[k]) == k, qPrintable(QString::number(tickets[k])));
}

QTEST_APPLESS_MAIN(TestAwaitedConfirmations)
#include "test_awaited_confirmations.moc"
