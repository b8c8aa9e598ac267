/*
 * Checks the colour ColourMap gives a value within a range, for its sequential, diverging and
 * two-valued kinds. Each table row holds a value, the range's two ends and the exact colour
 * expected, and Qt Test runs the checking slot once per row, with a new map of that row's kind.
 */
#include "render/colourmap.h"

#include <QtTest>

#include <cmath>
#include <limits>

class TestColourMap : public QObject
{
    Q_OBJECT

private slots:
    void valuesTakeTheirColours_data();
    void valuesTakeTheirColours();
};

void TestColourMap::valuesTakeTheirColours_data()
{
    // An int, so that the enum needs no registering as a metatype.
    QTest::addColumn<int>("kind");
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::addColumn<uint>("colour");

    using Kind = ColourMap::Kind;
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double infinity = std::numeric_limits<double>::infinity();
    // 50 in 0 to 100 lies halfway and gives 0xff21908d; a range of 3 to 3, or one with a NaN end,
    // expects that same middle colour. A NaN or infinite value expects noValue, but a finite 1e9
    // the high end.
    static const struct
    {
        const char *name;
        Kind kind;
        double value, low, high;
        QRgb colour;
    } rows[] = {
        {"viridis, low end", Kind::Sequential, 0, 0, 100, 0xff440154},
        {"viridis, high end", Kind::Sequential, 100, 0, 100, 0xfffde725},
        {"viridis, middle", Kind::Sequential, 50, 0, 100, 0xff21908d},
        {"below a fixed range: the low end", Kind::Sequential, -7, 0, 100, 0xff440154},
        {"above a fixed range: the high end", Kind::Sequential, 1e9, 0, 100, 0xfffde725},
        {"a range of one value: the middle", Kind::Sequential, 3, 3, 3, 0xff21908d},
        {"not a number", Kind::Sequential, nan, 0, 100, ColourMap::noValue},
        {"infinite", Kind::Sequential, infinity, 0, 100, ColourMap::noValue},
        {"minus infinite", Kind::Sequential, -infinity, 0, 100, ColourMap::noValue},
        {"a range that is not a number", Kind::Sequential, 5, nan, 100, 0xff21908d},
        {"diverging, zero is white", Kind::Diverging, 0, -10, 10, 0xfff7f7f7},
        {"diverging, low end", Kind::Diverging, -10, -10, 10, 0xff2166ac},
        {"diverging, high end", Kind::Diverging, 10, -10, 10, 0xffb2182b},
        {"diverging, not a number", Kind::Diverging, nan, -10, 10, ColourMap::noValue},
        {"two values, 0", Kind::Binary, 0, 0, 1, 0xff440154},
        {"two values, 1", Kind::Binary, 1, 0, 1, 0xfffde725},
    };
    // Streamed in the order the columns were added, cast to exactly their types.
    for (const auto &row : rows)
        QTest::newRow(row.name) << int(row.kind) << row.value << row.low << row.high
                                << uint(row.colour);
}

void TestColourMap::valuesTakeTheirColours()
{
    QFETCH(int, kind);
    QFETCH(double, value);
    QFETCH(double, low);
    QFETCH(double, high);
    QFETCH(uint, colour);

    const ColourMap map{ColourMap::Kind(kind)};
    // Compared as hexadecimal text, so that a failure shows the channels as aarrggbb.
    QCOMPARE(QString::number(map.colourOf(value, low, high), 16), QString::number(colour, 16));
}

QTEST_APPLESS_MAIN(TestColourMap)
#include "tst_colourmap.moc"
