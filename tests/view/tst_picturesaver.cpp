#include "support/robotarena.h"
#include "view/picturesaver.h"

#include <QTemporaryDir>
#include <QtTest>

using robotarena::Arena;
using robotarena::start;

// Save picture: the view as shown, to PNG or JPEG, at the screen's own pixels (run again on a
// screen scaled to 200 %).
class TestPictureSaver : public QObject
{
    Q_OBJECT

private slots:
    void savesThePictureAndTellsWhyNot();
};

void TestPictureSaver::savesThePictureAndTellsWhyNot()
{
    Arena arena;
    QVERIFY(QTest::qWaitForWindowExposed(&arena.view));
    PictureSaver saver(&arena.view);
    QTemporaryDir dir;
    for (const char *name : {"shot.png", "shot.jpg"}) {
        const QString path = dir.filePath(QLatin1String(name));
        QCOMPARE(saver.save(path), QString());
        const QImage saved(path);
        QVERIFY2(!saved.isNull(), name);
        // Every pixel of the screen's: on one scaled to 200 %, twice the view's size each way.
        const double ratio = arena.view.viewport()->devicePixelRatioF();
        QCOMPARE(saved.size(), arena.view.viewport()->size() * ratio);
        const QColor body = saved.pixelColor(arena.onScreen(7, QPointF(0, 10)) * ratio);
        const QColor expected = arena.link.scene.robots[7]->color;
        // JPEG is lossy: near the colour, not exactly it.
        QVERIFY2(qAbs(body.red() - expected.red()) + qAbs(body.green() - expected.green())
                         + qAbs(body.blue() - expected.blue())
                     <= (QByteArray(name).endsWith("png") ? 0 : 24),
                 qPrintable(body.name()));
    }
    QVERIFY(!saver.save(dir.filePath(QStringLiteral("no/such/folder/shot.png"))).isEmpty());
    QVERIFY(PictureSaver::defaultPath(QDateTime(QDate(2026, 12, 16), QTime(20, 5, 9)))
                .endsWith(QStringLiteral("velmora-2026-12-16-200509.png")));
}

QTEST_MAIN(TestPictureSaver)
#include "tst_picturesaver.moc"
