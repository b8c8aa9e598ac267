// Frames turned into the encoder's 4:2:0 pictures: the studio-range BT.601 values every player
// reads back, the colour differences of each 2 x 2 block's mean, odd sides laid out as ffmpeg
// lays them out, and the fast path giving the portable path's bytes.

#include "video/yuv420.h"

#include <QImage>
#include <QRandomGenerator>
#include <QtTest>

#include <algorithm>
#include <vector>

class TestYuv420 : public QObject
{
    Q_OBJECT

private slots:
    void aFlatColourGivesItsValuesEverywhere_data();
    void aFlatColourGivesItsValuesEverywhere();
    void colourDifferencesAreThoseOfTheBlocksMean();
    void theFastPathGivesThePortableBytes_data();
    void theFastPathGivesThePortableBytes();
};

namespace {

struct FlatRow
{
    const char *name;
    QRgb colour;
    int width, height;
    uchar y, u, v;
};

// The reference values of BT.601 in studio range; sizes that take the fast path, its tail, and
// odd sides.
const FlatRow flatRows[] = {
    {"black", qRgb(0, 0, 0), 36, 4, 16, 128, 128},
    {"white", qRgb(255, 255, 255), 36, 4, 235, 128, 128},
    {"red", qRgb(255, 0, 0), 36, 4, 81, 90, 240},
    {"green", qRgb(0, 255, 0), 36, 4, 145, 54, 34},
    {"blue", qRgb(0, 0, 255), 36, 4, 41, 240, 110},
    {"red, odd sides", qRgb(255, 0, 0), 17, 5, 81, 90, 240},
    {"blue, one pixel", qRgb(0, 0, 255), 1, 1, 41, 240, 110},
};

constexpr uchar unwritten = 0xa5;

// The frame's picture in a buffer a guard longer, every byte unwritten before.
std::vector<uchar> converted(const QImage &frame, qsizetype guard = 64)
{
    std::vector<uchar> out(size_t(yuv420::bytesFor(frame.size()) + guard), unwritten);
    yuv420::fromRgb32(frame, out.data());
    return out;
}

QImage noise(QSize size, quint32 seed)
{
    QImage frame(size, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            frame.setPixel(x, y, 0xff000000 | random.generate());
    return frame;
}

} // namespace

void TestYuv420::aFlatColourGivesItsValuesEverywhere_data()
{
    QTest::addColumn<int>("row");
    for (size_t i = 0; i < std::size(flatRows); ++i)
        QTest::newRow(flatRows[i].name) << int(i);
}

void TestYuv420::aFlatColourGivesItsValuesEverywhere()
{
    QFETCH(int, row);
    const FlatRow &flat = flatRows[row];
    QImage frame(flat.width, flat.height, QImage::Format_RGB32);
    frame.fill(flat.colour);
    const std::vector<uchar> out = converted(frame);

    const qsizetype lumaBytes = qsizetype(flat.width) * flat.height;
    const qsizetype differenceBytes = qsizetype((flat.width + 1) / 2) * ((flat.height + 1) / 2);
    QCOMPARE(yuv420::bytesFor(frame.size()), lumaBytes + 2 * differenceBytes);
    for (qsizetype i = 0; i < qsizetype(out.size()); ++i) {
        const uchar expected = i < lumaBytes                         ? flat.y
                               : i < lumaBytes + differenceBytes     ? flat.u
                               : i < lumaBytes + 2 * differenceBytes ? flat.v
                                                                     : unwritten;
        if (out[size_t(i)] != expected)
            QFAIL(qPrintable(QStringLiteral("byte %1 is %2, not %3")
                                 .arg(i)
                                 .arg(int(out[size_t(i)]))
                                 .arg(int(expected))));
    }
}

void TestYuv420::colourDifferencesAreThoseOfTheBlocksMean()
{
    // Red, green, blue and white average to a mid grey: no colour, whichever pixel one took.
    // Beside that block, one of red alone, along 32 columns so that the fast path does both.
    QImage frame(32, 2, QImage::Format_RGB32);
    frame.fill(qRgb(255, 0, 0));
    for (int x = 0; x < 16; x += 2) {
        frame.setPixel(x, 0, qRgb(255, 0, 0));
        frame.setPixel(x + 1, 0, qRgb(0, 255, 0));
        frame.setPixel(x, 1, qRgb(0, 0, 255));
        frame.setPixel(x + 1, 1, qRgb(255, 255, 255));
    }
    const std::vector<uchar> out = converted(frame);
    const uchar *const blue = out.data() + 64;
    const uchar *const red = blue + 16;
    QCOMPARE(int(out[0]), 81);
    QCOMPARE(int(out[1]), 145);
    QCOMPARE(int(out[32]), 41);
    QCOMPARE(int(out[33]), 235);
    for (int block = 0; block < 16; ++block) {
        const bool grey = block < 8;
        QCOMPARE(int(blue[block]), grey ? 128 : 90);
        QCOMPARE(int(red[block]), grey ? 128 : 240);
    }
}

void TestYuv420::theFastPathGivesThePortableBytes_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("whole blocks of sixteen") << QSize(1280, 8);
    QTest::newRow("a tail after them") << QSize(54, 6);
    QTest::newRow("odd sides") << QSize(37, 5);
}

void TestYuv420::theFastPathGivesThePortableBytes()
{
    QFETCH(QSize, size);
    const QImage frame = noise(size, quint32(size.width()));
    const std::vector<uchar> fast = converted(frame);

    // The same frame a pair of rows at a time, all of each through the portable path.
    std::vector<uchar> portable(fast.size(), unwritten);
    const int width = size.width(), height = size.height(), halfWidth = (width + 1) / 2;
    uchar *const blue = portable.data() + qsizetype(width) * height;
    uchar *const red = blue + qsizetype(halfWidth) * ((height + 1) / 2);
    for (int y = 0; y < height; y += 2) {
        const int below = std::min(y + 1, height - 1);
        uchar *const lumaTop = portable.data() + qsizetype(y) * width;
        const yuv420::RowPair rows{lumaTop, portable.data() + qsizetype(below) * width,
                                   blue + y / 2 * halfWidth, red + y / 2 * halfWidth};
        yuv420::rowPairPortable(reinterpret_cast<const QRgb *>(frame.constScanLine(y)),
                                reinterpret_cast<const QRgb *>(frame.constScanLine(below)), 0,
                                width, rows);
    }
    QVERIFY(fast == portable);
}

QTEST_APPLESS_MAIN(TestYuv420)
#include "tst_yuv420.moc"
