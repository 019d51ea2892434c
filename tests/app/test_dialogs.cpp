// The busy dialog and the progress dialog: their make-up, the remaining-time
// text on a substituted clock, and the success report.
#include "app/spinner_dialog.h"
#include "app/xmodem_progress_dialog.h"
#include "support/dialog_answerer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QProgressBar>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace {

// A clock the test moves by hand.
struct FakeClock {
    // The non-zero start lets remaining_time() tell a start time taken from this clock from one
    // left at zero.
    double now = 1000.0;
    // The returned function keeps this object's address, so a later change of `now` reaches the
    // dialog at once. The FakeClock has to outlive the dialog's use of it, which is why the tests
    // declare it first.
    XmodemProgressDialog::Clock clock() {
        return [this] { return now; };
    }
};

// The label text without an estimate. An estimate is added after it on a second line, so the tests
// build their expected text from this string.
const QString SENDING = QStringLiteral("Enviando imagem...");

} // namespace

// QtTest runs the private slots one by one. The slots share no state: each builds its own dialog
// and reads the dialog's label, progress and start_time members directly.
class TestDialogs : public QObject {
    Q_OBJECT

private slots:
    void spinner_make_up();
    void spinner_text();
    void progress_make_up();
    // Paired with remaining_time() through the _data suffix; the test runs once for each row added
    // here.
    void remaining_time_data();
    void remaining_time();
    void progress_before_start_timer();
    void progress_zero_after_start_leaves_text();
    void start_timer_resets_text();
    void default_clock_is_monotonic();
    void finish_success_with_parent();
    void finish_success_without_parent();
};

void TestDialogs::spinner_make_up() {
    SpinnerDialog dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Processando"));
    QVERIFY(dialog.isModal());
    // Equal minimum and maximum sizes are what makes the dialog impossible to resize.
    QCOMPARE(dialog.minimumSize(), QSize(260, 120));
    QCOMPARE(dialog.maximumSize(), QSize(260, 120));
    // CustomizeWindowHint turns off the default title bar hints, so the title is kept and the
    // close button goes.
    QCOMPARE(dialog.windowFlags(),
             Qt::WindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint));
    QVERIFY(!(dialog.windowFlags() & Qt::WindowCloseButtonHint));
    QCOMPARE(dialog.label->text(), QStringLiteral("Aguarde..."));
    QCOMPARE(dialog.label->alignment(), Qt::AlignCenter);
    // A QProgressBar whose minimum and maximum are both 0 shows a moving busy bar instead of a
    // percentage.
    QCOMPARE(dialog.progress->minimum(), 0);
    QCOMPARE(dialog.progress->maximum(), 0);
    QVERIFY(!dialog.progress->isTextVisible());
    QVERIFY(dialog.layout());
    QCOMPARE(dialog.layout()->itemAt(0)->widget(), dialog.label);
    QCOMPARE(dialog.layout()->itemAt(1)->widget(), dialog.progress);
    QVERIFY(dialog.findChildren<QAbstractButton*>().isEmpty());
}

void TestDialogs::spinner_text() {
    QWidget parent;
    SpinnerDialog dialog(&parent, QStringLiteral("Formatando memória..."));
    QCOMPARE(dialog.parentWidget(), &parent);
    QCOMPARE(dialog.label->text(), QStringLiteral("Formatando memória..."));
    // Escape closes it as any dialog.
    dialog.show();
    // Makes sure the dialog is really on screen first, so that the last check shows Escape closing
    // it.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QVERIFY(!dialog.isVisible());
}

void TestDialogs::progress_make_up() {
    XmodemProgressDialog dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Enviando imagem"));
    QVERIFY(dialog.isModal());
    QCOMPARE(dialog.minimumSize(), QSize(300, 120));
    QCOMPARE(dialog.maximumSize(), QSize(300, 120));
    QVERIFY(!(dialog.windowFlags() & Qt::CustomizeWindowHint));
    // The mask strips the hint bits and leaves the window type, so the check doesn't depend on the
    // default hints this dialog keeps.
    QCOMPARE(dialog.windowFlags() & Qt::WindowType_Mask, Qt::Dialog);
    QCOMPARE(dialog.label->text(), SENDING);
    QCOMPARE(dialog.label->alignment(), Qt::AlignCenter);
    QCOMPARE(dialog.progress->minimum(), 0);
    QCOMPARE(dialog.progress->maximum(), 100);
    QCOMPARE(dialog.progress->value(), 0);
    QVERIFY(dialog.progress->isTextVisible());
    QVERIFY(!dialog.start_time.has_value());
    QCOMPARE(dialog.layout()->itemAt(0)->widget(), dialog.label);
    QCOMPARE(dialog.layout()->itemAt(1)->widget(), dialog.progress);
}

// The expected text follows elapsed * (100 - percent) / percent, cut to whole seconds: 30 s at 20
// % gives 30 * 80 / 20 = 120 s, shown as 02:00.
void TestDialogs::remaining_time_data() {
    QTest::addColumn<double>("elapsed");
    QTest::addColumn<int>("percent");
    QTest::addColumn<int>("bar");
    QTest::addColumn<QString>("remaining"); // empty: text unchanged
    QTest::newRow("30 s at 20 %") << 30.0 << 20 << 20 << "02:00";
    QTest::newRow("at 100 %") << 30.0 << 100 << 100 << "00:00";
    // A percentage outside 0 to 100 is first brought to the nearest bound: 150 counts as 100, and
    // -5 as 0, which gives no estimate.
    QTest::newRow("above 100") << 30.0 << 150 << 100 << "00:00";
    QTest::newRow("negative") << 30.0 << -5 << 0 << "";
    QTest::newRow("zero") << 30.0 << 0 << 0 << "";
    QTest::newRow("truncated seconds") << 10.0 << 3 << 3 << "05:23"; // 323.33 s
    // 60 * 99 / 1 = 5940 s still fits two minute digits. The next rows show that minutes grow
    // wider and don't turn into hours: 1000 * 99 = 99000 s is 1650 minutes.
    QTest::newRow("5940 s") << 60.0 << 1 << 1 << "99:00";
    QTest::newRow("6000 s, three minute digits") << 6000.0 << 50 << 50 << "100:00";
    QTest::newRow("over 1000 minutes") << 1000.0 << 1 << 1 << "1650:00";
    QTest::newRow("no time yet") << 0.0 << 50 << 50 << "00:00";
}

void TestDialogs::remaining_time() {
    QFETCH(double, elapsed);
    QFETCH(int, percent);
    QFETCH(int, bar);
    QFETCH(QString, remaining);
    FakeClock clock;
    XmodemProgressDialog dialog;
    dialog.set_clock(clock.clock());
    dialog.start_timer();
    // start_timer() has to read the substituted clock, so set_clock() comes before it.
    QCOMPARE(*dialog.start_time, 1000.0);
    clock.now += elapsed;
    dialog.update_progress(percent);
    QCOMPARE(dialog.progress->value(), bar);
    QCOMPARE(dialog.label->text(),
             remaining.isEmpty() ? SENDING
                                 : SENDING + QStringLiteral("\nTempo restante: ") + remaining);
}

void TestDialogs::progress_before_start_timer() {
    FakeClock clock;
    XmodemProgressDialog dialog;
    dialog.set_clock(clock.clock());
    // Time passes and the percentage is above zero, yet without a start time there is nothing to
    // measure from, so just the bar moves.
    clock.now += 30;
    dialog.update_progress(40);
    QCOMPARE(dialog.progress->value(), 40);
    QCOMPARE(dialog.label->text(), SENDING);
    QVERIFY(!dialog.start_time.has_value());
}

void TestDialogs::progress_zero_after_start_leaves_text() {
    FakeClock clock;
    XmodemProgressDialog dialog;
    dialog.set_clock(clock.clock());
    dialog.start_timer();
    clock.now += 30;
    dialog.update_progress(20);
    // The 20 % estimate is on show here. Zero percent would mean a division by zero, so the old
    // text stays while the bar goes back.
    const QString shown = dialog.label->text();
    dialog.update_progress(0);
    QCOMPARE(dialog.progress->value(), 0);
    QCOMPARE(dialog.label->text(), shown);
}

void TestDialogs::start_timer_resets_text() {
    FakeClock clock;
    XmodemProgressDialog dialog;
    dialog.set_clock(clock.clock());
    dialog.label->setText(QStringLiteral("Baixando firmware..."));
    dialog.start_timer();
    QCOMPARE(dialog.label->text(), SENDING);
    // A later start measures from its own moment.
    clock.now += 100;
    // The clock reads 1100 here and 1130 at the update, so 30 s count and the estimate is 120 s.
    // Measured from the first start it would be 130 * 80 / 20 = 520 s, or 08:40.
    dialog.start_timer();
    clock.now += 30;
    dialog.update_progress(20);
    QCOMPARE(dialog.label->text(), SENDING + QStringLiteral("\nTempo restante: 02:00"));
}

// No clock is substituted here. Two readings around start_timer() bracket the stored value, which
// shows that the default clock is monotonic_seconds().
void TestDialogs::default_clock_is_monotonic() {
    XmodemProgressDialog dialog;
    const double before = XmodemProgressDialog::monotonic_seconds();
    dialog.start_timer();
    const double after = XmodemProgressDialog::monotonic_seconds();
    QVERIFY(dialog.start_time.has_value());
    QVERIFY(*dialog.start_time >= before && *dialog.start_time <= after);
    // At 100 % the estimate is zero whatever time has passed, so the real clock can't make this
    // check unsteady.
    dialog.update_progress(100);
    QCOMPARE(dialog.label->text(), SENDING + QStringLiteral("\nTempo restante: 00:00"));
}

void TestDialogs::finish_success_with_parent() {
    QWidget window;
    // Owned by `window` through the Qt parent link, so the test doesn't delete it.
    auto* dialog = new XmodemProgressDialog(&window);
    dialog->show();
    // These start values differ from the expected ones, so the checks at the end fail if the
    // inspector never ran.
    QWidget* box_parent = nullptr;
    bool visible_at_box = true;
    QString label_at_box;
    int bar_at_box = 0;
    DialogAnswerer watcher;
    // Runs while the box is open, inside finish_success(), and so records the dialog's state at
    // that moment. A QCOMPARE that fails in here leaves just the lambda.
    watcher.set_inspector([&](QMessageBox* box) {
        QCOMPARE(box->windowTitle(), QStringLiteral("Sucesso"));
        QCOMPARE(box->text(),
                 QStringLiteral("Imagem enviada com sucesso.\nClique em OK para continuar."));
        QCOMPARE(box->icon(), QMessageBox::Information);
        QCOMPARE(box->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
        box_parent = box->parentWidget();
        visible_at_box = dialog->isVisible();
        label_at_box = dialog->label->text();
        bar_at_box = dialog->progress->value();
    });
    dialog->finish_success();
    QCOMPARE(watcher.count(), 1);
    QCOMPARE(box_parent, &window);
    QVERIFY(!visible_at_box);
    QCOMPARE(label_at_box, QStringLiteral("Finalizando..."));
    QCOMPARE(bar_at_box, 100);
}

void TestDialogs::finish_success_without_parent() {
    XmodemProgressDialog dialog;
    dialog.show();
    QWidget* box_parent = nullptr;
    DialogAnswerer watcher;
    watcher.set_inspector([&](QMessageBox* box) { box_parent = box->parentWidget(); });
    dialog.finish_success();
    QCOMPARE(watcher.count(), 1);
    // With no parent window to use, the box takes the dialog itself as its parent, although the
    // dialog is hidden by the end.
    QCOMPARE(box_parent, &dialog);
    QVERIFY(!dialog.isVisible());
}

QTEST_MAIN(TestDialogs)
#include "test_dialogs.moc"
