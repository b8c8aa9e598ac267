/*
 * Takes the status label through the link's states, with PeerFixture as the server's end and the
 * clock in the test's hands. Watched ties the two together: a test changes the connection or moves
 * now, then calls shown(), which refreshes the label and returns its text. Silence is made by
 * moving the clock, not by waiting, while anything that crosses the socket is waited for with the
 * QTRY macros. The last test looks at the label inside the main window.
 */
#include "app/mainwindow.h"
#include "link/receivedatafromserver.h"
#include "panels/linkstatus.h"
#include "support/peerfixture.h"
#include "support/records.h"

#include <QStatusBar>
#include <QtTest>

namespace {

constexpr qint64 start = 1'800'000'000'000;

// A link on a clock of the test's own, and its status label.
struct Watched
{
    Watched()
    {
        // The clock reads the member at each call, so assigning now moves the link's time at once.
        // It holds this, so a Watched must stay where it was built.
        link.scene.setClock([this] { return now; });
    }

    QString shown()
    {
        status.refresh();
        return status.text();
    }

    // Declared in this order because status is built from the link's address; members are
    // destroyed in reverse, so status goes before the link.
    qint64 now = start;
    ReceiveDataFromServer link;
    LinkStatus status{&link};
};

} // namespace

// The link's state at the right end of the status bar.
class TestLinkStatus : public QObject
{
    Q_OBJECT

private slots:
    void notConnectedAtFirstAndAfterAFailedAttempt();
    void receivingThenCountingTheSilence();
    void peerClosingIsTold();
    void disconnectIsNotConnected();
    void eachStateHasItsOwnColour();
    void mainWindowShowsIt();
};

void TestLinkStatus::notConnectedAtFirstAndAfterAFailedAttempt()
{
    Watched watched;
    QCOMPARE(watched.shown(), QStringLiteral("not connected"));
    QVERIFY(!watched.link.connectToServer(QStringLiteral("127.0.0.1"), PeerFixture::closedPort()));
    QCOMPARE(watched.shown(), QStringLiteral("not connected"));
}

void TestLinkStatus::receivingThenCountingTheSilence()
{
    PeerFixture fixture;
    QVERIFY(fixture.listen());
    Watched watched;
    QVERIFY(fixture.connect(watched.link));
    fixture.send(records::robot(0, 1, 2, 3, 4, 5));
    // The record has to be applied while the clock still stands at start, since the silence below
    // is counted from there.
    QTRY_COMPARE(watched.link.appliedRecordCount(), 1u);
    QCOMPARE(watched.shown(), QStringLiteral("receiving"));

    // The limit is tested from both sides: 1999 ms is still receiving, 2000 ms is silence. Seconds
    // are cut, not rounded, so 7500 ms reads as 7 s.
    watched.now = start + 1999;
    QCOMPARE(watched.shown(), QStringLiteral("receiving"));
    watched.now = start + 2000;
    QCOMPARE(watched.shown(), QStringLiteral("no data for 2 s"));
    watched.now = start + 7500;
    QCOMPARE(watched.shown(), QStringLiteral("no data for 7 s"));
    QCOMPARE(watched.status.state(), LinkStatus::State::Silent);

    // A record ends the silence.
    fixture.send(records::robot(0, 1, 2, 3, 4, 5));
    // The clock stays at start + 7500, so it is the new record that ends the silence, not time
    // turned back.
    QTRY_COMPARE(watched.link.appliedRecordCount(), 2u);
    QCOMPARE(watched.shown(), QStringLiteral("receiving"));
}

void TestLinkStatus::peerClosingIsTold()
{
    PeerFixture fixture;
    QVERIFY(fixture.listen());
    Watched watched;
    QVERIFY(fixture.connect(watched.link));
    fixture.peer->disconnectFromHost();
    // Each retry calls shown() again, so the label is refreshed until the peer's closing has
    // arrived.
    QTRY_COMPARE_WITH_TIMEOUT(watched.shown(), QStringLiteral("closed by the server"), 20000);
    QCOMPARE(watched.status.state(), LinkStatus::State::ClosedByServer);
}

void TestLinkStatus::disconnectIsNotConnected()
{
    PeerFixture fixture;
    QVERIFY(fixture.listen());
    Watched watched;
    QVERIFY(fixture.connect(watched.link));
    // A new connection counts as receiving before its first record, as no time has passed on the
    // clock.
    QCOMPARE(watched.shown(), QStringLiteral("receiving"));
    watched.link.disconnectFromServer();
    QCOMPARE(watched.shown(), QStringLiteral("not connected"));
}

void TestLinkStatus::eachStateHasItsOwnColour()
{
    PeerFixture fixture;
    QVERIFY(fixture.listen());
    Watched watched;
    // A set keeps equal colours once, so it reaches four entries only if the four states all
    // differ.
    QSet<QRgb> colours;
    const auto colour = [&watched] {
        return watched.status.palette().color(QPalette::WindowText).rgb();
    };
    // Called for its refresh; the palette read by colour() is that of the last state shown.
    watched.shown();
    colours << colour();
    QVERIFY(fixture.connect(watched.link));
    watched.shown();
    colours << colour();
    watched.now = start + 5000;
    watched.shown();
    colours << colour();
    fixture.peer->disconnectFromHost();
    QTRY_COMPARE_WITH_TIMEOUT(watched.shown(), QStringLiteral("closed by the server"), 20000);
    colours << colour();
    QCOMPARE(colours.size(), 4);
    // Readable on the default palette: every one well apart from the window's own colour.
    const QColor window = watched.status.palette().color(QPalette::Window);
    // Both measures run from 0 to 255: on a white window, at 255, a colour's grey must be below
    // 165.
    for (QRgb rgb : qAsConst(colours))
        QVERIFY(qAbs(qGray(rgb) - window.lightness()) > 90);
}

void TestLinkStatus::mainWindowShowsIt()
{
    MainWindow window;
    auto *status = window.statusBar()->findChild<LinkStatus *>();
    QVERIFY(status);
    QCOMPARE(status->text(), QStringLiteral("not connected"));

    // The longest texts all at once do not widen the window beyond its start size.
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    for (QLabel *label : window.statusBar()->findChildren<QLabel *>())
        label->setText(
            QStringLiteral("Connected to address [simulator.example] on port [4294967295]."));
    // Layout requests are posted: let them all be handled before the size is judged.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
    // A status bar that needed more width would have pushed the window past its 640 pixels.
    QCOMPARE(window.size(), QSize(640, 480));
}

QTEST_MAIN(TestLinkStatus)
#include "tst_linkstatus.moc"
