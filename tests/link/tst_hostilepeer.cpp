#include "link/receivedatafromserver.h"
#include "scene/robot.h"
#include "support/peerfixture.h"
#include "support/processmemory.h"
#include "support/records.h"

#include <QtTest>

namespace {

// A record with the given text at every one of the 25 positions but the robot number.
QByteArray everyPositionIs(const QByteArray &text)
{
    QByteArray record = records::robot(1, 1, 1, 1, 1, 1);
    for (int position = 1; position < 25; ++position)
        record = records::withField(record, position, text);
    return record;
}

QByteArray recordOfNumbers(int count)
{
    QByteArray record;
    for (int i = 0; i < count; ++i)
        record += QByteArray::number(i % 7) + ';';
    return record + '$';
}

#ifndef VELMORA_SANITIZE
// The link's buffer and the socket's own may each fill up to the bound, and the allocator may
// keep those pages, plus some as other pages are touched; a stream that is kept would grow by
// its size, which is far more.
constexpr qint64 allowedGrowthKiB = (2 * ReceiveDataFromServer::maxBufferedBytes) / 1024 + 4 * 1024;
#endif
constexpr int overlongStreamBytes = 8 * ReceiveDataFromServer::maxBufferedBytes;

} // namespace

// Whatever a peer sends, the viewer stays up, keeps its memory bounded and applies the next
// valid record.
class TestHostilePeer : public QObject
{
    Q_OBJECT

private slots:
    void survivesAndRecovers_data();
    void survivesAndRecovers();
    void peerClosingMidRecord();
    void peerThatNeverSends();
    void unresolvableHost();
    void connectDisconnectChurnLeavesNothingBehind();
};

void TestHostilePeer::survivesAndRecovers_data()
{
    QTest::addColumn<QByteArray>("hostile");

    QTest::newRow("8 bounds without '$'") << QByteArray(overlongStreamBytes, '7');
    for (const char *number : {"4294967295", "-1", "1e30", "nan", "inf", "65536"})
        QTest::newRow(qPrintable(QStringLiteral("robot %1").arg(QLatin1String(number))))
            << records::withField(records::robot(0, 1, 1, 1, 1, 1), 0, number);
    for (const char *text : {"nan", "inf", "-inf", "1e39", "-99999999999"})
        QTest::newRow(qPrintable(QStringLiteral("%1 everywhere").arg(QLatin1String(text))))
            << everyPositionIs(text);
    for (int count : {0, 3, 24, 26, 64, 200})
        QTest::newRow(qPrintable(QStringLiteral("%1 numbers").arg(count)))
            << recordOfNumbers(count);
    QTest::newRow("zero bytes") << QByteArray("1;2;\0\0\0;3;$\0$", 14) + QByteArray(4096, '\0');
    QTest::newRow("a million empty records") << QByteArray(1000000, '$');
}

void TestHostilePeer::survivesAndRecovers()
{
    QFETCH(QByteArray, hostile);

    PeerFixture fixture;
    QVERIFY(fixture.listen());
    ReceiveDataFromServer link;
    QVERIFY(fixture.connect(link));
    const qint64 before = processmemory::residentKiB();

    fixture.send(hostile);
    QTRY_COMPARE_WITH_TIMEOUT(PeerFixture::clientSocket(link)->bytesAvailable(), qint64(0), 120000);
    const QByteArray valid = records::robot(2, 10, 20, 30, 40, 50);
    const auto applied = [&link] {
        return link.scene.robots.size() > 2 && link.scene.robots[2]->x == 40.0f;
    };
    // '$' first: whatever the hostile bytes left unfinished ends there, and is dropped. A zero
    // byte drops the rest of the block it arrives in, and the valid record may share a block
    // with the hostile bytes' tail, so it is sent again until it lands.
    QDeadlineTimer deadline(120000);
    do
        fixture.send('$' + valid);
    while (!QTest::qWaitFor(applied, 1000) && !deadline.hasExpired());
    QVERIFY(applied());
    QCOMPARE(link.scene.robots[2]->color, QColor(10, 20, 30));
    QVERIFY(link.scene.robots.size() <= 3);
    QVERIFY(link.bufferedBytes() <= ReceiveDataFromServer::maxBufferedBytes);
    hostile.clear();
    hostile.squeeze();
#ifndef VELMORA_SANITIZE
    const qint64 grown = processmemory::residentKiB() - before;
    QVERIFY2(grown < allowedGrowthKiB, qPrintable(QStringLiteral("grew by %1 KiB").arg(grown)));
#else
    Q_UNUSED(before);
#endif
}

void TestHostilePeer::peerClosingMidRecord()
{
    PeerFixture fixture;
    QVERIFY(fixture.listen());
    ReceiveDataFromServer link;
    QVERIFY(fixture.connect(link));
    fixture.send(records::robot(0, 1, 2, 3, 4, 5) + "1;255;0;0;12");
    fixture.peer->disconnectFromHost();
    QTRY_COMPARE(link.appliedRecordCount(), 1u);
    QTRY_COMPARE(PeerFixture::clientSocket(link)->state(), QAbstractSocket::UnconnectedState);

    // A new connection starts clean: the unfinished record is gone.
    QVERIFY(fixture.connect(link));
    fixture.send(records::robot(3, 9, 9, 9, 33, 44));
    QTRY_COMPARE(link.appliedRecordCount(), 2u);
    QCOMPARE(link.scene.robots[3]->x, 33.0f);
    QCOMPARE(link.scene.robots.size(), 4);
}

void TestHostilePeer::peerThatNeverSends()
{
    PeerFixture fixture;
    QVERIFY(fixture.listen());
    ReceiveDataFromServer link;
    QVERIFY(fixture.connect(link));
    QCoreApplication::processEvents();
    QCOMPARE(link.appliedRecordCount(), 0u);
    link.disconnectFromServer();
    QVERIFY(fixture.connect(link));
    fixture.send(records::robot(0, 1, 2, 3, 4, 5));
    QTRY_COMPARE(link.appliedRecordCount(), 1u);
}

void TestHostilePeer::unresolvableHost()
{
    ReceiveDataFromServer link;
    QVERIFY(!link.connectToServer(QStringLiteral("no-such-host.invalid"), 2222));
    PeerFixture fixture;
    QVERIFY(fixture.listen());
    QVERIFY(fixture.connect(link));
    fixture.send(records::robot(0, 1, 2, 3, 4, 5));
    QTRY_COMPARE(link.appliedRecordCount(), 1u);
}

void TestHostilePeer::connectDisconnectChurnLeavesNothingBehind()
{
    PeerFixture fixture;
    QVERIFY(fixture.listen());
    ReceiveDataFromServer link;
    // One round first, so that lazily created Qt internals are not counted as growth.
    QVERIFY(fixture.connect(link));
    link.disconnectFromServer();
    delete fixture.peer;
    QTRY_VERIFY(link.findChildren<QTcpSocket *>().isEmpty());
    const int descriptors = processmemory::openFileDescriptors();
    const qint64 memory = processmemory::residentKiB();

    for (int cycle = 0; cycle < 200; ++cycle) {
        QVERIFY(fixture.connect(link));
        fixture.send(records::robot(cycle % 10, 1, 2, 3, cycle, 5));
        link.disconnectFromServer();
        delete fixture.peer;
    }
    QTRY_VERIFY_WITH_TIMEOUT(link.findChildren<QTcpSocket *>().isEmpty(), 60000);
    // Rounds that each left a socket open would leave 200 descriptors more. Qt may still be
    // looking up an earlier test's host name in a thread of its own, which holds a descriptor
    // or two for a while on a loaded machine: those are not the link's.
    QTRY_VERIFY2_WITH_TIMEOUT(processmemory::openFileDescriptors() - descriptors <= 2,
                              qPrintable(
                                  QStringLiteral("%1 descriptors more")
                                      .arg(processmemory::openFileDescriptors() - descriptors)),
                              60000);
#ifndef VELMORA_SANITIZE
    QVERIFY2(processmemory::residentKiB() - memory < 2048,
             qPrintable(
                 QStringLiteral("grew by %1 KiB").arg(processmemory::residentKiB() - memory)));
#else
    Q_UNUSED(memory);
#endif
}

QTEST_MAIN(TestHostilePeer)
#include "tst_hostilepeer.moc"
