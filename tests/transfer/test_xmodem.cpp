// The block transfer sender: packet layout, and whole transfers through the
// real QSerialPort to the gauge simulator's receiver on a pseudo-terminal,
// including the ways a gauge can fail to answer. A scripted port covers the
// corner that would take too long on the wire (block numbers past 0xFFFF).
#include "transfer/xmodem_sender.h"

#include "link/serial_port.h"
#include "simulator/fake_ports.h"
#include "simulator/gauge_simulator.h"
#include "simulator/xmodem_receiver.h"

#include <QElapsedTimer>
#include <QList>
#include <QPair>
#include <QtTest>

#include <atomic>
#include <deque>
#include <memory>

// Lets the data tables below hold std::uint64_t columns: QTest stores each cell through the
// meta-type system, and addColumn and QFETCH must name the very same type.
Q_DECLARE_METATYPE(std::uint64_t)

namespace {

// fromHex skips characters that aren't hex digits, so the expected packets can be written with a
// space between the bytes.
QByteArray hex(const char* text) {
    return QByteArray::fromHex(QByteArray(text));
}

// Every byte value turns up, the control bytes of the framing included.
QByteArray pattern(qsizetype size) {
    // The factor 7 is odd, so 256 bytes in a row hold 256 different values, and i / 256 shifts
    // each such run by one: byte 0 is 3, byte 256 is 1792 + 1 + 3 = 1796, cut to 4. Blocks that
    // lie 256 bytes apart therefore differ, and a lost or swapped block shows up in the
    // comparison.
    QByteArray data(size, '\0');
    for (qsizetype i = 0; i < size; ++i)
        data[i] = static_cast<char>((i * 7 + i / 256 + 3) & 0xFF);
    return data;
}

// Both the announcement and the expected wire lengths are built from this, so the newline counts
// as well: WRITE_OWNERLOGO gives a line of 28 bytes.
QByteArray command_line(const QByteArray& type) {
    return "{\"Type\": \"" + type + "\"}\n";
}

// The window's side of the link to a simulated gauge whose transfers go to
// an XmodemReceiver.
struct Link {
    // The order of the members matters: the simulator is handed a pointer to the ports, so they
    // are built before it and destroyed after it. The port comes last and is therefore destroyed
    // while the simulator still stands.
    FakePorts ports;
    GaugeSimulator sim{&ports};
    // Shared with the simulator, which runs it during a transfer, while the test reads its counts
    // and its image from here.
    std::shared_ptr<XmodemReceiver> rx = std::make_shared<XmodemReceiver>();
    std::unique_ptr<SerialPort> port = make_system_port();

    // The receiver has to be in place before the announcing line arrives, since announce() waits
    // for this very object to start.
    Link() { sim.set_transfer_receiver(rx); }

    // Opens the link and announces the transfer as the callers do; instead
    // of their fixed pause, waits until the gauge side has taken it up.
    bool announce(const QByteArray& type = "WRITE_OWNERLOGO") {
        // The 0.1 s read timeout is the starting value that read_timeout_stays_at_50ms compares
        // with, so it can't be changed here alone.
        port->open(sim.device(), 115200, 0.1);
        port->write(command_line(type));
        port->flush();
        // Settings of the receiver have to be made before this point: it sends its ready byte when
        // it starts. False means that it hadn't started within 2 s.
        return GaugeSimulator::wait_until([this] { return rx->started(); }, 2000);
    }

    // Waits until the gauge has received `size` bytes in all.
    bool received_size(qsizetype size) {
        // The wait ends as soon as `size` bytes or more are there; the second comparison then
        // turns away a surplus, such as an EOT sent after a failure.
        return GaugeSimulator::wait_until([&] { return sim.received().size() >= size; }, 2000) &&
               sim.received().size() == size;
    }
};

// Retries and gap keep the defaults of SendOptions. The scripted tests count on five retries: a
// gauge that stays silent gets 1 + 5 = 6 writes of the same packet.
SendOptions logo_options() {
    SendOptions options;
    options.operation_type = 4;
    options.address_offset = 0x20000;
    return options;
}

// The progress reports of one transfer, each with the time it came.
struct Reports {
    struct Report {
        qint64 sent;
        qint64 total;
        qint64 at_ms;
    };
    QList<Report> list;
    QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();

    std::function<void(qint64, qint64)> callback() {
        return [this](qint64 sent, qint64 total) { list.append({sent, total, clock.elapsed()}); };
    }

    // What the callers rely on: the first accepted block reported at once,
    // the last report counting every byte the gauge accepted, rising counts
    // of whole blocks, and no two reports closer than the interval, but for
    // the last, which comes with the image's end or the failure.
    QString wrong(qint64 delivered, qint64 size) const {
        if (delivered == 0)
            return list.isEmpty() ? QString() : QStringLiteral("reports without a block");
        if (list.isEmpty())
            return QStringLiteral("no report");
        if (list.first().sent != std::min<qint64>(32, size))
            return QStringLiteral("first report %1").arg(list.first().sent);
        if (list.last().sent != delivered)
            return QStringLiteral("last report %1 of %2").arg(list.last().sent).arg(delivered);
        for (qsizetype i = 0; i < list.size(); ++i) {
            const Report& r = list[i];
            if (r.total != size || (r.sent % 32 != 0 && r.sent != size))
                return QStringLiteral("report %1: %2 of %3").arg(i).arg(r.sent).arg(r.total);
            if (i == 0)
                continue;
            if (r.sent <= list[i - 1].sent)
                return QStringLiteral("report %1 does not rise").arg(i);
            // This clock starts a little after the sender's: 1 ms of leeway.
            if (i + 1 < list.size() && r.at_ms - list[i - 1].at_ms < PROGRESS_INTERVAL_MS - 1)
                return QStringLiteral("reports %1 and %2 %3 ms apart")
                    .arg(i - 1)
                    .arg(i)
                    .arg(r.at_ms - list[i - 1].at_ms);
        }
        return {};
    }
};

// A port that answers each written packet from a script, without a wire:
// for long runs and exact write sequences.
class ScriptedPort final : public SerialPort {
public:
    // Given the packet and how many packets came before it, the bytes the
    // gauge answers.
    std::function<QByteArray(const QByteArray& packet, qint64 count)> answer;
    // Joins the input at the first read_byte(), so in_waiting() doesn't count these bytes until
    // then.
    QByteArray before; // waiting in the input when the transfer starts
    // One entry for each write() that succeeded, in order, the closing EOT included;
    // write_times_ms runs parallel to it.
    QList<QByteArray> writes;
    QList<qint64> write_times_ms; // since construction, monotonic
    double timeout_s = 0.1;
    int flushes = 0;
    // Compared with the number of writes recorded so far; -1 matches no count, so by default no
    // write throws.
    int fail_write = -1; // 0-based index of the write that throws

    // Nothing is opened; the timeout is kept so that a test can read back what the sender set.
    void open(const QString&, int, double timeout) override { timeout_s = timeout; }
    bool is_open() const override { return true; }
    qint64 in_waiting() override { return static_cast<qint64>(input_.size()); }
    // Lines reach the sender through read_byte() alone here, so the ones it hands to on_line are
    // put together from single bytes.
    QByteArray readline() override { return {}; }
    // An empty queue answers at once with an empty array, which a real port returns after its
    // timeout has run out. A silent gauge thus costs these tests no waiting time.
    QByteArray read_byte() override {
        if (!before.isEmpty()) {
            for (char c : std::as_const(before))
                input_.push_back(c);
            before.clear();
        }
        if (input_.empty())
            return {};
        const char c = input_.front();
        input_.pop_front();
        return QByteArray(1, c);
    }
    void write(const QByteArray& data) override {
        // Taken before the packet is counted, so the script sees 0 for the first packet.
        const qint64 count = packets_;
        // Thrown before anything is recorded: the failed write leaves no entry, the count stays
        // where it is, and a further write would throw as well.
        if (writes.size() == fail_write)
            throw SerialError("Input/output error");
        writes.append(data);
        write_times_ms.append(clock_.elapsed());
        // Only whole packets are counted and answered. The EOT is a single byte: it is recorded as
        // a write but gets no answer and doesn't move the script on.
        if (data.size() == PKT_SIZE) {
            ++packets_;
            if (answer)
                for (char c : answer(data, count))
                    input_.push_back(c);
        }
    }
    void flush() override { ++flushes; }
    void set_timeout(double timeout) override { timeout_s = timeout; }
    double timeout() const override { return timeout_s; }
    void close() override {}

private:
    std::deque<char> input_;
    qint64 packets_ = 0;
    // QElapsedTimer isn't valid until it is started, so the initializer starts it; the write times
    // then count from the construction of the port.
    QElapsedTimer clock_ = [] {
        QElapsedTimer clock;
        clock.start();
        return clock;
    }();
};

// Collects what the receiver answers when it is driven directly.
struct RecordingWire final : GaugeWire {
    // Answers are strung together in the order they were sent, so one comparison covers their
    // number, their order and their values.
    QByteArray written;
    void write(const QByteArray& bytes) override { written.append(bytes); }
};

// Unscoped, so that a value converts to the int the data table carries.
// transfer_against_receiver() turns each one into a setting of the receiver; None changes nothing.
enum Fault {
    None,
    NoReady,
    ReadyAfter300ms,
    ReadyAfter1300ms,
    StrayBeforeReady,
    NakAll,
    SilentAfterReady,
    LateAckEveryPacket,
    RefuseBlock2
};

} // namespace

// QtTest runs each private slot as a test and first calls the slot with the same name and the
// ending _data, if there is one, to fill its table. The last three check the receiver itself, fed
// by hand, because the transfer tests build on its counts, errors and image.
class TestXmodem : public QObject {
    Q_OBJECT

private slots:
    void build_packet_lays_out_fields_data();
    void build_packet_lays_out_fields();
    void build_packet_refuses_a_chunk_over_32_bytes();

    void transfer_against_receiver_data();
    void transfer_against_receiver();
    void uploads_arrive_intact_data();
    void uploads_arrive_intact();
    void empty_image_sends_only_eot();
    void empty_image_still_needs_the_ready_byte();
    void short_last_block_is_filled_and_progress_counts_real_bytes();
    void read_timeout_stays_at_50ms_data();
    void read_timeout_stays_at_50ms();
    void cancellation_flag_is_tested_before_each_block_data();
    void cancellation_flag_is_tested_before_each_block();
    void vanished_port_ends_with_the_ports_error();

    void block_numbers_wrap_while_the_failure_names_the_full_index();
    void other_answer_bytes_count_as_refusals();
    void message_lines_are_no_answer_data();
    void message_lines_are_no_answer();
    void same_packet_is_written_on_every_repeat();
    void gap_follows_every_accepted_block_including_the_last();
    void failing_write_ends_the_transfer_with_its_own_error();

    void receiver_checks_packets_data();
    void receiver_checks_packets();
    void receiver_reports_a_short_packet();
};

void TestXmodem::build_packet_lays_out_fields_data() {
    // A column's type here and the type in the matching QFETCH must be the same, or the fetch
    // fails when the test runs.
    QTest::addColumn<std::uint64_t>("block");
    QTest::addColumn<std::uint64_t>("operation");
    QTest::addColumn<std::uint64_t>("offset");
    QTest::addColumn<QByteArray>("chunk");
    QTest::addColumn<QByteArray>("packet");

    QByteArray counting;
    for (int i = 0; i < 32; ++i)
        counting.append(static_cast<char>(i));
    // Layout: start byte 01, block number in two bytes, operation in one, offset in four, all high
    // byte first; then 32 data bytes, 23 zeros and the checksum. The checksum adds up all bytes
    // before it, the start byte included: 0 to 31 make 496, the header 1 + 4 + 2 = 7, together
    // 503, and 503 - 256 = 247 = 0xF7.
    QTest::newRow("logo block 0, checksum 503 mod 256") // the full packet, sixteen a row
        << std::uint64_t(0) << std::uint64_t(4) << std::uint64_t(0x20000) << counting
        << hex("01 00 00 04 00 02 00 00 00 01 02 03 04 05 06 07"
               "08 09 0A 0B 0C 0D 0E 0F 10 11 12 13 14 15 16 17"
               "18 19 1A 1B 1C 1D 1E 1F 00 00 00 00 00 00 00 00"
               "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 F7");
    // Three data bytes need 29 bytes of fill, and the fill counts in the checksum: header 3, "abc"
    // 294, fill 29 * 26 = 754, together 1051, and 1051 - 4 * 256 = 27 = 0x1B.
    QTest::newRow("firmware short last block, checksum 1051 mod 256")
        << std::uint64_t(1) << std::uint64_t(1) << std::uint64_t(0) << QByteArray("abc")
        << hex("01 00 01 01 00 00 00 00 61 62 63") + QByteArray(29, '\x1A') + QByteArray(23, '\0') +
               hex("1B");
    QTest::newRow("block 0x10000 goes out as 00 00")
        << std::uint64_t(0x10000) << std::uint64_t(1) << std::uint64_t(0) << QByteArray(32, '\0')
        << hex("01 00 00 01 00 00 00 00") + QByteArray(32, '\0') + QByteArray(23, '\0') + hex("02");
    // Only the low 16 bits of the block number are sent. The sum is 1 + 2 * 255 + 4 + 2 for the
    // header and 32 * 255 for the data, 8677 in all, which leaves 229 = 0xE5.
    QTest::newRow("block 0x1FFFF goes out as FF FF")
        << std::uint64_t(0x1FFFF) << std::uint64_t(4) << std::uint64_t(0x20000)
        << QByteArray(32, '\xFF')
        << hex("01 FF FF 04 00 02 00 00") + QByteArray(32, '\xFF') + QByteArray(23, '\0') +
               hex("E5");
    // Each field keeps its low bits: 0x12345 becomes 23 45, 0x1FF becomes FF and 0x123456789
    // becomes 23 45 67 89. Header 704 and fill 832 add up to 1536 = 6 * 256, hence the checksum
    // 00.
    QTest::newRow("fields cut to 16, 8 and 32 bits, empty chunk all fill")
        << std::uint64_t(0x12345) << std::uint64_t(0x1FF) << std::uint64_t(0x123456789)
        << QByteArray()
        << hex("01 23 45 FF 23 45 67 89") + QByteArray(32, '\x1A') + QByteArray(23, '\0') +
               hex("00");
}

void TestXmodem::build_packet_lays_out_fields() {
    QFETCH(std::uint64_t, block);
    QFETCH(std::uint64_t, operation);
    QFETCH(std::uint64_t, offset);
    QFETCH(QByteArray, chunk);
    QFETCH(QByteArray, packet);

    // Checks the table row itself: a slip in the hex text is reported as such and not as a wrong
    // packet.
    QCOMPARE(packet.size(), 64);
    // Compared as hex text first, so that a failure prints readable bytes; the raw comparison
    // after it repeats the call.
    QCOMPARE(build_packet(block, operation, offset, chunk).toHex(' '), packet.toHex(' '));
    // Pure: the same arguments give the same bytes.
    QCOMPARE(build_packet(block, operation, offset, chunk), packet);
}

void TestXmodem::build_packet_refuses_a_chunk_over_32_bytes() {
    // The chunk is refused with an exception rather than cut to size, since a cut would lose image
    // bytes without a sign.
    try {
        build_packet(0, 4, 0x20000, QByteArray(33, 'x'));
        QFAIL("a 33-byte chunk was accepted");
    } catch (const std::exception& error) {
        QCOMPARE(QByteArray(error.what()), QByteArray("data_chunk > 32 bytes"));
    }
    // The limit itself is allowed: 32 bytes fill the data field exactly and leave no room for
    // fill.
    QCOMPARE(build_packet(0, 4, 0x20000, QByteArray(32, 'x')).size(), 64);
}

void TestXmodem::transfer_against_receiver_data() {
    QTest::addColumn<int>("fault");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("retries");
    QTest::addColumn<int>("gap_ms");
    QTest::addColumn<QString>("error");     // empty: the transfer completes
    QTest::addColumn<QList<int>>("writes"); // packets received per block, in block order
    QTest::addColumn<int>("duplicates");
    QTest::addColumn<int>("delivered"); // image bytes the gauge accepted

    const QString no_ready = QStringLiteral("NAK inicial não recebido");
    const QString block0 = QStringLiteral("Falha no bloco 0");
    // 70 bytes make three blocks of 32, 32 and 6 bytes. The gauge is told the expected length, so
    // its image ends at byte 70, without the fill.
    QTest::newRow("clean, 3 blocks")
        << int(None) << 70 << 5 << 0 << QString() << QList<int>{1, 1, 1} << 0 << 70;
    QTest::newRow("ready byte 300 ms late")
        << int(ReadyAfter300ms) << 70 << 5 << 0 << QString() << QList<int>{1, 1, 1} << 0 << 70;
    // The sender gives up before the 1300 ms are over, so no packet is written although the gauge
    // does get ready later.
    QTest::newRow("ready byte after the wait")
        << int(ReadyAfter1300ms) << 70 << 5 << 0 << no_ready << QList<int>{} << 0 << 0;
    QTest::newRow("no ready byte")
        << int(NoReady) << 70 << 5 << 0 << no_ready << QList<int>{} << 0 << 0;
    QTest::newRow("stray bytes before the ready byte")
        << int(StrayBeforeReady) << 70 << 5 << 0 << QString() << QList<int>{1, 1, 1} << 0 << 70;
    // `retries` counts the repeats after the first write, so a block goes out retries + 1 times: 6
    // here, then 3 with two retries and 1 with none.
    QTest::newRow("NAK to every packet: six writes")
        << int(NakAll) << 70 << 5 << 0 << block0 << QList<int>{6} << 0 << 0;
    QTest::newRow("NAK to every packet, 2 retries")
        << int(NakAll) << 70 << 2 << 0 << block0 << QList<int>{3} << 0 << 0;
    QTest::newRow("NAK to every packet, no retries")
        << int(NakAll) << 70 << 0 << 0 << block0 << QList<int>{1} << 0 << 0;
    QTest::newRow("silent after the ready byte: six writes")
        << int(SilentAfterReady) << 70 << 5 << 0 << block0 << QList<int>{6} << 0 << 0;
    // Each ACK 75 ms after its packet: the first sending of block 0 times
    // out, the repeat takes the late ACK, and from then on every packet is
    // answered by the ACK of the one before; the gauge sees block 0 twice.
    // That count is what an unloaded machine gives; how many repeats a busy
    // one needs is up to its scheduler, so only the outcome is held exact.
    QTest::newRow("late ACK on every packet")
        << int(LateAckEveryPacket) << 70 << 5 << 20 << QString() << QList<int>{2, 1, 1} << 1 << 70;
    // 100 bytes make four blocks. Blocks 0 and 1 are accepted, 64 bytes in all; block 2 is written
    // six times, and block 3 isn't sent at all.
    QTest::newRow("block 2 refused: blocks before it delivered")
        << int(RefuseBlock2) << 100 << 5 << 1 << QStringLiteral("Falha no bloco 2")
        << QList<int>{1, 1, 6} << 0 << 64;
}

void TestXmodem::transfer_against_receiver() {
    QFETCH(int, fault);
    QFETCH(int, size);
    QFETCH(int, retries);
    QFETCH(int, gap_ms);
    QFETCH(QString, error);
    QFETCH(QList<int>, writes);
    QFETCH(int, duplicates);
    QFETCH(int, delivered);

    Link link;
    XmodemReceiver& rx = *link.rx;
    rx.set_expected_operation(4);
    rx.set_expected_offset(0x20000);
    rx.set_expected_length(size);
    switch (fault) {
    case NoReady:
        rx.set_send_ready(false);
        break;
    case ReadyAfter300ms:
        rx.set_ready_delay_ms(300);
        break;
    case ReadyAfter1300ms:
        rx.set_ready_delay_ms(1300);
        break;
    case StrayBeforeReady:
        rx.set_stray_before_ready(QByteArray("}\r\n\x06\x04\x01\x7F", 7));
        break;
    case NakAll:
        rx.set_nak_all(true);
        break;
    case SilentAfterReady:
        rx.set_silent_after_ready(true);
        break;
    case LateAckEveryPacket:
        rx.set_late_ack(75);
        break;
    case RefuseBlock2:
        rx.set_fail_block(2);
        break;
    default:
        break;
    }
    QVERIFY(link.announce());

    const QByteArray data = pattern(size);
    SendOptions options = logo_options();
    options.retries = retries;
    options.interpacket_gap_ms = gap_ms;
    Reports reports;
    options.on_progress = reports.callback();

    QString failure;
    QElapsedTimer clock;
    clock.start();
    try {
        send_buffer(*link.port, data, options);
    } catch (const TransferError& e) {
        failure = QString::fromUtf8(e.what());
    }
    const qint64 elapsed = clock.elapsed();
    QCOMPARE(failure, error);
    if (error == QStringLiteral("NAK inicial não recebido"))
        QVERIFY2(elapsed >= 1000, qPrintable(QString::number(elapsed)));

    // Late ACKs: the repeats depend on when the sender's waits end, so the
    // gauge's own counts stand in for the table's, held to what must be true
    // whatever the timing (every block written, each repeat a duplicate).
    const bool timing_decides_repeats = fault == LateAckEveryPacket;
    if (timing_decides_repeats) {
        QVERIFY(rx.wait_finished(4000));
        writes = rx.block_writes().values();
        QCOMPARE(writes.size(), 3);
        duplicates = rx.packets_seen() - int(writes.size());
    }
    int packets = 0;
    for (int n : writes)
        packets += n;
    // What the gauge got: the announcing line, the packets, and EOT only
    // when the transfer went through; nothing after a failure.
    const qsizetype wire_size =
        command_line("WRITE_OWNERLOGO").size() + 64 * packets + (error.isEmpty() ? 1 : 0);
    QVERIFY(link.received_size(wire_size));
    if (error.isEmpty()) {
        QVERIFY(rx.wait_finished(2000));
        QCOMPARE(link.sim.received().back(), '\x04');
    } else {
        QVERIFY(!rx.finished());
    }

    QCOMPARE(rx.packets_seen(), packets);
    QCOMPARE(rx.block_writes().values(), writes);
    QCOMPARE(rx.duplicates(), duplicates);
    QCOMPARE(rx.image(), data.left(delivered));
    if (error.isEmpty())
        QCOMPARE(rx.errors(), QStringList());

    const QString wrong = reports.wrong(delivered, size);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
}

void TestXmodem::uploads_arrive_intact_data() {
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("operation");
    QTest::addColumn<quint32>("offset");
    QTest::addColumn<int>("gap_ms");

    // The whole logo: 3600 full blocks, no fill anywhere.
    QTest::newRow("logo, 115200 bytes")
        << QByteArray("WRITE_OWNERLOGO") << 115200 << 4 << quint32(0x20000) << 0;
    QTest::newRow("firmware of odd length, 1 ms gap")
        << QByteArray("WRITE_INTERNAL_FLASH") << 1001 << 1 << quint32(0) << 1;
    // As the window sends it: each whole percent lasts 36 gaps, longer than
    // the reports' interval, so every one is reported.
    QTest::newRow("logo, 1 ms gap")
        << QByteArray("WRITE_OWNERLOGO") << 115200 << 4 << quint32(0x20000) << 1;
}

void TestXmodem::uploads_arrive_intact() {
    QFETCH(QByteArray, command);
    QFETCH(int, size);
    QFETCH(int, operation);
    QFETCH(quint32, offset);
    QFETCH(int, gap_ms);

    Link link;
    link.rx->set_expected_operation(static_cast<std::uint8_t>(operation));
    link.rx->set_expected_offset(offset);
    link.rx->set_expected_length(size);
    QVERIFY(link.announce(command));
    QCOMPARE(link.rx->command(), QString::fromLatin1(command));

    const QByteArray data = pattern(size);
    SendOptions options;
    options.operation_type = static_cast<std::uint64_t>(operation);
    options.address_offset = offset;
    options.interpacket_gap_ms = gap_ms;
    Reports reports;
    options.on_progress = reports.callback();
    send_buffer(*link.port, data, options);
    const qint64 elapsed = reports.clock.elapsed();

    QVERIFY(link.rx->wait_finished(5000));
    const qint64 blocks = (size + 31) / 32;
    const QString wrong = reports.wrong(size, size);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    QVERIFY2(
        reports.list.size() <= 2 + elapsed / (PROGRESS_INTERVAL_MS - 1),
        qPrintable(QStringLiteral("%1 reports in %2 ms").arg(reports.list.size()).arg(elapsed)));
    if (gap_ms > 0 && blocks >= 100 * (PROGRESS_INTERVAL_MS / gap_ms + 1)) {
        QList<int> percents;
        for (const Reports::Report& r : std::as_const(reports.list)) {
            const int percent = static_cast<int>(double(r.sent) / double(r.total) * 100.0);
            if (percents.isEmpty() || percents.last() != percent)
                percents << percent;
        }
        QList<int> every;
        for (int percent = 0; percent <= 100; ++percent)
            every << percent;
        QCOMPARE(percents, every);
    }
    // An ACK the gauge's thread sends later than the read time-out (a busy
    // machine) makes the sender repeat its packet, which the gauge keeps
    // once: every packet beyond the blocks is such a repeat.
    QCOMPARE(link.rx->blocks_accepted(), blocks);
    QCOMPARE(link.rx->packets_seen(), blocks + link.rx->duplicates());
    QCOMPARE(link.rx->errors(), QStringList());
    QCOMPARE(link.rx->image(), data);
    QCOMPARE(link.rx->raw_image().size(), blocks * 32);
    if (size % 32 == 0)
        QCOMPARE(link.rx->raw_image(), data);
}

void TestXmodem::empty_image_sends_only_eot() {
    Link link;
    link.rx->set_expected_length(0);
    QVERIFY(link.announce());
    SendOptions options = logo_options();
    int calls = 0;
    options.on_progress = [&](qint64, qint64) { ++calls; };
    send_buffer(*link.port, QByteArray(), options);

    QVERIFY(link.rx->wait_finished(2000));
    // The whole wire is compared, so neither a packet made only of fill nor a second EOT could
    // slip in between.
    QCOMPARE(link.sim.received(), command_line("WRITE_OWNERLOGO") + '\x04');
    QCOMPARE(calls, 0);
    QCOMPARE(link.rx->packets_seen(), 0);
    QCOMPARE(link.rx->image(), QByteArray());
    QCOMPARE(link.rx->errors(), QStringList());
}

void TestXmodem::empty_image_still_needs_the_ready_byte() {
    Link link;
    link.rx->set_send_ready(false);
    QVERIFY(link.announce());
    QString failure;
    try {
        // The wait for the ready byte comes before the blocks are looked at, so even an image
        // without blocks fails here, and no EOT is written.
        send_buffer(*link.port, QByteArray(), logo_options());
    } catch (const TransferError& e) {
        failure = QString::fromUtf8(e.what());
    }
    QCOMPARE(failure, QStringLiteral("NAK inicial não recebido"));
    QVERIFY(link.received_size(command_line("WRITE_OWNERLOGO").size()));
    QCOMPARE(link.sim.received(), command_line("WRITE_OWNERLOGO"));
}

void TestXmodem::short_last_block_is_filled_and_progress_counts_real_bytes() {
    Link link;
    link.rx->set_expected_length(33);
    QVERIFY(link.announce());
    const QByteArray data = pattern(33);
    SendOptions options = logo_options();
    QList<QPair<qint64, qint64>> progress;
    options.on_progress = [&](qint64 sent, qint64 total) { progress.append({sent, total}); };
    send_buffer(*link.port, data, options);

    QVERIFY(link.rx->wait_finished(2000));
    // The second report says 33, not 64: progress counts image bytes and leaves out the 31 bytes
    // of fill.
    QCOMPARE(progress, (QList<QPair<qint64, qint64>>{{32, 33}, {33, 33}}));
    const QList<QByteArray> packets = link.rx->packets();
    QCOMPARE(packets.size(), 2);
    QCOMPARE(packets[0].mid(8, 32), data.left(32));
    const QByteArray second = packets[1];
    QCOMPARE(second.left(8).toHex(' '), QByteArray("01 00 01 04 00 02 00 00"));
    QCOMPARE(second.at(8), data.at(32));
    // The header takes bytes 0 to 7 and the one image byte is at 8, so the fill runs from 9 to 39,
    // followed by the 23 zeros from 40 to 62.
    QCOMPARE(second.mid(9, 31), QByteArray(31, '\x1A'));
    QCOMPARE(second.mid(40, 23), QByteArray(23, '\0'));
    QCOMPARE(link.rx->image(), data);
    QCOMPARE(link.rx->errors(), QStringList());
}

void TestXmodem::read_timeout_stays_at_50ms_data() {
    QTest::addColumn<bool>("answer");
    QTest::newRow("after a transfer that went through") << true;
    QTest::newRow("after a failed transfer") << false;
}

// send_buffer() sets the port's read timeout and doesn't put the old one back, whether it returns
// or throws. Code that uses the port afterwards has to reckon with 0.05 s.
void TestXmodem::read_timeout_stays_at_50ms() {
    QFETCH(bool, answer);
    Link link;
    link.rx->set_nak_all(!answer);
    QVERIFY(link.announce());
    QCOMPARE(link.port->timeout(), 0.1);
    try {
        send_buffer(*link.port, pattern(40), logo_options());
        // Reached only when the transfer went through, as the handler below is only when it
        // failed; each row must end on its own side.
        QVERIFY(answer);
    } catch (const TransferError&) {
        QVERIFY(!answer);
    }
    QCOMPARE(link.port->timeout(), 0.05);
}

void TestXmodem::cancellation_flag_is_tested_before_each_block_data() {
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("cancel_after"); // -1: set before the call
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("packets");

    QTest::newRow("set before the call") << 96 << -1 << QStringLiteral("Envio cancelado") << 0;
    // 96 bytes are blocks 0, 1 and 2. The second progress report comes once block 1 is accepted
    // and sets the flag there, so block 2 isn't written and no EOT follows.
    QTest::newRow("set after block 1") << 96 << 2 << QStringLiteral("Envio cancelado") << 2;
    // The flag is looked at before a block, and after the third report there is none left: the EOT
    // goes out and the call returns without an error.
    QTest::newRow("set during the last block: the image is through") << 96 << 3 << QString() << 3;
    QTest::newRow("empty image has no block to stop") << 0 << -1 << QString() << 0;
}

void TestXmodem::cancellation_flag_is_tested_before_each_block() {
    QFETCH(int, size);
    QFETCH(int, cancel_after);
    QFETCH(QString, error);
    QFETCH(int, packets);

    // The flag is set as the gauge answers the packet numbered cancel_after.
    ScriptedPort port;
    port.before = QByteArray(1, '\x15');
    std::atomic<bool> stop{cancel_after < 0};
    port.answer = [&](const QByteArray&, qint64 count) {
        if (count + 1 == cancel_after)
            stop = true;
        return QByteArray(1, '\x06');
    };
    SendOptions options = logo_options();
    options.stop_event = &stop;
    Reports reports;
    options.on_progress = reports.callback();
    QString failure;
    try {
        send_buffer(port, pattern(size), options);
    } catch (const TransferError& e) {
        failure = QString::fromUtf8(e.what());
    }
    QCOMPARE(failure, error);
    QCOMPARE(port.writes.size(), packets + (error.isEmpty() ? 1 : 0));
    for (int i = 0; i < packets; ++i)
        QCOMPARE(port.writes[i].size(), PKT_SIZE);
    // The last report counts the blocks that went through before the stop.
    const QString wrong = reports.wrong(std::min<qint64>(32 * packets, size), size);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
}

// A port that disappears has to surface as SerialError and not as a failed block, so that a caller
// can tell a lost link from a gauge that refuses.
void TestXmodem::vanished_port_ends_with_the_ports_error() {
    Link link;
    QVERIFY(link.announce());
    SendOptions options = logo_options();
    options.interpacket_gap_ms = 1;
    int calls = 0;
    // Unplugged inside the report for the second block, between two packets; the sender meets the
    // missing device with its next access to the port.
    options.on_progress = [&](qint64, qint64) {
        if (++calls == 2)
            link.sim.unplug();
    };
    QElapsedTimer clock;
    clock.start();
    QString kind;
    QString text;
    try {
        send_buffer(*link.port, pattern(32 * 100), options);
        kind = QStringLiteral("completed");
    } catch (const SerialError& e) {
        kind = QStringLiteral("SerialError");
        text = QString::fromUtf8(e.what());
    } catch (const TransferError& e) {
        kind = QStringLiteral("TransferError: ") + QString::fromUtf8(e.what());
    }
    // The kind is kept as text so that a wrong ending, even a normal return, is named in the
    // failure message.
    QCOMPARE(kind, QStringLiteral("SerialError"));
    QVERIFY(!text.isEmpty());
    QCOMPARE(calls, 2);
    // Ends at the next write or read, not after a round of repeats.
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
}

void TestXmodem::block_numbers_wrap_while_the_failure_names_the_full_index() {
    ScriptedPort port;
    port.before = QByteArray(1, '\x15');
    // Blocks 0 to 65535 are acknowledged; the one after them gets silence until its retries are
    // used up.
    port.answer = [](const QByteArray&, qint64 count) {
        return count < 0x10000 ? QByteArray(1, '\x06') : QByteArray();
    };
    SendOptions options;
    options.operation_type = 1;
    qint64 last_sent = 0;
    options.on_progress = [&](qint64 sent, qint64) { last_sent = sent; };
    // 65537 blocks, one more than 16 bits can number, so the last goes out as block 0.
    const QByteArray data(32 * 0x10001, 'z');
    try {
        send_buffer(port, data, options);
        QFAIL("the transfer went through");
    } catch (const TransferError& e) {
        QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Falha no bloco 65536"));
    }
    QCOMPARE(last_sent, qint64(32) * 0x10000);
    // 65536 accepted packets and six tries of the last block; the missing EOT would be one more.
    QCOMPARE(port.writes.size(), 0x10000 + 6);
    QCOMPARE(port.writes[0xFFFF].mid(1, 2).toHex(), QByteArray("ffff"));
    // The expected packet is built with block number 0, the low 16 bits of 0x10000, while the
    // error message above names 65536.
    for (int i = 0; i < 6; ++i)
        QCOMPARE(port.writes[0x10000 + i], build_packet(0, 1, 0, QByteArray(32, 'z')));
    QCOMPARE(port.timeout(), 0.05);
}

void TestXmodem::other_answer_bytes_count_as_refusals() {
    // NAK, a stray byte and a silence, then ACK: block 0 goes out four times.
    ScriptedPort port;
    port.before = QByteArray("\x06\x04\x15", 3); // only the NAK ends the ready wait
    const QList<QByteArray> answers{QByteArray(1, '\x15'), QByteArray("x"), QByteArray(),
                                    QByteArray(1, '\x06'), QByteArray(1, '\x06')};
    port.answer = [&](const QByteArray&, qint64 count) { return answers.value(count); };
    send_buffer(port, pattern(40), logo_options());
    QCOMPARE(port.writes.size(), 6);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(port.writes[i], build_packet(0, 4, 0x20000, pattern(40).left(32)));
    QCOMPARE(port.writes[4], build_packet(1, 4, 0x20000, pattern(40).mid(32)));
    QCOMPARE(port.writes[5], QByteArray(1, '\x04'));
    // A packet's answer is read only once it is out: only the EOT, which
    // nothing answers, is waited for.
    QCOMPARE(port.flushes, 1);
}

void TestXmodem::message_lines_are_no_answer_data() {
    QTest::addColumn<QByteArray>("before");       // waiting before the ready byte
    QTest::addColumn<QByteArray>("answer");       // to the first sending of block 0
    QTest::addColumn<int>("sendings");            // of block 0
    QTest::addColumn<QList<QByteArray>>("lines"); // handed on
    // The newline belongs to the line: the sender hands it on together with the text, as the
    // expected lists show.
    const QByteArray line =
        QByteArrayLiteral("{\"Type\": \"Read\", \"SaveConfirmationMessage\": \"OK\"}\n");
    QTest::newRow("line before the ready byte")
        << line + '\x15' << QByteArray(1, '\x06') << 1 << QList<QByteArray>{line};
    QTest::newRow("line before the ACK")
        << QByteArray(1, '\x15') << line + '\x06' << 1 << QList<QByteArray>{line};
    QTest::newRow("two lines before the ACK")
        << QByteArray(1, '\x15') << line + line + '\x06' << 1 << QList<QByteArray>{line, line};
    // Not a whole line: no answer, and nothing handed on.
    QTest::newRow("line cut off") << QByteArray(1, '\x15') << line.left(20) << 2
                                  << QList<QByteArray>{};
    // An ACK can't stand inside a line: it ends the text and answers.
    QTest::newRow("ACK inside the text")
        << QByteArray(1, '\x15') << QByteArray("{\"Ty\x06", 5) << 1 << QList<QByteArray>{};
    QTest::newRow("NAK inside the text before the ready byte")
        << QByteArray("{\"Ty\x15", 5) << QByteArray(1, '\x06') << 1 << QList<QByteArray>{};
}

void TestXmodem::message_lines_are_no_answer() {
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, answer);
    QFETCH(int, sendings);
    QFETCH(QList<QByteArray>, lines);
    ScriptedPort port;
    port.before = before;
    // Only the first sending gets the row's answer. In the cut-off case that leaves block 0
    // unanswered, and its repeat gets the ACK, hence two sendings.
    port.answer = [&](const QByteArray&, qint64 count) {
        return count == 0 ? answer : QByteArray(1, '\x06');
    };
    QList<QByteArray> held;
    SendOptions options = logo_options();
    options.on_line = [&](const QByteArray& l) { held.append(l); };
    send_buffer(port, pattern(32), options);
    QCOMPARE(port.writes.size(), sendings + 1); // and the EOT
    for (int i = 0; i < sendings; ++i)
        QCOMPARE(port.writes[i], build_packet(0, 4, 0x20000, pattern(32)));
    QCOMPARE(held, lines);
}

void TestXmodem::same_packet_is_written_on_every_repeat() {
    // A silent gauge after the ready byte: the identical packet six times, and
    // no EOT after the failure.
    ScriptedPort port;
    port.before = QByteArray(1, '\x15');
    try {
        send_buffer(port, pattern(64), logo_options());
        QFAIL("the transfer went through");
    } catch (const TransferError& e) {
        QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Falha no bloco 0"));
    }
    // The 64 bytes hold two blocks, but the second isn't tried once the first has failed, so all
    // six writes are block 0.
    QCOMPARE(port.writes.size(), 6);
    for (const QByteArray& written : std::as_const(port.writes))
        QCOMPARE(written, build_packet(0, 4, 0x20000, pattern(32)));
}

void TestXmodem::gap_follows_every_accepted_block_including_the_last() {
    // Only lower bounds: the pause is a sleep, so each write comes at least
    // one gap after the accepted packet before it, EOT included.
    ScriptedPort port;
    port.before = QByteArray(1, '\x15');
    // ACK for block 0, NAK and then ACK for block 1, ACK for block 2.
    const QList<QByteArray> answers{QByteArray(1, '\x06'), QByteArray(1, '\x15'),
                                    QByteArray(1, '\x06'), QByteArray(1, '\x06')};
    port.answer = [&](const QByteArray&, qint64 count) { return answers.value(count); };
    SendOptions options = logo_options();
    options.interpacket_gap_ms = 40;
    send_buffer(port, pattern(96), options);

    QCOMPARE(port.writes.size(), 5); // block 0, block 1 twice, block 2, EOT
    // The step from at[1] to at[2] isn't checked, because the packet before it was refused. Whole
    // milliseconds are good enough: two moments at least 40 ms apart stay at least 40 apart when
    // both are rounded down.
    const QList<qint64>& at = port.write_times_ms;
    QVERIFY2(at[1] - at[0] >= 40, qPrintable(QString::number(at[1] - at[0])));
    QVERIFY2(at[3] - at[2] >= 40, qPrintable(QString::number(at[3] - at[2])));
    QVERIFY2(at[4] - at[3] >= 40, qPrintable(QString::number(at[4] - at[3])));
}

void TestXmodem::failing_write_ends_the_transfer_with_its_own_error() {
    ScriptedPort port;
    port.before = QByteArray(1, '\x15');
    port.answer = [](const QByteArray&, qint64) { return QByteArray(1, '\x06'); };
    // The packets for blocks 0 and 1 go through and the third write throws; the error must reach
    // the caller with its type and text unchanged.
    port.fail_write = 2;
    try {
        send_buffer(port, pattern(320), logo_options());
        QFAIL("the transfer went through");
    } catch (const TransferError& e) {
        QFAIL(e.what());
    } catch (const SerialError& e) {
        QCOMPARE(QByteArray(e.what()), QByteArray("Input/output error"));
    }
    QCOMPARE(port.writes.size(), 2);
}

void TestXmodem::receiver_checks_packets_data() {
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<int>("chunk");          // bytes per feed
    QTest::addColumn<qint64>("length");      // expected image length
    QTest::addColumn<QByteArray>("answers"); // after the ready byte
    QTest::addColumn<int>("duplicates");
    QTest::addColumn<QByteArray>("image");
    QTest::addColumn<QString>("error"); // start of the first error, empty: none

    const QByteArray data = pattern(70);
    // By default the operation and offset are the ones receiver_checks_packets() expects, so a row
    // has to name just the field it gets wrong.
    auto packet = [&](std::uint64_t block, std::uint64_t op = 4, std::uint64_t offset = 0x20000) {
        return build_packet(block, op, offset, data.mid(qsizetype(block) * 32, 32));
    };
    const QByteArray all = packet(0) + packet(1) + packet(2);
    const QByteArray eot(1, '\x04');
    const QByteArray ack(1, '\x06');
    const QByteArray nak(1, '\x15');
    QByteArray corrupt = packet(1);
    // Flips one bit of the 13th data byte and leaves the checksum as it was, so the sum is off by
    // 64.
    corrupt[20] = static_cast<char>(corrupt[20] ^ 0x40);

    // The stream is 3 * 64 + 1 = 193 bytes. Fed whole, in sevens and singly, it shows that packets
    // are found by counting bytes and not by how the reads happen to fall.
    QTest::newRow("whole stream in one chunk")
        << all + eot << 4096 << qint64(70) << ack + ack + ack << 0 << data << QString();
    QTest::newRow("7-byte chunks")
        << all + eot << 7 << qint64(70) << ack + ack + ack << 0 << data << QString();
    QTest::newRow("1-byte chunks")
        << all + eot << 1 << qint64(70) << ack + ack + ack << 0 << data << QString();
    // A repeat is answered with ACK again, as the sender may have missed the first one, but its
    // data isn't added a second time: five ACKs, two duplicates, one image.
    QTest::newRow("repeat of the last block kept once")
        << packet(0) + packet(0) + packet(1) + packet(1) + packet(2) + eot << 64 << qint64(70)
        << ack + ack + ack + ack + ack << 2 << data << QString();
    // The error stays on record although the repeat made the image complete.
    QTest::newRow("bad checksum refused, repeat accepted")
        << packet(0) + corrupt + packet(1) + packet(2) + eot << 64 << qint64(70)
        << ack + nak + ack + ack << 0 << data << QStringLiteral("checksum");
    QTest::newRow("block out of sequence")
        << packet(0) + packet(2) + eot << 64 << qint64(70) << ack + nak << 0 << data.left(32)
        << QStringLiteral("block number 2, expected 1");
    QTest::newRow("other operation type")
        << packet(0) + packet(1, 1) + eot << 64 << qint64(70) << ack + nak << 0 << data.left(32)
        << QStringLiteral("operation 1");
    QTest::newRow("other address offset")
        << packet(0) + packet(1, 4, 0) + eot << 64 << qint64(70) << ack + nak << 0 << data.left(32)
        << QStringLiteral("offset 0x00000000");
    // The stray byte is noted and skipped without an answer, and the packets after it are still
    // found at their right start.
    QTest::newRow("stray byte at a packet boundary")
        << QByteArray("\x55") + all + eot << 64 << qint64(70) << ack + ack + ack << 0 << data
        << QStringLiteral("start byte 0x55");
    // The block's checksum is right, so it is accepted; the wrong fill at byte 70, the first after
    // the image, is only recorded.
    QTest::newRow("fill that is not 0x1A")
        << packet(0) + packet(1) + build_packet(2, 4, 0x20000, data.mid(64) + "zz") + eot << 64
        << qint64(70) << ack + ack + ack << 0 << data << QStringLiteral("fill byte 0x7a at 70");
    QTest::newRow("image shorter than expected")
        << packet(0) + packet(1) + eot << 64 << qint64(70) << ack + ack << 0 << data.left(64)
        << QStringLiteral("image of 64 bytes, expected 70");
}

void TestXmodem::receiver_checks_packets() {
    QFETCH(QByteArray, stream);
    QFETCH(int, chunk);
    QFETCH(qint64, length);
    QFETCH(QByteArray, answers);
    QFETCH(int, duplicates);
    QFETCH(QByteArray, image);
    QFETCH(QString, error);

    XmodemReceiver rx;
    rx.set_expected_operation(4);
    rx.set_expected_offset(0x20000);
    rx.set_expected_length(length);
    RecordingWire wire;
    rx.start(QStringLiteral("WRITE_OWNERLOGO"), wire);
    // The ready byte goes out from start() itself. It is cleared away next, so that the table's
    // answers begin with the first packet.
    QCOMPARE(wire.written, QByteArray(1, '\x15'));
    wire.written.clear();

    bool done = false;
    // feed() returns true once the EOT has been read, which ends the loop; mid() shortens the last
    // chunk by itself.
    for (qsizetype at = 0; at < stream.size() && !done; at += chunk)
        done = rx.feed(stream.mid(at, chunk), wire);
    QVERIFY(done);
    QVERIFY(rx.finished());
    QCOMPARE(wire.written.toHex(' '), answers.toHex(' '));
    QCOMPARE(rx.duplicates(), duplicates);
    QCOMPARE(rx.image(), image);
    const QStringList errors = rx.errors();
    if (error.isEmpty()) {
        QCOMPARE(errors, QStringList());
    } else {
        QVERIFY2(!errors.isEmpty(), "no error recorded");
        // Only the beginning of the first error is compared: a refused block can also leave the
        // image too short, which is recorded after it.
        QVERIFY2(errors.first().startsWith(error), qPrintable(errors.join(QStringLiteral("; "))));
    }
}

void TestXmodem::receiver_reports_a_short_packet() {
    XmodemReceiver rx;
    RecordingWire wire;
    rx.start(QStringLiteral("WRITE_INTERNAL_FLASH"), wire);
    wire.written.clear();
    QVERIFY(!rx.feed(build_packet(0, 1, 0, "abc").left(40), wire));
    // feed() can't know that no more bytes will come; tick() notices the pause. It is called over
    // and over until the receiver answers, so the test doesn't depend on the exact length of that
    // pause.
    QVERIFY(GaugeSimulator::wait_until(
        [&] {
            rx.tick(wire);
            return !wire.written.isEmpty();
        },
        2000));
    QCOMPARE(wire.written, QByteArray(1, '\x15'));
    QCOMPARE(rx.errors(), QStringList{QStringLiteral("short packet of 40 bytes")});
    // The sender's repeat then goes through.
    wire.written.clear();
    // The 40 bytes must have been dropped by now; if they were kept, this packet would be read
    // from the wrong place and refused.
    QVERIFY(!rx.feed(build_packet(0, 1, 0, "abc"), wire));
    QVERIFY(rx.feed(QByteArray(1, '\x04'), wire));
    // A single ACK for the packet: the EOT ends the transfer without an answer.
    QCOMPARE(wire.written, QByteArray(1, '\x06'));
    // No expected length was set, and the raw image keeps the 29 bytes of fill in any case.
    QCOMPARE(rx.raw_image(), QByteArray("abc") + QByteArray(29, '\x1A'));
}

// Runs on a QCoreApplication, so no display is needed. The moc file is included after it because
// the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestXmodem)
#include "test_xmodem.moc"
