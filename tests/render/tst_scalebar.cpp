#include "render/scalebar.h"

#include <QtTest>

#include <cmath>

class TestScaleBar : public QObject
{
    Q_OBJECT

private slots:
    void roundLengthIsOneTwoOrFiveTimesAPowerOfTen_data();
    void roundLengthIsOneTwoOrFiveTimesAPowerOfTen();
};

void TestScaleBar::roundLengthIsOneTwoOrFiveTimesAPowerOfTen_data()
{
    QTest::addColumn<double>("most");
    QTest::addColumn<double>("length");

    static const struct
    {
        const char *name;
        double most;
        double length;
    } rows[] = {
        {"exactly one", 1, 1},
        {"just under two", 1.999, 1},
        {"exactly a thousand", 1000, 1000},
        {"two hundred and fifty", 250, 200},
        {"seven hundred", 700, 500},
        {"tiny", 0.0034, 0.002},
        {"far out", 7.3e12, 5e12},
        {"nothing", 0, 0},
        {"negative", -5, 0},
        {"not a number", std::nan(""), 0},
        {"infinite", INFINITY, 0},
    };
    for (const auto &row : rows)
        QTest::newRow(row.name) << row.most << row.length;
}

void TestScaleBar::roundLengthIsOneTwoOrFiveTimesAPowerOfTen()
{
    QFETCH(double, most);
    QFETCH(double, length);
    QCOMPARE(ScaleBar::roundLength(most), length);
}

QTEST_GUILESS_MAIN(TestScaleBar)
#include "tst_scalebar.moc"
