// The fine timer slack of a block transfer: set for the scope, put back
// afterwards, also when the scope is left by a failure.
#include "transfer/timer_slack.h"

#include <QtTest>

#include <stdexcept>
#include <sys/prctl.h>

namespace {
long slack_ns() {
    return prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
}
} // namespace

class TestTimerSlack : public QObject {
    Q_OBJECT

private slots:
    void is_fine_for_the_scope_and_restored_after();
};

void TestTimerSlack::is_fine_for_the_scope_and_restored_after() {
    const long original = slack_ns();
    QVERIFY(prctl(PR_SET_TIMERSLACK, 123456UL, 0, 0, 0) == 0);
    {
        const FineTimerSlack fine;
        QCOMPARE(slack_ns(), 1000L);
    }
    QCOMPARE(slack_ns(), 123456L);
    try {
        const FineTimerSlack fine;
        throw std::runtime_error("transfer failed");
    } catch (const std::runtime_error&) {
    }
    QCOMPARE(slack_ns(), 123456L);
    prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(original), 0, 0, 0);
}

QTEST_GUILESS_MAIN(TestTimerSlack)
#include "test_timer_slack.moc"
