// SIGTERM, SIGINT and SIGHUP as events of the event loop. Each case runs in a
// child process (this test program again, for the one test function and
// row), which the test signals from outside and watches end.
#include "common/termination_signals.h"
#include "support/unprivileged_run.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <cstdio>

namespace {

constexpr const char* CHILD_VARIABLE = "ZORVEX_TERMINATION_CHILD";

bool in_child() {
    return qEnvironmentVariableIsSet(CHILD_VARIABLE);
}

void say(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

// This test function and row in a child process.
class Child {
public:
    Child() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(CHILD_VARIABLE), QStringLiteral("1"));
        process_.setProcessEnvironment(env);
        process_.start(QCoreApplication::applicationFilePath(), {current_test_argument()});
    }
    ~Child() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished();
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // Waits for the child's line `line`; false when it ended or the time ran out.
    bool wait_for(const QByteArray& line) {
        const QDeadlineTimer deadline(30000);
        while (!output_.contains(line + '\n')) {
            if (deadline.hasExpired() || process_.state() == QProcess::NotRunning)
                return false;
            process_.waitForReadyRead(100);
            output_ += process_.readAllStandardOutput();
        }
        return true;
    }
    void send(int number) { ::kill(static_cast<pid_t>(process_.processId()), number); }
    // Waits until the child has taken signal `number` (it is pending no
    // more): a second one of the same number sent before then would merge
    // with it. False when the time ran out.
    bool wait_taken(int number) const {
        const QString status =
            QStringLiteral("/proc/%1/status").arg(static_cast<qint64>(process_.processId()));
        const quint64 bit = quint64(1) << (number - 1);
        const QDeadlineTimer deadline(30000);
        while (!deadline.hasExpired()) {
            QFile file(status);
            if (!file.open(QIODevice::ReadOnly))
                return true; // ended
            quint64 pending = 0;
            for (const QByteArray& line : file.readAll().split('\n'))
                if (line.startsWith("SigPnd:") || line.startsWith("ShdPnd:"))
                    pending |= line.mid(7).trimmed().toULongLong(nullptr, 16);
            if (!(pending & bit))
                return true;
            QThread::msleep(5);
        }
        return false;
    }
    bool finished() {
        const bool done = process_.waitForFinished(30000);
        output_ += process_.readAllStandardOutput();
        return done;
    }
    // The signal that ended the child, or 0 after a normal exit.
    int ended_by() const {
        return process_.exitStatus() == QProcess::CrashExit ? process_.exitCode() : 0;
    }
    int exit_code() const { return process_.exitCode(); }
    const QByteArray& output() const { return output_; }

private:
    QProcess process_;
    QByteArray output_;
};

// The child's side: the handler reports the signal it got and ends the event
// loop, and main() ends with exit_status.
[[noreturn]] void run_child_loop() {
    const TerminationSignals catcher([](int number) {
        std::printf("delivered %d\n", number);
        std::fflush(stdout);
        QCoreApplication::exit();
    });
    say("ready");
    QTimer::singleShot(60000, [] { QCoreApplication::exit(); });
    QCoreApplication::exec();
    std::_Exit(exit_status(7));
}

} // namespace

class TestTerminationSignals : public QObject {
    Q_OBJECT

private slots:
    void signal_delivered_in_the_event_loop_then_ends_the_process_data() {
        QTest::addColumn<int>("number");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }
    void signal_delivered_in_the_event_loop_then_ends_the_process() {
        QFETCH(int, number);
        if (in_child())
            run_child_loop();
        Child child;
        QVERIFY2(child.wait_for("ready"), child.output().constData());
        child.send(number);
        QVERIFY(child.finished());
        QVERIFY2(child.output().contains("delivered " + QByteArray::number(number) + '\n'),
                 child.output().constData());
        QCOMPARE(child.ended_by(), number);
    }

    // While the thread is busy between events, the first signal waits for the
    // loop; a second one of any of the three ends the process at once.
    void second_signal_ends_at_once_data() {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("second");
        QTest::newRow("SIGTERM, SIGTERM") << int(SIGTERM) << int(SIGTERM);
        QTest::newRow("SIGTERM, SIGINT") << int(SIGTERM) << int(SIGINT);
        QTest::newRow("SIGHUP, SIGTERM") << int(SIGHUP) << int(SIGTERM);
    }
    void second_signal_ends_at_once() {
        QFETCH(int, first);
        QFETCH(int, second);
        if (in_child()) {
            const TerminationSignals catcher([](int) { say("delivered"); });
            say("busy");
            // Longer than the parent waits: only the second signal ends this.
            QThread::sleep(120);
            std::_Exit(3);
        }
        Child child;
        QVERIFY2(child.wait_for("busy"), child.output().constData());
        child.send(first);
        QVERIFY(child.wait_taken(first));
        child.send(second);
        QVERIFY(child.finished());
        QCOMPARE(child.ended_by(), second);
        QVERIFY(!child.output().contains("delivered"));
    }

    // A signal ignored when the program started (nohup) stays ignored.
    void ignored_at_start_stays_ignored() {
        if (in_child()) {
            // As nohup leaves it; Qt Test's own handlers replaced that.
            std::signal(SIGHUP, SIG_IGN);
            run_child_loop();
        }
        Child child;
        QVERIFY2(child.wait_for("ready"), child.output().constData());
        child.send(SIGHUP);
        child.send(SIGTERM);
        QVERIFY(child.finished());
        QCOMPARE(child.ended_by(), int(SIGTERM));
        QVERIFY2(child.output().contains("delivered " + QByteArray::number(SIGTERM) + '\n'),
                 child.output().constData());
    }

    void no_signal_keeps_the_status() {
        if (in_child()) {
            {
                const TerminationSignals catcher([](int) {});
            }
            std::_Exit(exit_status(7));
        }
        Child child;
        QVERIFY(child.finished());
        QCOMPARE(child.ended_by(), 0);
        QCOMPARE(child.exit_code(), 7);
    }
};

QTEST_GUILESS_MAIN(TestTerminationSignals)
#include "test_termination_signals.moc"
