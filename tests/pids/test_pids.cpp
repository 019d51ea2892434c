// The PID catalogue and the decoder of the vehicle's PIDs-supported bitmaps.
#include "pids/zorvex_pids.h"

#include <QtTest>

#include <cstdint>
#include <set>

// Lets QTest::addColumn and QFETCH carry std::set<int> through QVariant. They need a declared
// metatype for the column type.
Q_DECLARE_METATYPE(std::set<int>)

class TestPids : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs a slot with the one of the same name plus _data, which fills the rows before
    // the test runs once per row.
    void decode_data();
    void decode();
    void decode_high_bits_ignored_data();
    void decode_high_bits_ignored();
    void bitmap_of_the_example_supports_these_catalogue_entries();

    void catalogue_is_in_stored_order_with_exact_names();
    void catalogue_pids_are_unique();
    void ethanol_is_the_sixth_entry();
    void arc_only_pids_in_catalogue_order();
};

void TestPids::decode_data() {
    QTest::addColumn<quint64>("mask");
    QTest::addColumn<int>("base");
    QTest::addColumn<std::set<int>>("expected");

    // Bit 31 stands for the base and bit b for base + 31 - b, so with all 32 bits set and base 1
    // the result is 1 to 32.
    std::set<int> all_1_32;
    for (int p = 1; p <= 32; ++p)
        all_1_32.insert(p);

    QTest::newRow("zero, base 1") << quint64{0} << 1 << std::set<int>{};
    QTest::newRow("zero, base 0x81") << quint64{0} << 0x81 << std::set<int>{};
    QTest::newRow("all ones, base 1") << quint64{0xFFFFFFFF} << 1 << all_1_32;
    QTest::newRow("first and last bit, base 0x21")
        << quint64{0x80000001} << 0x21 << std::set<int>{33, 64};
    QTest::newRow("bit 31 alone is the base") << quint64{0x80000000} << 1 << std::set<int>{1};
    QTest::newRow("bit 0 is base + 31 (next-range flag)")
        << quint64{0x00000001} << 0x81 << std::set<int>{160};
    // By bytes: 0xBE gives 1 and 3 to 7, 0x1F gives 12 to 16, 0xA8 gives 17, 19 and 21, and 0x13
    // gives 28, 31 and 32.
    QTest::newRow("0xBE1FA813, base 1")
        << quint64{0xBE1FA813} << 1
        << std::set<int>{0x01, 0x03, 0x04, 0x05, 0x06, 0x07, 0x0C, 0x0D, 0x0E,
                         0x0F, 0x10, 0x11, 0x13, 0x15, 0x1C, 0x1F, 0x20};
    // Bit 4 is set, and 31 - 4 = 27 places after the base gives 0x5C, which is 92.
    QTest::newRow("0x00000010 in range 0x41")
        << quint64{0x00000010} << 0x41 << std::set<int>{0x41 + 27};
}

void TestPids::decode() {
    QFETCH(quint64, mask);
    QFETCH(int, base);
    QFETCH(std::set<int>, expected);
    QCOMPARE(decode_pid_mask(mask, base), expected);
}

void TestPids::decode_high_bits_ignored_data() {
    QTest::addColumn<quint64>("low");
    QTest::addColumn<int>("base");

    QTest::newRow("0x80000001") << quint64{0x80000001} << 0x21;
    QTest::newRow("0xBE1FA813") << quint64{0xBE1FA813} << 1;
    QTest::newRow("zero") << quint64{0} << 0x61;
}

void TestPids::decode_high_bits_ignored() {
    QFETCH(quint64, low);
    QFETCH(int, base);
    // None of these values touches the low 32 bits, so the OR leaves `low` intact and a difference
    // can come only from bits 32 and up. Whether the decoded sets themselves are right is
    // decode()'s business.
    for (const quint64 high :
         {quint64{1} << 32, quint64{0xFFFFFFFF00000000ULL}, quint64{0x123400000000ULL}})
        QCOMPARE(decode_pid_mask(high | low, base), decode_pid_mask(low, base));
}

void TestPids::bitmap_of_the_example_supports_these_catalogue_entries() {
    const std::set<int> decoded = decode_pid_mask(0xBE1FA813, 1);
    std::set<int> in_catalogue;
    for (const PIDInfo& info : PIDS)
        if (decoded.count(info.pid))
            in_catalogue.insert(info.pid);
    // Of the 17 decoded PIDs, 1, 3, 19, 21, 28, 31 and 32 have no catalogue entry, which leaves
    // these ten. The parentheses keep the macro from splitting the set at its commas.
    QCOMPARE(in_catalogue, (std::set<int>{4, 5, 6, 7, 12, 13, 14, 15, 16, 17}));
}

void TestPids::catalogue_is_in_stored_order_with_exact_names() {
    struct Row {
        int pid;
        int size;
        const char* name;
    };
    // The order counts as well as the contents: rows are compared by index, so an entry added,
    // moved or renamed in PIDS needs the same change here.
    const Row expected[] = {
        {14, 1, "Avanço de Ignição"},
        {6, 1, "Ajuste do Combustível - Curto Prazo"},
        {7, 1, "Ajuste do Combustível - Longo Prazo"},
        {4, 1, "Carga do Motor"},
        {47, 1, "Nível de Combustível"},
        {82, 1, "Percentual de Etanol"},
        {17, 1, "Posição da Borboleta"},
        {51, 1, "Pressão Barométrica"},
        {35, 2, "Pressão da Linha de Combustível"},
        {11, 1, "Pressão de Admissão"},
        {12, 2, "Rotação do Motor"},
        {20, 2, "Sonda Lambda / Oxigênio"},
        {70, 1, "Temperatura Ambiente"},
        {15, 1, "Temperatura do Ar de Admissão"},
        {60, 2, "Temperatura do Catalisador"},
        {5, 1, "Temperatura do Líquido de Arrefecimento"},
        {92, 1, "Temperatura do Óleo do Motor"},
        {13, 1, "Velocidade do Veículo"},
        {16, 2, "Vazão do MAF"},
    };
    // QCOMPARE leaves the function when it fails, so the loop below can't read past the end of
    // `expected`.
    QCOMPARE(PIDS.size(), std::size(expected));
    for (std::size_t i = 0; i < PIDS.size(); ++i) {
        QCOMPARE(PIDS[i].pid, expected[i].pid);
        QCOMPARE(PIDS[i].answer_size, expected[i].size);
        QCOMPARE(PIDS[i].text(), QString::fromUtf8(expected[i].name));
    }
}

void TestPids::catalogue_pids_are_unique() {
    std::set<int> seen;
    // insert() returns false in `second` for a PID already seen, and the message then names the
    // duplicate.
    for (const PIDInfo& info : PIDS)
        QVERIFY2(seen.insert(info.pid).second, qPrintable(QString::number(info.pid)));
}

void TestPids::ethanol_is_the_sixth_entry() {
    // Ties the position, the constant and the literal number together, so moving the entry or
    // changing PID_ETHANOL alone fails here.
    QCOMPARE(PIDS[5].text(), QStringLiteral("Percentual de Etanol"));
    QCOMPARE(PIDS[5].pid, PID_ETHANOL);
    QCOMPARE(PID_ETHANOL, 82);
}

void TestPids::arc_only_pids_in_catalogue_order() {
    QCOMPARE(ARC_ONLY_PIDS, (std::set<int>{11, 12, 20}));
    QStringList names;
    // Walks PIDS rather than the set, so the names come out in catalogue order and not merely in
    // numeric order.
    for (const PIDInfo& info : PIDS)
        if (ARC_ONLY_PIDS.count(info.pid))
            names << info.text();
    QCOMPARE(names,
             (QStringList{"Pressão de Admissão", "Rotação do Motor", "Sonda Lambda / Oxigênio"}));
}

// No application object is created, as these tests need no event loop.
QTEST_APPLESS_MAIN(TestPids)
#include "test_pids.moc"
