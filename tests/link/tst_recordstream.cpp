/*
 * Follows a record from the receive buffer to usable values. takeRecord cuts the text before the
 * first delimiter out of the buffer, parseRecordFields turns each terminated field into a float
 * slot, and toInt32 and isSet read a float as an integer or a flag. Most slots run tables of
 * cases, while the split-arrival test chains the first two steps on one buffer, which has to keep
 * its unfinished text between calls.
 */
#include "link/recordstream.h"

#include <QtTest>

#include <cmath>
#include <limits>

class TestRecordStream : public QObject
{
    Q_OBJECT

private slots:
    void takeRecordCutsAtFirstDelimiter_data();
    void takeRecordCutsAtFirstDelimiter();
    void recordSplitOverArrivals();
    void parseFillsSlotsInOrder_data();
    void parseFillsSlotsInOrder();
    void parseNeverWritesPastCapacity();
    void integerConversion_data();
    void integerConversion();
    void flags_data();
    void flags();
};

void TestRecordStream::takeRecordCutsAtFirstDelimiter_data()
{
    QTest::addColumn<QByteArray>("buffer");
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<QByteArray>("left");

    // The delimiter leaves the buffer but isn't part of the record. An empty result has two
    // meanings: with "1;2" nothing was complete and the buffer stays whole, with "$$1;$" an empty
    // record was taken and "$1;$" remains. Only the change in the buffer tells them apart.
    static const struct
    {
        const char *name;
        const char *buffer;
        const char *record;
        const char *left;
    } cases[] = {
        {"one record", "1;2;$", "1;2;", ""},    {"later records stay", "1;$2;$3", "1;", "2;$3"},
        {"no delimiter yet", "1;2", "", "1;2"}, {"empty record", "$$1;$", "", "$1;$"},
        {"empty buffer", "", "", ""},
    };
    for (const auto &c : cases)
        QTest::newRow(c.name) << QByteArray(c.buffer) << QByteArray(c.record) << QByteArray(c.left);
}

void TestRecordStream::takeRecordCutsAtFirstDelimiter()
{
    QFETCH(QByteArray, buffer);
    QFETCH(QByteArray, record);
    QFETCH(QByteArray, left);

    QCOMPARE(takeRecord(buffer, '$'), record);
    // Checked after the call, which edits the buffer in place.
    QCOMPARE(buffer, left);
}

void TestRecordStream::recordSplitOverArrivals()
{
    // The first arrival breaks off inside a number: the 8 here and the 0 that follows must join
    // into 80, in slot 5. Parsing early would have lost it.
    QByteArray buffer = "3;255;0;0;120.5;8";
    QCOMPARE(takeRecord(buffer, '$'), QByteArray());
    QCOMPARE(buffer, QByteArray("3;255;0;0;120.5;8"));

    buffer += "0;1.57;$";
    // Kept in a named variable because the string_view below only points into its bytes.
    const QByteArray record = takeRecord(buffer, '$');
    RecordValues values{};
    QCOMPARE(parseRecordFields(std::string_view(record.constData(), size_t(record.size())), values),
             7);
    QCOMPARE(values[5], 80.0f);
    QCOMPARE(values[6], 1.57f);
    QVERIFY(buffer.isEmpty());
}

void TestRecordStream::parseFillsSlotsInOrder_data()
{
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<int>("written");
    // Lists just the slots to compare, so it may be shorter than the written count, as in the
    // 25-number row.
    QTest::addColumn<QVector<float>>("leading");

    QByteArray full;
    // Gives 0, 2, 4 up to 48, so a field's value is twice its slot index and a shifted slot shows
    // up.
    for (int i = 0; i < 25; ++i)
        full += QByteArray::number(i * 2) + ';';

    QTest::newRow("25 numbers") << full << 25 << QVector<float>{0, 2, 4, 6};
    QTest::newRow("crlf before first number")
        << QByteArray("\r\n7;8;") << 2 << QVector<float>{7, 8};
    QTest::newRow("text after last terminator ignored")
        << QByteArray("1;2;\r\n") << 2 << QVector<float>{1, 2};
    QTest::newRow("last number without terminator dropped")
        << QByteArray("1;2;3") << 2 << QVector<float>{1, 2};
    QTest::newRow("empty fields read 0") << QByteArray(";;5;") << 3 << QVector<float>{0, 0, 5};
    QTest::newRow("no terminator at all") << QByteArray("12") << 0 << QVector<float>{};
    QTest::newRow("empty record") << QByteArray("") << 0 << QVector<float>{};
}

void TestRecordStream::parseFillsSlotsInOrder()
{
    QFETCH(QByteArray, record);
    QFETCH(int, written);
    QFETCH(QVector<float>, leading);

    RecordValues values{};
    QCOMPARE(parseRecordFields(std::string_view(record.constData(), size_t(record.size())), values),
             written);
    for (int i = 0; i < leading.size(); ++i)
        QCOMPARE(values[size_t(i)], leading[i]);
}

void TestRecordStream::parseNeverWritesPastCapacity()
{
    QByteArray record;
    for (int i = 0; i < 200; ++i)
        record += QByteArray::number(i) + ';';

    // guard is declared right after the slots, so a write running past the array would most likely
    // replace its -1. The record offers 200 fields, far more than fit.
    struct
    {
        RecordValues values{};
        float guard = -1;
    } guarded;
    QCOMPARE(parseRecordFields(std::string_view(record.constData(), size_t(record.size())),
                               guarded.values),
             recordCapacity);
    // Each field holds its own position, so slot 63 must read 63; this shows that the excess was
    // dropped from the end, not the front.
    QCOMPARE(guarded.values[63], 63.0f);
    QCOMPARE(guarded.guard, -1.0f);
}

void TestRecordStream::integerConversion_data()
{
    QTest::addColumn<float>("value");
    QTest::addColumn<int>("expected");

    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr int intMax = std::numeric_limits<int>::max();
    constexpr int intMin = std::numeric_limits<int>::min();
    // Conversion truncates toward zero and clamps outside the int range, where a plain C++ cast is
    // undefined. Floats just under 2^31 are 128 apart, so 2147483520 is the last that fits.
    // INT_MAX itself has no float, while -2^31 has one and must pass unclamped.
    static const struct
    {
        const char *name;
        float value;
        int expected;
    } cases[] = {
        {"2.99", 2.99f, 2},
        {"-2.99", -2.99f, -2},
        {"12.9", 12.9f, 12},
        {"0.7", 0.7f, 0},
        {"-0", -0.0f, 0},
        {"largest float below 2^31", 2147483520.0f, 2147483520},
        {"2^31 saturates", 2147483648.0f, intMax},
        {"1e10 saturates", 1e10f, intMax},
        {"-2^31 is exact", -2147483648.0f, intMin},
        {"-1e10 saturates", -1e10f, intMin},
        {"inf", inf, intMax},
        {"-inf", -inf, intMin},
        {"nan", std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const auto &c : cases)
        QTest::newRow(c.name) << c.value << c.expected;
}

void TestRecordStream::integerConversion()
{
    QFETCH(float, value);
    QFETCH(int, expected);
    QCOMPARE(toInt32(value), expected);
}

// A flag is set by anything that doesn't compare equal to zero. Hence -0 is clear and NaN is set,
// and 0.5 is set although toInt32 would truncate it to 0, so the two conversions can't stand in
// for each other.
void TestRecordStream::flags_data()
{
    QTest::addColumn<float>("value");
    QTest::addColumn<bool>("set");

    QTest::newRow("0") << 0.0f << false;
    QTest::newRow("-0") << -0.0f << false;
    QTest::newRow("0.0001") << 0.0001f << true;
    QTest::newRow("0.5") << 0.5f << true;
    QTest::newRow("-1") << -1.0f << true;
    QTest::newRow("nan") << std::numeric_limits<float>::quiet_NaN() << true;
}

void TestRecordStream::flags()
{
    QFETCH(float, value);
    QFETCH(bool, set);
    QCOMPARE(isSet(value), set);
}

// Runs the slots without creating an application object, so they can't depend on an event loop.
// The .moc include after it is needed because the Q_OBJECT class is defined in a source file.
QTEST_APPLESS_MAIN(TestRecordStream)
#include "tst_recordstream.moc"
