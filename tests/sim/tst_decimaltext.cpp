#include "sim/decimaltext.h"

#include <QtTest>

#include <charconv>
#include <cmath>
#include <random>
#include <string>

namespace {

std::string fast(double value, int decimals)
{
    char text[32];
    return std::string(text, writeDecimal(text, value, decimals));
}

std::string reference(double value, int decimals)
{
    char text[32];
    return std::string(text,
                       std::to_chars(text, text + 20, value, std::chars_format::fixed, decimals)
                           .ptr);
}

struct Written
{
    const char *name;
    double value;
    int decimals;
    const char *text;
};

// Ties of the exact binary value, values whose product with the scale rounds onto or across a
// tie, signs that round away, and the ends of the fast path.
const Written writtenRows[] = {
    {"tie down to even", 0.125, 2, "0.12"},
    {"tie up to even", 0.375, 2, "0.38"},
    {"negative tie", -0.125, 2, "-0.12"},
    {"whole tie to even", 2.5, 0, "2"},
    {"whole tie up", 3.5, 0, "4"},
    {"0.015 is below its tie in binary", 0.015, 2, "0.01"},
    {"1.005 is below its tie in binary", 1.005, 2, "1.00"},
    {"1.015 is above its tie in binary", 1.015, 2, "1.01"},
    {"0.045 is above its tie in binary", 0.045, 2, "0.04"},
    {"negative to zero keeps its sign", -0.001, 2, "-0.00"},
    {"negative zero", -0.0, 2, "-0.00"},
    {"zero", 0.0, 4, "0.0000"},
    {"leading zeros of the fraction", 3.0007, 4, "3.0007"},
    {"heading", 6.28318, 4, "6.2832"},
    {"arena side", 65535.999, 2, "65536.00"},
    {"last of the fast path", 10995116277.75, 2, "10995116277.75"},
    {"past the fast path", 1e12 + 0.125, 2, "1000000000000.12"},
    {"eight decimals", 0.00123456789, 8, "0.00123457"},
    {"infinity", HUGE_VAL, 2, "inf"},
    {"not a number", std::nan(""), 2, "nan"},
};

} // namespace

// Fixed-point text the simulator's records carry: the digits to_chars gives, quicker.
class TestDecimalText : public QObject
{
    Q_OBJECT

private slots:
    void writesWhatToCharsWrites_data();
    void writesWhatToCharsWrites();
    void everyTieAndRandomValueAsToChars();
};

void TestDecimalText::writesWhatToCharsWrites_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("text");
    for (const Written &row : writtenRows)
        QTest::newRow(row.name) << row.value << row.decimals << QString::fromLatin1(row.text);
}

void TestDecimalText::writesWhatToCharsWrites()
{
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(QString, text);
    QCOMPARE(QString::fromStdString(reference(value, decimals)), text);
    QCOMPARE(QString::fromStdString(fast(value, decimals)), text);
}

void TestDecimalText::everyTieAndRandomValueAsToChars()
{
    int compared = 0;
    const auto check = [&compared](double value, int decimals) {
        const std::string written = fast(value, decimals);
        const std::string expected = reference(value, decimals);
        ++compared;
        if (written != expected) {
            QFAIL(qPrintable(
                QStringLiteral("%1 with %2 decimals: %3, not %4")
                    .arg(value, 0, 'g', 17)
                    .arg(decimals)
                    .arg(QString::fromStdString(written), QString::fromStdString(expected))));
        }
    };
    // Every value a few halvings below a whole number: the exact ties, and their neighbours
    // one unit in the last place away, where the rounded product lands on the tie.
    for (int whole = -20000; whole <= 20000; ++whole) {
        for (int halvings = 1; halvings <= 9; ++halvings) {
            const double tie = std::ldexp(double(whole), -halvings);
            for (const double value :
                 {tie, std::nextafter(tie, -HUGE_VAL), std::nextafter(tie, HUGE_VAL)}) {
                for (int decimals = 0; decimals <= 4; ++decimals)
                    check(value, decimals);
            }
        }
    }
    // Places and headings as a swarm has them, and the values between.
    std::mt19937_64 random(20261220);
    std::uniform_real_distribution<double> place(-70000, 70000);
    for (int i = 0; i < 300000; ++i) {
        const double value = place(random);
        check(value, 2);
        check(value / 10000, 4);
        check(value * 1e4, 8);
    }
    QVERIFY(compared > 2000000);
}

QTEST_MAIN(TestDecimalText)
#include "tst_decimaltext.moc"
