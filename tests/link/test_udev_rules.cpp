// The shipped udev rules against the USB ids the window's detector uses: a
// small evaluator of the rule forms the file may hold (exact matches on
// ACTION, SUBSYSTEM, ENV, ATTR and ATTRS; TAG+=, ENV= and GOTO assignments)
// plays each kind of device through the file. Any other key, operator or
// pattern fails the test, so MODE, GROUP or RUN can't slip in unseen.
#include "app/zorvex_connect.h"
#include "link/gauge_usb_ids.h"
#include "support/window_fixtures.h"

#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QTimer>

namespace {

// One piece of a rule between commas. The key keeps its braces and the value loses its quotes:
// ATTRS{idVendor}=="0483" becomes key ATTRS{idVendor}, op == and value 0483.
struct Term {
    QString key; // "SUBSYSTEM", "ENV{DEVTYPE}", "ATTRS{idVendor}", ...
    QString op;  // "==", "!=", "=", "+="
    QString value;
};

// A LABEL line keeps its term in the list as well, which lets load() see whether the label stands
// alone.
struct Rule {
    int line = 0;
    QList<Term> terms;
    QString label; // set for a LABEL line
};

// A device as udev sees it: its own attributes (ATTR) and those of it and
// its parents (ATTRS).
struct Device {
    QString action = QStringLiteral("add");
    QString subsystem;
    QMap<QString, QString> env;
    QMap<QString, QString> attr;
    QMap<QString, QString> attrs;
};

// What the rules added, kept apart from the device's own env so that a test can count the
// properties the file set.
struct Result {
    QSet<QString> tags;
    QMap<QString, QString> env;
};

// Lower case and zero-padded because apply() compares text exactly: 0x483 gives "0483" and 0xA57A
// gives "a57a".
QString hex4(int id) {
    return QStringLiteral("%1").arg(id, 4, 16, QLatin1Char('0'));
}

// The ids go into attrs alone, since a tty has them from a parent USB device. A rule asking for
// ATTR{idVendor} with == therefore misses it, while ATTRS{idVendor} can match.
Device tty_of(int vid, int pid) {
    Device d;
    d.subsystem = QStringLiteral("tty");
    d.attrs = {{QStringLiteral("idVendor"), hex4(vid)}, {QStringLiteral("idProduct"), hex4(pid)}};
    return d;
}

Device usb_device(int vid, int pid) {
    Device d;
    d.subsystem = QStringLiteral("usb");
    d.env = {{QStringLiteral("DEVTYPE"), QStringLiteral("usb_device")}};
    d.attr = {{QStringLiteral("idVendor"), hex4(vid)}, {QStringLiteral("idProduct"), hex4(pid)}};
    // ATTRS looks at the device itself as well as its parents, so the ids must show in both maps.
    d.attrs = d.attr;
    return d;
}

class RulesFile {
public:
    // Stops at the first line it can't account for and leaves the reason in error(). Rules parsed
    // before that line stay in the list, so check the result before calling apply().
    bool load(const QString& path) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            error_ = QStringLiteral("cannot read %1").arg(path);
            return false;
        }
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        static const QRegularExpression term_re(
            QStringLiteral("^([A-Z_]+(?:\\{[A-Za-z_]+\\})?)(==|!=|\\+=|=)\"([^\"]*)\"$"));
        for (int i = 0; i < lines.size(); ++i) {
            const QString text = lines[i].trimmed();
            if (text.isEmpty() || text.startsWith(QLatin1Char('#')))
                continue;
            if (text.endsWith(QLatin1Char('\\')))
                return fail(i, QStringLiteral("continued lines are not expected"));
            Rule rule;
            rule.line = i + 1;
            // The separator is a comma with a blank. Terms joined by a bare comma stay in one
            // part, which the expression refuses, so they can't be misread as one term.
            for (const QString& part : text.split(QStringLiteral(", "))) {
                const QRegularExpressionMatch m = term_re.match(part.trimmed());
                if (!m.hasMatch())
                    return fail(i, QStringLiteral("unreadable term '%1'").arg(part));
                Term term{m.captured(1), m.captured(2), m.captured(3)};
                if (!known(term))
                    return fail(i, QStringLiteral("unexpected term '%1'").arg(part));
                // udev would expand these characters in a match, but apply() compares by plain
                // equality, so a pattern let through here would give a wrong answer without a
                // word.
                if (term.value.contains(QRegularExpression(QStringLiteral("[*?\\[|]"))))
                    return fail(i, QStringLiteral("patterns are not expected: '%1'").arg(part));
                if (term.key == QLatin1String("LABEL"))
                    rule.label = term.value;
                rule.terms.append(term);
            }
            // apply() skips a labelled rule as a whole, so other terms on that line would be
            // ignored.
            if (!rule.label.isEmpty() && rule.terms.size() != 1)
                return fail(i, QStringLiteral("a LABEL stands alone"));
            rules_.append(rule);
        }
        return true;
    }

    QString error() const { return error_; }
    const QList<Rule>& rules() const { return rules_; }

    // Walks the rules once in file order, collecting tags and properties in a fresh result. Order
    // matters: a later rule's ENV match sees what an earlier rule set.
    Result apply(const Device& d) const {
        Result result;
        for (qsizetype i = 0; i < rules_.size(); ++i) {
            const Rule& rule = rules_[i];
            if (!rule.label.isEmpty())
                continue;
            bool matches = true;
            // The two comparisons must agree: for action "add", ACTION!="remove" gives false on
            // both sides and so holds. Assignments are passed over here and run below, once the
            // whole rule has matched.
            for (const Term& t : rule.terms)
                if (t.op == QLatin1String("==") || t.op == QLatin1String("!="))
                    matches = matches && ((actual(d, result, t.key) == t.value) ==
                                          (t.op == QLatin1String("==")));
            if (!matches)
                continue;
            QString go_to;
            for (const Term& t : rule.terms) {
                if (t.key == QLatin1String("TAG"))
                    result.tags.insert(t.value);
                else if (t.key.startsWith(QLatin1String("ENV{")) && t.op == QLatin1String("="))
                    result.env[inner(t.key)] = t.value;
                else if (t.key == QLatin1String("GOTO"))
                    go_to = t.value;
            }
            if (!go_to.isEmpty()) {
                // Stops one short of the label, because the for loop's own step lands on it: from
                // rule 0 to a label at 4, i ends at 3. The search runs forward; without such a
                // label it uses up the remaining rules.
                while (i + 1 < rules_.size() && rules_[i + 1].label != go_to)
                    ++i;
            }
        }
        return result;
    }

private:
    // Turns ENV{DEVTYPE} into DEVTYPE. The key must have braces, otherwise its last letter would
    // be cut off.
    static QString inner(const QString& key) {
        return key.mid(key.indexOf(QLatin1Char('{')) + 1).chopped(1);
    }

    // Ties each accepted key to the operators apply() can play; TAG with = or ENV with += is
    // refused just like an unlisted key.
    static bool known(const Term& t) {
        const bool match = t.op == QLatin1String("==") || t.op == QLatin1String("!=");
        if (t.key == QLatin1String("ACTION") || t.key == QLatin1String("SUBSYSTEM") ||
            t.key.startsWith(QLatin1String("ATTR{")) || t.key.startsWith(QLatin1String("ATTRS{")))
            return match;
        if (t.key.startsWith(QLatin1String("ENV{")))
            return match || t.op == QLatin1String("=");
        if (t.key == QLatin1String("TAG"))
            return t.op == QLatin1String("+=");
        if (t.key == QLatin1String("GOTO") || t.key == QLatin1String("LABEL"))
            return t.op == QLatin1String("=");
        return false;
    }

    static QString actual(const Device& d, const Result& so_far, const QString& key) {
        if (key == QLatin1String("ACTION"))
            return d.action;
        if (key == QLatin1String("SUBSYSTEM"))
            return d.subsystem;
        // A property set by an earlier rule hides the device's own value of the same name.
        if (key.startsWith(QLatin1String("ENV{")))
            return so_far.env.value(inner(key), d.env.value(inner(key)));
        if (key.startsWith(QLatin1String("ATTRS{")))
            return d.attrs.value(inner(key));
        // Only ATTR{...} is left here, as known() lets no other key carry a match operator.
        return d.attr.value(inner(key));
    }

    bool fail(int index, const QString& why) {
        error_ = QStringLiteral("line %1: %2").arg(index + 1).arg(why);
        return false;
    }

    QList<Rule> rules_;
    QString error_;
};

// ModemManager leaves a device with this property alone; the uaccess tag gives the user at the
// seat access to the device node.
const QString MM_IGNORE = QStringLiteral("ID_MM_DEVICE_IGNORE");
const QString UACCESS = QStringLiteral("uaccess");

} // namespace

// Lets Device travel through the QVariant-based test table. The macro has to stand at global
// scope, hence after the namespace closes.
Q_DECLARE_METATYPE(Device)

class TestUdevRules : public QObject {
    Q_OBJECT

    RulesFile rules;

private slots:
    // QtTest runs this first and skips the other tests if it fails, so they don't run on a
    // half-read file.
    void initTestCase() {
        QVERIFY2(rules.load(QStringLiteral(ZORVEX_UDEV_RULES)), qPrintable(rules.error()));
    }

    // The window looks for exactly the ids the rules are checked against.
    void window_detector_uses_the_gauge_ids() {
        QuietWindow quiet;
        const MainWindow& window = quiet.w;
        QCOMPARE(window.session().detector.vid, GAUGE_USB_VID);
        QCOMPARE(window.session().detector.pids,
                 std::vector<int>(GAUGE_USB_PIDS.begin(), GAUGE_USB_PIDS.end()));
    }

    void each_device_data() {
        QTest::addColumn<Device>("device");
        QTest::addColumn<bool>("uaccess");
        QTest::addColumn<bool>("mm_ignore");
        for (const int pid : GAUGE_USB_PIDS) {
            QTest::addRow("gauge port %s", qPrintable(hex4(pid)))
                << tty_of(GAUGE_USB_VID, pid) << true << true;
            // The USB device itself needs no uaccess, since the port is opened through its tty
            // node.
            QTest::addRow("gauge USB device %s", qPrintable(hex4(pid)))
                << usb_device(GAUGE_USB_VID, pid) << false << true;
        }
        QTest::addRow("DFU boot loader")
            << usb_device(GAUGE_USB_VID, DFU_BOOTLOADER_USB_PID) << true << false;

        // Keeps the ids in attrs but not in attr, as an interface sees them on its parent. A boot
        // loader rule written with ATTRS and no DEVTYPE check would wrongly tag it.
        Device interface = usb_device(GAUGE_USB_VID, DFU_BOOTLOADER_USB_PID);
        interface.env[QStringLiteral("DEVTYPE")] = QStringLiteral("usb_interface");
        interface.attr.clear();
        QTest::addRow("an interface of the boot loader") << interface << false << false;
        QTest::addRow("another product of the vendor")
            << tty_of(GAUGE_USB_VID, 0x5741) << false << false;
        QTest::addRow("the gauge's product under another vendor")
            << tty_of(0x1234, GAUGE_USB_PIDS[0]) << false << false;
        Device plain;
        plain.subsystem = QStringLiteral("tty");
        QTest::addRow("a serial port without USB ids") << plain << false << false;
        Device removed = tty_of(GAUGE_USB_VID, GAUGE_USB_PIDS[0]);
        removed.action = QStringLiteral("remove");
        QTest::addRow("the gauge's port going away") << removed << false << false;
    }
    void each_device() {
        QFETCH(Device, device);
        QFETCH(bool, uaccess);
        QFETCH(bool, mm_ignore);
        const Result result = rules.apply(device);
        QCOMPARE(result.tags.contains(UACCESS), uaccess);
        // A property that was not set reads as a null string and counts as not ignored.
        QCOMPARE(result.env.value(MM_IGNORE) == QLatin1String("1"), mm_ignore);
        // Nothing else is tagged or set.
        QVERIFY(result.tags.size() <= 1);
        QVERIFY(result.env.size() <= 1);
    }

    // Every id written in the file is one of the code's: a product dropped
    // from the detector can't keep its rule.
    void file_names_no_other_ids() {
        QSet<QString> allowed_products{hex4(DFU_BOOTLOADER_USB_PID)};
        for (const int pid : GAUGE_USB_PIDS)
            allowed_products.insert(hex4(pid));
        for (const Rule& rule : rules.rules())
            for (const Term& t : rule.terms) {
                // Matching on the end of the key covers ATTR and ATTRS alike. The text must equal
                // hex4()'s form, so upper-case digits fail too.
                if (t.key.endsWith(QLatin1String("{idVendor}")))
                    QCOMPARE(t.value, hex4(GAUGE_USB_VID));
                if (t.key.endsWith(QLatin1String("{idProduct}")))
                    QVERIFY2(allowed_products.contains(t.value),
                             qPrintable(QStringLiteral("line %1: %2").arg(rule.line).arg(t.value)));
            }
    }

#ifdef ZORVEX_UDEVADM
    // udev's own check of the file, built in where the udevadm found at
    // configure time has it (systemd 253 on); elsewhere the evaluator above
    // is the check.
    void udevadm_verify() {
        QProcess verify;
        // Brings udevadm's error output into the text shown on failure.
        verify.setProcessChannelMode(QProcess::MergedChannels);
        verify.start(QStringLiteral(ZORVEX_UDEVADM),
                     {QStringLiteral("verify"), QStringLiteral(ZORVEX_UDEV_RULES)});
        QVERIFY(verify.waitForFinished(30000));
        // The exit code means nothing after a crash, so the exit status is checked first.
        QVERIFY2(verify.exitStatus() == QProcess::NormalExit && verify.exitCode() == 0,
                 verify.readAll().constData());
    }
#endif
};

// Creates the application object before the tests run, which the one that builds a MainWindow
// relies on.
QTEST_MAIN(TestUdevRules)
#include "test_udev_rules.moc"
