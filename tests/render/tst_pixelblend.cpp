// Figure rows blended four and eight pixels at a time give the one-at-a-time path's pixels to
// the bit, whatever the mix of cover and overlay, and leave the pixels past the row alone.

#include "render/pixelblend.h"

#include <QRandomGenerator>
#include <QtTest>

#include <functional>
#include <vector>

class TestPixelBlend : public QObject
{
    Q_OBJECT

private slots:
    void everyPathGivesThePortablePixels_data();
    void everyPathGivesThePortablePixels();
};

namespace {

// What a block of a figure's row is made of: a body edge is partly covered, an eye opaque,
// the corners around the figure clear.
enum class Cover { Clear, Full, Partial, Mixed };
enum class Overlay { Clear, Opaque, Translucent, Mixed };

struct BlendRow
{
    const char *name;
    int count;
    Cover cover;
    Overlay overlay;
};

// Lengths about the blocks of four and eight, each kind of pixel the paths take a shortcut on.
const BlendRow blendRows[] = {
    {"one pixel, mixed", 1, Cover::Mixed, Overlay::Mixed},
    {"three, partial under translucent", 3, Cover::Partial, Overlay::Translucent},
    {"four, full under clear", 4, Cover::Full, Overlay::Clear},
    {"seven, mixed", 7, Cover::Mixed, Overlay::Mixed},
    {"eight, clear under clear", 8, Cover::Clear, Overlay::Clear},
    {"eight, partial under opaque", 8, Cover::Partial, Overlay::Opaque},
    {"nine, full under translucent", 9, Cover::Full, Overlay::Translucent},
    {"twelve, partial under clear", 12, Cover::Partial, Overlay::Clear},
    {"sixteen, clear under translucent", 16, Cover::Clear, Overlay::Translucent},
    {"seventeen, mixed", 17, Cover::Mixed, Overlay::Mixed},
    {"thirty-five, mixed", 35, Cover::Mixed, Overlay::Mixed},
    {"two hundred and three, mixed", 203, Cover::Mixed, Overlay::Mixed},
};

uchar coverOf(Cover cover, QRandomGenerator &random)
{
    switch (cover) {
    case Cover::Clear:
        return 0;
    case Cover::Full:
        return 255;
    case Cover::Partial:
        return uchar(1 + random.bounded(254));
    case Cover::Mixed:
        break;
    }
    return coverOf(Cover(random.bounded(3)), random);
}

uint overlayOf(Overlay overlay, QRandomGenerator &random)
{
    const QRgb colour = random.generate();
    switch (overlay) {
    case Overlay::Clear:
        return 0;
    case Overlay::Opaque:
        return colour | 0xff000000;
    case Overlay::Translucent:
        return qPremultiply(
            qRgba(qRed(colour), qGreen(colour), qBlue(colour), int(1 + random.bounded(254))));
    case Overlay::Mixed:
        break;
    }
    return overlayOf(Overlay(random.bounded(3)), random);
}

using Path = std::function<int(uint *, const uchar *, const uint *, int, uint)>;

struct NamedPath
{
    const char *name;
    Path blend; // returns how many pixels it did; the portable path does the rest
};

std::vector<NamedPath> pathsOfThisProcessor()
{
    std::vector<NamedPath> paths{
        {"as the blender picks", [](uint *out, const uchar *c, const uint *o, int n, uint colour) {
             pixelblend::blendFigureRow(out, c, o, n, colour);
             return n;
         }}};
#ifdef __SSE2__
    paths.push_back({"four at a time", pixelblend::blendFigureRowSse2});
#endif
#ifdef PIXELBLEND_AVX2
    if (pixelblend::hasAvx2())
        paths.push_back({"eight at a time", pixelblend::blendFigureRowAvx2});
#endif
    return paths;
}

} // namespace

void TestPixelBlend::everyPathGivesThePortablePixels_data()
{
    QTest::addColumn<int>("row");
    for (size_t i = 0; i < std::size(blendRows); ++i)
        QTest::newRow(blendRows[i].name) << int(i);
}

void TestPixelBlend::everyPathGivesThePortablePixels()
{
    QFETCH(int, row);
    const BlendRow &shape = blendRows[row];
    QRandomGenerator random(quint32(row + 1));
    // A guard of pixels past the row, which no path may touch.
    const int guard = 8;
    std::vector<uchar> coverage(size_t(shape.count + guard));
    std::vector<uint> overlay(coverage.size()), window(coverage.size()), layer(coverage.size());
    for (size_t x = 0; x < coverage.size(); ++x) {
        coverage[x] = coverOf(shape.cover, random);
        overlay[x] = overlayOf(shape.overlay, random);
        window[x] = random.generate() | 0xff000000;
        layer[x] = overlayOf(Overlay::Mixed, random);
    }
    const uint colour = qRgb(200, 120, 40); // bodies are opaque

    // Onto a window's opaque pixels, and into a layer's premultiplied ones.
    for (const std::vector<uint> *canvas : {&window, &layer}) {
        std::vector<uint> expected = *canvas;
        pixelblend::blendFigureRowPortable(expected.data(), coverage.data(), overlay.data(),
                                           shape.count, colour);
        for (const NamedPath &path : pathsOfThisProcessor()) {
            std::vector<uint> blended = *canvas;
            const int done = path.blend(blended.data(), coverage.data(), overlay.data(),
                                        shape.count, colour);
            QVERIFY2(done >= 0 && done <= shape.count, path.name);
            pixelblend::blendFigureRowPortable(blended.data() + done, coverage.data() + done,
                                               overlay.data() + done, shape.count - done, colour);
            for (size_t x = 0; x < blended.size(); ++x) {
                const QByteArray where = QByteArray(path.name)
                                         + (canvas == &window ? ", window" : ", layer") + ", pixel "
                                         + QByteArray::number(qulonglong(x));
                QVERIFY2(blended[x] == expected[x], where.constData());
            }
        }
    }
}

QTEST_APPLESS_MAIN(TestPixelBlend)
#include "tst_pixelblend.moc"
