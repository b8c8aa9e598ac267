/*
 * Drives the dialog through its widgets as a user would and reads the outcome from choice() and
 * fixedRange(). One test types into the filter and presses Return; the other goes from a range
 * that follows the robots to one the user fixes. Both results are optional, and an empty one is an
 * answer in itself: the record's own colour, or a range left to follow the robots.
 */
#include "view/colourbydialog.h"

#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QtTest>

// The list filtered as the user types, and Return taking the first that fits.
class TestColourByDialog : public QObject
{
    Q_OBJECT

private slots:
    void typingAndReturnPickAValue_data();
    void typingAndReturnPickAValue();
    void rangeFollowsTheRobotsUnlessFixed();
};

void TestColourByDialog::typingAndReturnPickAValue_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("field");

    // Stands for an empty choice(), which the test turns into -1 to compare it with a field's
    // number.
    constexpr int recordColour = -1;
    static const struct
    {
        const char *name;
        const char *typed;
        bool accepted;
        int field;
    } rows[] = {
        {"a value by part of its name", "batt", true, protocol::Battery},
        {"any case", "LIGHT 9", true, protocol::Light90},
        {"a flag", "load", true, protocol::Carrying},
        {"back to the record's colour", "record", true, recordColour},
        {"nothing typed: what was chosen stays", "", true, protocol::Speed},
        {"nothing fits: nothing is taken", "zzz", false, protocol::Speed},
    };
    for (const auto &row : rows)
        QTest::newRow(row.name) << QString::fromUtf8(row.typed) << row.accepted << row.field;
}

void TestColourByDialog::typingAndReturnPickAValue()
{
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    QFETCH(int, field);

    // Speed is chosen from the start, so the row that types nothing shows Return keeping it.
    ColourByDialog dialog(protocol::Speed);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto *filter = dialog.findChild<QLineEdit *>(QStringLiteral("filterEdit"));
    QVERIFY(filter->hasFocus());
    QTest::keyClicks(filter, typed);
    QTest::keyClick(filter, Qt::Key_Return);
    QCOMPARE(dialog.result() == QDialog::Accepted, accepted);
    // With "zzz" the dialog is not accepted, so that row's field is not compared.
    if (accepted) {
        const std::optional<protocol::Field> chosen = dialog.choice();
        QCOMPARE(chosen ? int(*chosen) : -1, field);
    }
}

void TestColourByDialog::rangeFollowsTheRobotsUnlessFixed()
{
    // Not fixed: the dialog offers the range the robots span as a start.
    ColourByDialog following(protocol::Battery, std::nullopt, {12, 87});
    QVERIFY(!following.fixedRange());
    auto *from = following.findChild<QDoubleSpinBox *>(QStringLiteral("fromSpin"));
    auto *to = following.findChild<QDoubleSpinBox *>(QStringLiteral("toSpin"));
    QCOMPARE(from->value(), 12.0);
    QCOMPARE(to->value(), 87.0);

    // Fixed by the user, its ends in order whichever way round they were typed.
    following.findChild<QGroupBox *>(QStringLiteral("fixedRangeBox"))->setChecked(true);
    // Both values lie outside a QDoubleSpinBox's default range of 0 to 99.99, so they hold only if
    // the dialog has widened it. Entered as 100 and -5.5, they come back as low -5.5 and high 100.
    from->setValue(100);
    to->setValue(-5.5);
    QVERIFY(following.fixedRange());
    QCOMPARE(following.fixedRange()->low, -5.5);
    QCOMPARE(following.fixedRange()->high, 100.0);

    // A range passed in as fixed wins over the one the robots span: the high end is 50, not 87.
    ColourByDialog fixed(protocol::Battery, BodyColouring::Range{0, 50}, {12, 87});
    QVERIFY(fixed.fixedRange());
    QCOMPARE(fixed.fixedRange()->high, 50.0);
}

QTEST_MAIN(TestColourByDialog)
#include "tst_colourbydialog.moc"
