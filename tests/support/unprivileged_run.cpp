/*
 * Starts the test executable again through setpriv as nobody, limited to the test function and row
 * now running, and judges it by its exit code and printed totals. The caller gets one of three
 * results: nothing if the child could not be run as nobody, a failed run with its output, or a
 * passed one.
 */
#include "unprivileged_run.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>

QString current_test_argument() {
    QString function = QString::fromUtf8(QTest::currentTestFunction());
    if (const char* tag = QTest::currentDataTag(); tag && *tag)
        function += QLatin1Char(':') + QString::fromUtf8(tag);
    return function;
}

QStringList as_nobody(const QString& setpriv) {
    return {setpriv, QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
            QStringLiteral("--clear-groups"), QStringLiteral("--")};
}

std::optional<ChildTestRun> run_current_test_as_nobody() {
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (setpriv.isEmpty())
        return std::nullopt;
    const QStringList command =
        as_nobody(setpriv) +
        QStringList{QCoreApplication::applicationFilePath(), current_test_argument()};
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(command.first(), command.mid(1));
    if (!child.waitForFinished(120000)) {
        // kill() only asks for the end; the second wait lets the child finish before the QProcess
        // is destroyed.
        child.kill();
        child.waitForFinished();
        return ChildTestRun{false, "the child run as nobody did not finish"};
    }
    ChildTestRun run{false, child.readAll()};
    // setpriv couldn't execute the test program as nobody (126, 127).
    if (child.exitStatus() == QProcess::NormalExit &&
        (child.exitCode() == 126 || child.exitCode() == 127) && !run.output.contains("Totals:"))
        return std::nullopt;
    // initTestCase, the function, cleanupTestCase.
    run.passed = child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0 &&
                 run.output.contains("Totals: 3 passed, 0 failed");
    // A child that skips the function totals 2 passed, so it does not count as passed.
    return run;
}
