/*
 * Starts the running test program again through setpriv, limited to the current function and data
 * row, and judges the child by its exit code and its printed totals. An empty result means that
 * the child could not be run as nobody, while a filled one carries the verdict and the console
 * text for the failure message.
 */
#include "unprivileged_run.h"

#include "support/child_process.h"

#include <QCoreApplication>
#include <QStandardPaths>

QString current_test_argument() {
    QString function = QString::fromUtf8(QTest::currentTestFunction());
    // Without a data row the name stands alone; function "saves" with row "locked" gives
    // "saves:locked".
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
    ChildRun child(command, QProcessEnvironment::systemEnvironment());
    if (!child.finished(120000))
        return ChildTestRun{false, "the child run as nobody did not finish"};
    ChildTestRun run{false, child.console().toUtf8()};
    // A Qt test program's exit code counts its failures, so 126 alone could come from a real run;
    // the totals line tells the two apart.
    const bool exited = child.ended_by() == 0;
    // setpriv couldn't execute the test program as nobody (126, 127).
    if (exited && (child.exit_code() == 126 || child.exit_code() == 127) &&
        !run.output.contains("Totals:"))
        return std::nullopt;
    // initTestCase, the function, cleanupTestCase.
    run.passed =
        exited && child.exit_code() == 0 && run.output.contains("Totals: 3 passed, 0 failed");
    // A skipped function also exits with 0 but leaves only two passes, so it comes back as not
    // passed.
    return run;
}
