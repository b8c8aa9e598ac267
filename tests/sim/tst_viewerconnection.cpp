#include "sim/viewerconnection.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <memory>

namespace {

// A viewer connection over loopback whose viewer reads nothing until told to, so that the
// simulator's side of it fills and then holds records.
class StalledViewer
{
public:
    // By default the viewer's kernel takes little, so that the queue fills with little.
    bool connect(int kernelBytes = 16 << 10)
    {
        if (!server.listen(QHostAddress::LocalHost, 0))
            return false;
        viewer.connectToHost(QStringLiteral("127.0.0.1"), server.serverPort());
        if (!viewer.waitForConnected(5000) || !server.waitForNewConnection(5000))
            return false;
        viewer.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, kernelBytes);
        viewer.setReadBufferSize(1);
        QTcpSocket *socket = server.nextPendingConnection();
        socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, kernelBytes);
        connection = std::make_unique<ViewerConnection>(socket, 1, nullptr);
        return true;
    }

    // Queues far more than the kernels take and than the backlog limit: from then on records
    // are held. One robot's records, sent in one go, so that none of them is held.
    void fill()
    {
        const QByteArray filler = QByteArray("0;").repeated(40) + '$';
        const int count = int(32 * ViewerConnection::backlogLimit / filler.size());
        connection->send(filler.repeated(count));
        fillerBytes = qint64(count) * filler.size();
        QCoreApplication::processEvents();
    }

    // Closes the connection, which writes what is held, and reads everything to the end.
    QByteArray readAll()
    {
        viewer.setReadBufferSize(0);
        connection->close();
        QByteArray received;
        QDeadlineTimer deadline(60000);
        while (viewer.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            received += viewer.readAll();
        }
        return received + viewer.readAll();
    }

    QTcpServer server;
    QTcpSocket viewer;
    std::unique_ptr<ViewerConnection> connection;
    qint64 fillerBytes = 0;
};

} // namespace

class TestViewerConnection : public QObject
{
    Q_OBJECT

private slots:
    void heldRecordsAreEachRobotsNewest_data();
    void heldRecordsAreEachRobotsNewest();
    void whatTheKernelTakesIsNotHeld();
};

void TestViewerConnection::heldRecordsAreEachRobotsNewest_data()
{
    QTest::addColumn<QByteArrayList>("sent");
    QTest::addColumn<QByteArray>("held");

    struct Row
    {
        const char *name;
        QByteArrayList sent;
        const char *held;
    };
    // Held in the order robots were first held, each robot's newest record once.
    static const Row rows[] = {
        {"numbered robots", {"5;1$7;1$", "5;2$", "7;2$5;3$"}, "5;3$7;2$"},
        {"a robot's number with spaces is the same robot", {" 9;1$", "9 ;2$"}, "9 ;2$"},
        {"leading zeros: the same number, as the viewer reads it", {"007;1$", "7;2$"}, "7;2$"},
        {"names that are not numbers, by their text",
         {"a;1$b;1$", "a;2$", "7a;1$"},
         "a;2$b;1$7a;1$"},
        {"numbers past the robots' range are names too",
         {"65536;1$", "65535;1$", "65536;2$"},
         "65536;2$65535;1$"},
        {"an unterminated last record is held as it is", {"3;1$4;1"}, "3;1$4;1"},
    };
    for (const Row &row : rows)
        QTest::newRow(row.name) << row.sent << QByteArray(row.held);
}

void TestViewerConnection::heldRecordsAreEachRobotsNewest()
{
    QFETCH(QByteArrayList, sent);
    QFETCH(QByteArray, held);
    StalledViewer stalled;
    QVERIFY(stalled.connect());
    stalled.fill();
    for (const QByteArray &records : sent)
        stalled.connection->send(records);

    const QByteArray received = stalled.readAll();
    QCOMPARE(received.size(), stalled.fillerBytes + held.size());
    QCOMPARE(received.mid(int(stalled.fillerBytes)), held);
}

void TestViewerConnection::whatTheKernelTakesIsNotHeld()
{
    // Ticks of a thousand robots, each more than the backlog a viewer may have queued, sent
    // with no event loop between them, as a swarm at the cap sends them: the kernel has room
    // for them, so that none is a backlog and every record goes out.
    StalledViewer stalled;
    QVERIFY(stalled.connect(1 << 20));
    QByteArray ticks;
    for (int tick = 0; tick < 3; ++tick) {
        QByteArray records;
        for (int robot = 0; robot < 1000; ++robot)
            records += QByteArray::number(robot) + ';' + QByteArray::number(tick) + ';'
                       + QByteArray(ViewerConnection::backlogLimit / 1000, '0') + '$';
        QVERIFY(records.size() > ViewerConnection::backlogLimit);
        stalled.connection->send(records);
        ticks += records;
    }
    const QByteArray received = stalled.readAll();
    QCOMPARE(received.size(), ticks.size());
    QVERIFY(received == ticks);
}

QTEST_GUILESS_MAIN(TestViewerConnection)
#include "tst_viewerconnection.moc"
