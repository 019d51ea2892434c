// The Windows serial port (link/serial_port_win.cpp) under Wine against the
// gauge simulator: the simulator plays the gauge on a pseudo-terminal here,
// Wine's COM3 is linked to it, and the cross-built serial_probe.exe drives the
// Win32 port through its operations (tests/windows/serial_probe.cpp).
#include "simulator/fake_ports.h"
#include "simulator/gauge_simulator.h"
#include "simulator/xmodem_receiver.h"
#include "wine/wine_run.h"

#include <QtTest>

#include <memory>

namespace {

const QByteArray READ_REQUEST = "{\"Type\": \"Read\"}\n";

// A Save as the window writes it: every block, a page, a decimal and a
// text that is not ASCII.
const QByteArray SAVE_LINE =
    "{\"Type\": \"Save\", \"TurboParameters\": {\"Alert\": 1.75, \"ZeroPowerOn\": 0}, "
    "\"ShiftParameters\": {\"ShiftLightThrs\": 7000, \"BlinkMode\": 1}, "
    "\"OxygenParameters\": {\"HallmeterLeanValue\": 0.25, \"HallmeterRichValue\": 0.95}, "
    "\"ScreenParameters\": {\"PageQtd\": 1, \"ScreensPIDs\": [{\"Page\": 0, \"PIDs\": "
    "{\"ExternArc\": 12, \"MainQuadrant\": 11, \"LeftSuperiorQuadrant\": 5, "
    "\"LeftInferiorQuadrant\": 13, \"RightSuperiorQuadrant\": 15, "
    "\"RightInferiorQuadrant\": 4}}]}, \"Note\": \"press\\u00e3o\"}\n";

const QByteArray SAVED_ANSWER = "{\"Type\": \"Read\", \"SaveConfirmationMessage\": \"OK\"}\n";

struct Bytes {
    QByteArray bytes;
    qint64 ms = -1;
};

// "bytes HEX MS" from the probe.
std::optional<Bytes> read_bytes(const std::optional<QString>& reply) {
    if (!reply)
        return std::nullopt;
    const QStringList words = reply->split(u' ');
    if (words.value(0) != QLatin1String("bytes"))
        return std::nullopt;
    // An empty read leaves the hex out: "bytes  100" splits into three.
    return Bytes{QByteArray::fromHex(words.value(1).toLatin1()), words.value(2).toLongLong()};
}

QByteArray hex(const QByteArray& bytes) {
    return bytes.toHex();
}

} // namespace

class TestWineSerial : public QObject {
    Q_OBJECT

    std::unique_ptr<GaugeSimulator> sim;
    std::unique_ptr<wine::Program> probe;

    // Reads lines until `want` bytes have come or a read brings nothing.
    QByteArray read_lines(qsizetype want) {
        QByteArray got;
        while (got.size() < want) {
            const std::optional<Bytes> line = read_bytes(probe->ask("readline"));
            if (!line || line->bytes.isEmpty())
                break;
            got += line->bytes;
        }
        return got;
    }

private slots:
    void init() {
        if (const QString why = wine::missing(); !why.isEmpty())
            QSKIP(qPrintable(why));
        sim = std::make_unique<GaugeSimulator>();
        QVERIFY(wine::link_com_port(QStringLiteral("com3"), sim->device()));
        probe = std::make_unique<wine::Program>(
            wine::build_file(QStringLiteral("serial_probe.exe")), QStringList{});
        QVERIFY(probe->started());
        QCOMPARE(probe->ask("open COM3 0.1"), std::optional<QString>(QStringLiteral("ok")));
    }
    void cleanup() {
        if (!sim)
            return; // skipped
        probe.reset();
        sim.reset();
        wine::unlink_com_port(QStringLiteral("com3"));
    }

    void read_answer_arrives_whole() {
        QCOMPARE(probe->ask("write " + hex(READ_REQUEST)), std::optional<QString>("ok"));
        const QByteArray expected = GaugeSimulator::default_read_answer() + '\n';
        QCOMPARE(read_lines(expected.size()), expected);
        QCOMPARE(sim->read_requests(), 1);
    }

    void save_reaches_the_gauge_byte_for_byte() {
        QCOMPARE(probe->ask("write " + hex(SAVE_LINE)), std::optional<QString>("ok"));
        QCOMPARE(read_lines(SAVED_ANSWER.size()), SAVED_ANSWER);
        QCOMPARE(sim->received(), SAVE_LINE);
        QCOMPARE(sim->last_save(), std::optional<QByteArray>(SAVE_LINE.chopped(1)));
    }

    // Two answers in one burst: counted, then read one line at a time, in order.
    void burst_is_counted_and_read_in_order() {
        const QByteArray first = "{\"Type\": \"Read\", \"A\": 1}\n";
        const QByteArray second = "{\"Type\": \"Read\", \"B\": 2}\n";
        sim->send(first + second);
        QVERIFY(SimulatedGauge::wait_until(
            [&] {
                const std::optional<QString> reply = probe->ask("in_waiting");
                return reply == QStringLiteral("count %1").arg(first.size() + second.size());
            },
            5000));
        QCOMPARE(read_bytes(probe->ask("readline"))->bytes, first);
        QCOMPARE(read_bytes(probe->ask("readline"))->bytes, second);
        QCOMPARE(probe->ask("in_waiting"), std::optional<QString>("count 0"));
    }

    // An empty read waits the read time-out, 0.1 s as opened; set_timeout
    // changes it; a byte that comes ends the wait at once.
    void reads_wait_the_read_timeout() {
        const std::optional<Bytes> empty_line = read_bytes(probe->ask("readline"));
        QVERIFY(empty_line);
        QCOMPARE(empty_line->bytes, QByteArray());
        QVERIFY2(empty_line->ms >= 95 && empty_line->ms < 1000,
                 qPrintable(QString::number(empty_line->ms)));

        QCOMPARE(probe->ask("timeout 0.05"), std::optional<QString>("ok"));
        const std::optional<Bytes> no_byte = read_bytes(probe->ask("read_byte"));
        QVERIFY(no_byte);
        QCOMPARE(no_byte->bytes, QByteArray());
        QVERIFY2(no_byte->ms >= 45 && no_byte->ms < 1000, qPrintable(QString::number(no_byte->ms)));

        QCOMPARE(probe->ask("timeout 5"), std::optional<QString>("ok"));
        sim->send("\x15", 20);
        const std::optional<Bytes> byte = read_bytes(probe->ask("read_byte"));
        QVERIFY(byte);
        QCOMPARE(byte->bytes, QByteArray("\x15"));
        QVERIFY2(byte->ms < 2000, qPrintable(QString::number(byte->ms)));
    }

    // A logo's worth of blocks through the port's flush and one-byte reads.
    void logo_transfer_reaches_the_gauge_whole() {
        auto receiver = std::make_shared<XmodemReceiver>();
        receiver->set_expected_operation(4);
        receiver->set_expected_offset(0x20000);
        sim->set_transfer_receiver(receiver);
        QByteArray image(4800, '\0');
        for (qsizetype i = 0; i < image.size(); ++i)
            image[i] = static_cast<char>((i * 7 + i / 256 + 3) & 0xFF);
        QCOMPARE(probe->ask("write " + hex("{\"Type\": \"WRITE_OWNERLOGO\"}\n")),
                 std::optional<QString>("ok"));
        QVERIFY(SimulatedGauge::wait_until([&] { return receiver->started(); }, 5000));
        const std::optional<QString> reply = probe->ask("transfer " + hex(image), 120000);
        QVERIFY(reply);
        QVERIFY2(reply->startsWith(QLatin1String("ok ")), qPrintable(*reply));
        QVERIFY(receiver->wait_finished(5000));
        QCOMPARE(receiver->errors(), QStringList{});
        QCOMPARE(receiver->raw_image(), image);
        QCOMPARE(receiver->duplicates(), 0);
        qInfo("150 blocks in %s ms", qPrintable(reply->mid(3)));
    }

    // The gauge unplugged: counting the waiting bytes fails with the port's
    // error, which closes the link; the port stays open until it is closed.
    void unplug_fails_the_count() {
        sim->unplug();
        // As the link's poll asks, every 50 ms, until the hang-up shows.
        std::optional<QString> reply;
        QElapsedTimer clock;
        clock.start();
        QVERIFY(SimulatedGauge::wait_until(
            [&] {
                reply = probe->ask("in_waiting");
                if (reply && reply->startsWith(QLatin1String("count ")))
                    QThread::msleep(50);
                return !reply || !reply->startsWith(QLatin1String("count "));
            },
            10000));
        QVERIFY(reply);
        QVERIFY2(reply->startsWith(QLatin1String("error Porta serial desconectada")),
                 qPrintable(*reply));
        qInfo("unplug seen after %lld ms: %s", clock.elapsed(), qPrintable(*reply));
        QVERIFY2(probe->ask("write 7b7d0a")->startsWith(QLatin1String("error ")),
                 "a write to the unplugged gauge fails");
        QCOMPARE(probe->ask("is_open"), std::optional<QString>("open 1"));
        QCOMPARE(probe->ask("close"), std::optional<QString>("ok"));
        QCOMPARE(probe->ask("is_open"), std::optional<QString>("open 0"));
        QVERIFY2(probe->ask("in_waiting")->startsWith(QLatin1String("error Porta serial fechada")),
                 "a closed port refuses");
    }

    // Gone before it is opened: the open fails with Windows' text.
    void open_of_a_missing_port_fails_with_its_text() {
        QCOMPARE(probe->ask("close"), std::optional<QString>("ok"));
        const std::optional<QString> reply = probe->ask("open COM9 0.1");
        QVERIFY(reply);
        QVERIFY2(reply->startsWith(QLatin1String("error ")) &&
                     reply->contains(QLatin1String("(erro ")),
                 qPrintable(*reply));
    }
};

QTEST_GUILESS_MAIN(TestWineSerial)
#include "test_wine_serial.moc"
