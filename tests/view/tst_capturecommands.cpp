/*
 * Fills a link with records under a hand-driven clock, saves part of them through the dialog that
 * the action opens, and reads the file back. Each record's x is its step number, so the first and
 * last x in the file tell where the saved stretch begins and ends. The player has to be at its
 * moment before the action is triggered, since one kind of span is centred on that moment.
 */
#include "link/capturefile.h"
#include "link/receivedatafromserver.h"
#include "link/recordstream.h"
#include "support/modaldriver.h"
#include "support/records.h"
#include "view/capturecommands.h"
#include "view/historyplayer.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QGraphicsView>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>

// Save capture… through its dialog: the stretch chosen, and only it, lands in the file.
class TestCaptureCommands : public QObject
{
    Q_OBJECT

private slots:
    void savesTheSpanChosen_data();
    void savesTheSpanChosen();
};

void TestCaptureCommands::savesTheSpanChosen_data()
{
    QTest::addColumn<int>("span");
    QTest::addColumn<double>("around");
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("to");
    QTest::addColumn<int>("firstStep");
    QTest::addColumn<int>("lastStep");

    // Robot 0 steps one unit right every 100 ms for 20 s; the moment shown is 10 s in.
    static const struct
    {
        const char *name;
        // Index set in the dialog's spanBox; a row leaves at 0 the times its span does not use.
        int span;
        // In seconds, from and to being counted from the first record. With a step every 0.1 s, 5
        // to 7 becomes steps 50 to 70, and 2 around 10 becomes 80 to 120. Both ends are included,
        // so 3 to 3 still saves step 30.
        double around, from, to;
        int firstStep, lastStep;
    } rows[] = {
        {"all that is kept", 0, 0, 0, 0, 0, 200},
        {"the moment shown, 2 s around it", 1, 2, 0, 0, 80, 120},
        {"from 5 s to 7 s", 2, 0, 5, 7, 50, 70},
        {"from and to the same moment", 2, 0, 3, 3, 30, 30},
    };
    for (const auto &row : rows)
        QTest::newRow(row.name) << row.span << row.around << row.from << row.to << row.firstStep
                                << row.lastStep;
}

void TestCaptureCommands::savesTheSpanChosen()
{
    QFETCH(int, span);
    QFETCH(double, around);
    QFETCH(double, from);
    QFETCH(double, to);
    QFETCH(int, firstStep);
    QFETCH(int, lastStep);

    const qint64 start = 1'000'000;
    // The scene's clock reads this variable by reference, so it is declared before the link and
    // outlives it. Each record arrives at the instant set just before it.
    qint64 now = start;
    ReceiveDataFromServer link;
    link.scene.setClock([&now] { return now; });
    for (int step = 0; step <= 200; ++step) {
        now = start + step * 100;
        link.receiveBytes(records::robot(0, 200, 0, 0, step, 0));
    }
    QGraphicsView view(&link.scene);
    auto *player = new HistoryPlayer(&view, &link);
    new CaptureCommands(&view, &link, player);
    player->seek(start + 10'000);

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("span.capture"));
    // Set up ahead of the trigger, because the dialog is modal and has to be filled in and
    // accepted while it is open. The file is read straight after the trigger.
    whenModalShows<QDialog>([&](QDialog *dialog) {
        dialog->findChild<QComboBox *>(QStringLiteral("spanBox"))->setCurrentIndex(span);
        dialog->findChild<QDoubleSpinBox *>(QStringLiteral("aroundSpin"))->setValue(around);
        dialog->findChild<QDoubleSpinBox *>(QStringLiteral("fromSpin"))->setValue(from);
        dialog->findChild<QDoubleSpinBox *>(QStringLiteral("toSpin"))->setValue(to);
        dialog->findChild<QLineEdit *>(QStringLiteral("pathEdit"))->setText(path);
        dialog->accept();
    });
    for (QAction *action : view.actions()) {
        if (action->text() == QStringLiteral("Save capture…"))
            action->trigger();
    }

    // Where the robot stood in each record saved tells which instants the file holds.
    QVector<int> steps;
    QString error;
    QVERIFY2(readCapture(
                 path,
                 [&steps](qint64, const QByteArray &bytes) {
                     int from = 0;
                     std::string_view record;
                     RecordValues values;
                     uint32_t number = 0;
                     // nextRecord moves from onwards through these bytes until no record is left;
                     // one that readRecord turns down adds no step.
                     while (nextRecord(bytes, from, recordDelimiter, record)) {
                         if (ReceiveDataFromServer::readRecord(record, values, number))
                             steps << int(values[protocol::X]);
                     }
                 },
                 error),
             qPrintable(error));
    // first() and last() may not be called on an empty list.
    QVERIFY(!steps.isEmpty());
    QCOMPARE(steps.first(), firstStep);
    QCOMPARE(steps.last(), lastStep);
}

QTEST_MAIN(TestCaptureCommands)
#include "tst_capturecommands.moc"
