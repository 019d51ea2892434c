// Root ignores folder permissions, so a test about a folder the user can't
// write runs its own test function (and data row) again in a child process
// as the unprivileged user nobody:
//
//   if (geteuid() == 0) { RERUN_AS_NOBODY(); return; }
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtTest>

#include <optional>

struct ChildTestRun {
    bool passed = false;
    QByteArray output;
};

// The running test function and data row as a test program's argument
// ("function:row"), to run just that row in a child process.
QString current_test_argument();

// setpriv's arguments (`setpriv` its path) that run the command after them as
// nobody, without root's groups.
QStringList as_nobody(const QString& setpriv);

// Nothing when the child can't be started as nobody (no setpriv, or the test
// program out of nobody's reach).
std::optional<ChildTestRun> run_current_test_as_nobody();

#define RERUN_AS_NOBODY()                                                                          \
    do {                                                                                           \
        const std::optional<ChildTestRun> run_ = run_current_test_as_nobody();                     \
        if (!run_)                                                                                 \
            QSKIP("the test can't be run again as the user nobody here");                          \
        QVERIFY2(run_->passed, run_->output.constData());                                          \
    } while (false)
