/*
 * Holds the number reader to the C library's own result: whatever strtof_l makes of a text in the
 * C locale, the reader must give the same float. Hand-picked texts come first, then large
 * generated sets of single fields and whole records. Agreement is judged on raw bits, because
 * comparing values would let a wrong sign of zero through. The last slots cover what such a
 * comparison can't show: a process locale with a decimal comma, and digits lying beyond the end of
 * the field.
 */
#include "link/numbercorpus.h"
#include "link/numberreader.h"

#include <QtTest>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale.h>

namespace {

float read(const QByteArray &text)
{
    return readNumber(text.constData(), text.constData() + text.size());
}

// What the C library itself gives, independently of the reader under test.
float strtofInCLocale(const QByteArray &text)
{
    // Built on the first call and kept, as the corpus tests call this once per field. strtof_l
    // needs terminated text, which a QByteArray supplies; it reads the longest valid prefix and
    // gives 0 if there is none.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return strtof_l(text.constData(), nullptr, cLocale);
}

quint32 bitsOf(float value)
{
    // Copying the bytes avoids the undefined behaviour of reading a float through an integer
    // pointer.
    quint32 bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

} // namespace

class TestNumberReader : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs the slot with the _data suffix first, then calls its partner once for each row.
    void readsNumberSyntax_data();
    void readsNumberSyntax();
    void agreesBitForBitWithStrtof();
    void recordsAgreeBitForBitWithStrtof();
    void ignoresCommaDecimalLocale();
    void stopsAtFieldEnd();
};

void TestNumberReader::readsNumberSyntax_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<float>("expected");

    constexpr float inf = std::numeric_limits<float>::infinity();
    // Some rows depend on float limits. 16777217 is 2^24 + 1, halfway between two floats, and goes
    // to the even one, 16777216; 1e40 is beyond the largest float and 1e-50 below the smallest. In
    // "1e" the exponent has no digits, so only the 1 counts.
    static const struct
    {
        const char *text;
        float expected;
    } cases[] = {
        {"120.5", 120.5f},
        {"-2.99", -2.99f},
        {"+7", 7.0f},
        {" -4.5e1", -45.0f},
        {"\r\n3", 3.0f},
        {"1E3", 1000.0f},
        {"2.5e-1", 0.25f},
        {"0x10", 16.0f},
        {"0X1p4", 16.0f},
        {"12abc", 12.0f},
        {"1e", 1.0f},
        {"5.x", 5.0f},
        {"abc", 0.0f},
        {"", 0.0f},
        {".", 0.0f},
        {"-", 0.0f},
        {"16777217", 16777216.0f},
        {"1e40", inf},
        {"-1e40", -inf},
        {"inf", inf},
        {"-INFINITY", -inf},
        {"1e-50", 0.0f},
    };
    for (const auto &c : cases)
        QTest::newRow(QByteArray(c.text).toPercentEncoding(" .+-").constData())
            << QByteArray(c.text) << c.expected;
}

void TestNumberReader::readsNumberSyntax()
{
    QFETCH(QByteArray, text);
    QFETCH(float, expected);

    // QCOMPARE allows floats a small tolerance, so the bit comparison after it is the strict
    // check.
    QCOMPARE(read(text), expected);
    QCOMPARE(bitsOf(read(text)), bitsOf(strtofInCLocale(text)));
}

void TestNumberReader::agreesBitForBitWithStrtof()
{
    NumberCorpus corpus(20261216);
    const QVector<QByteArray> fields = corpus.generate(300000);
    int fastPathCandidates = 0;
    for (const QByteArray &field : fields) {
        const float expected = strtofInCLocale(field);
        const float actual = read(field);
        // QFAIL leaves the slot, so the first mismatch ends the run; twelve significant digits are
        // enough to tell neighbouring floats apart in the message.
        if (bitsOf(actual) != bitsOf(expected)) {
            QFAIL(qPrintable(QStringLiteral("\"%1\": read %2, strtof gives %3")
                                 .arg(QString::fromLatin1(field))
                                 .arg(double(actual), 0, 'g', 12)
                                 .arg(double(expected), 0, 'g', 12)));
        }
        // The condition adds 0 or 1: "120.5" counts, "1e3" doesn't.
        fastPathCandidates += field.size() < 12 && !field.contains('e') && !field.contains('x');
    }
    // The corpus must exercise the fast path heavily, not only the general one.
    QVERIFY(fastPathCandidates > 50000);
    // NaN equals nothing, itself included, and -0 equals 0, so neither could be checked with a
    // plain comparison.
    QVERIFY(std::isnan(read("nan")));
    QVERIFY(std::signbit(read("-0")));
}

void TestNumberReader::recordsAgreeBitForBitWithStrtof()
{
    // Whole records of corpus fields: each ';'-terminated piece, up to the capacity, is what
    // strtof_l makes of it, and text after the last ';' counts for nothing. Short and long
    // records are read by different routes, so both are made, some ending in loose text.
    constexpr int capacity = 64;
    NumberCorpus corpus(161226);
    const QVector<QByteArray> fields = corpus.generate(60000);
    QRandomGenerator random(3);
    int next = 0;
    int longRecords = 0;
    for (int made = 0; made < 6000; ++made) {
        QByteArray record;
        // The upper bound is exclusive, giving 1 to 79 fields, so some records hold more than the
        // capacity of 64.
        const int fieldCount = random.bounded(1, 80);
        for (int i = 0; i < fieldCount; ++i)
            record += fields[next++ % fields.size()] + ';';
        if (random.bounded(4) == 0)
            record += fields[next++ % fields.size()];
        longRecords += record.size() > 256;

        QVector<float> expected;
        // Splitting yields one piece more than there are ';'. The first mid drops that tail, the
        // second applies the capacity: "1;2;3" has two terminators and leaves 1 and 2.
        for (const QByteArray &piece : record.split(';').mid(0, record.count(';')).mid(0, capacity))
            expected << strtofInCLocale(piece);
        float values[capacity];
        const int count = readFields(record.constData(), record.constData() + record.size(), ';',
                                     values, capacity);
        // Must precede the loop: values is uninitialised past count, and expected is indexed up to
        // count.
        QCOMPARE(count, expected.size());
        for (int i = 0; i < count; ++i) {
            if (bitsOf(values[i]) != bitsOf(expected[i]))
                QFAIL(qPrintable(
                    QStringLiteral("field %1 of \"%2\"").arg(i).arg(QString::fromLatin1(record))));
        }
    }
    QVERIFY(longRecords > 500);
}

void TestNumberReader::ignoresCommaDecimalLocale()
{
    const char *previous = std::setlocale(LC_ALL, nullptr);
    // Copied because a later setlocale call may overwrite the string it returned.
    const QByteArray saved(previous ? previous : "C");
    QVERIFY2(std::setlocale(LC_ALL, "de_DE.UTF-8"),
             "de_DE.UTF-8 missing: run scripts/install-deps");
    // Proves the locale really reads a comma decimal, so the check below means something.
    const double localeReading = std::strtod("120.5", nullptr);
    const float reading = read("120.5");
    const char scientific[] = "0.125e1";
    const float general = readNumberGeneral(scientific, scientific + 7);
    // Restored before the comparisons, since a failing QCOMPARE returns at once and would leave
    // the comma locale to later slots.
    std::setlocale(LC_ALL, saved.constData());

    QCOMPARE(localeReading, 120.0);
    QCOMPARE(reading, 120.5f);
    QCOMPARE(general, 1.25f);
}

void TestNumberReader::stopsAtFieldEnd()
{
    // The reader gets a field, not a terminated string: digits after its end never count.
    const char text[] = "12;34";
    QCOMPARE(readNumber(text, text + 2), 12.0f);
    QCOMPARE(readNumberGeneral(text, text + 2), 12.0f);
    const char longField[]
        = "1.000000000000000000000000000000000000000000000000000000000000000001e1;9";
    // sizeof includes the terminating null, so taking off 3 puts the end on the ';'. The exponent
    // comes last: a reader that cut the long digit run short would lose it and give 1 instead of
    // 10.
    QCOMPARE(readNumber(longField, longField + sizeof longField - 3), 10.0f);
}

QTEST_APPLESS_MAIN(TestNumberReader)
#include "tst_numberreader.moc"
