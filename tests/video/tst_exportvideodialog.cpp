/*
 * Checks the export dialog by setting its child widgets and reading back either its choice or the
 * widgets' own state. Each test fills a context from one shared helper, changes what matters to
 * it, and only then builds the dialog. Widgets are found by object name, so those names, and the
 * order of the combo box entries, are part of what the tests depend on.
 */
#include "video/exportvideodialog.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QStandardItemModel>
#include <QtTest>

class TestExportVideoDialog : public QObject
{
    Q_OBJECT

private slots:
    void spanChosenStaysWithinWhatIsKept_data();
    void spanChosenStaysWithinWhatIsKept();
    void followNeedsASelection();
    void withoutAnEncoderOffersPictures();
};

namespace {

ExportVideoDialog::Context keptTwentySeconds(double shown)
{
    ExportVideoDialog::Context context;
    context.keptSeconds = 20;
    context.shownSeconds = shown;
    // Both sides are odd, so rounding shows in the choice: 617x383 must come out as 616x382.
    context.viewSize = QSize(617, 383);
    context.offeredPath = QStringLiteral("/tmp/swarm.mp4");
    return context;
}

} // namespace

void TestExportVideoDialog::spanChosenStaysWithinWhatIsKept_data()
{
    QTest::addColumn<int>("span");
    QTest::addColumn<double>("shown");
    QTest::addColumn<double>("around");
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("to");
    QTest::addColumn<double>("expectedFrom");
    QTest::addColumn<double>("expectedTo");

    // The span is an index into spanBox: 0 everything, 1 around the moment shown, 2 from and to.
    // Around reaches that far to each side and is cut at the ends, not shifted: shown 1 with 5
    // around gives -4 to 6, kept as 0 to 6.
    static const struct
    {
        const char *name;
        int span;
        double shown, around, from, to, expectedFrom, expectedTo;
    } rows[] = {
        {"all that is kept", 0, 7, 5, 0, 0, 0, 20},
        {"around the moment shown", 1, 10, 2.5, 0, 0, 7.5, 12.5},
        {"around, near the oldest", 1, 1, 5, 0, 0, 0, 6},
        {"around, near the present", 1, 19, 5, 0, 0, 14, 20},
        {"from and to", 2, 7, 5, 3.5, 9, 3.5, 9},
        {"from and to, beyond what is kept", 2, 7, 5, 3, 99, 3, 20},
    };
    for (const auto &row : rows)
        QTest::newRow(row.name) << row.span << row.shown << row.around << row.from << row.to
                                << row.expectedFrom << row.expectedTo;
}

void TestExportVideoDialog::spanChosenStaysWithinWhatIsKept()
{
    QFETCH(int, span);
    QFETCH(double, shown);
    QFETCH(double, around);
    QFETCH(double, from);
    QFETCH(double, to);
    QFETCH(double, expectedFrom);
    QFETCH(double, expectedTo);

    ExportVideoDialog dialog(keptTwentySeconds(shown));
    dialog.findChild<QComboBox *>("spanBox")->setCurrentIndex(span);
    // Every box is set whatever the span, so values belonging to another span must not leak in:
    // the first row sets 5 around and still expects 0 to 20.
    dialog.findChild<QDoubleSpinBox *>("aroundSpin")->setValue(around);
    dialog.findChild<QDoubleSpinBox *>("fromSpin")->setValue(from);
    dialog.findChild<QDoubleSpinBox *>("toSpin")->setValue(to);
    const ExportVideoDialog::Choice choice = dialog.choice();
    QCOMPARE(choice.fromSeconds, expectedFrom);
    QCOMPARE(choice.toSeconds, expectedTo);
    // The defaults: 30 frames a second, the view's size made even, the view as it is.
    QCOMPARE(choice.framesPerSecond, 30.0);
    QCOMPARE(choice.size, QSize(616, 382));
    QCOMPARE(choice.framing, ExportOptions::Framing::Area);
    QCOMPARE(choice.path, QStringLiteral("/tmp/swarm.mp4"));
}

void TestExportVideoDialog::followNeedsASelection()
{
    for (const bool selected : {false, true}) {
        ExportVideoDialog::Context context = keptTwentySeconds(0);
        context.hasSelection = selected;
        ExportVideoDialog dialog(context);
        auto *framing = dialog.findChild<QComboBox *>("framingBox");
        // The cast holds while the box keeps a QStandardItemModel, QComboBox's default; single
        // entries are disabled through its items.
        auto *model = qobject_cast<QStandardItemModel *>(framing->model());
        QCOMPARE(model->item(2)->isEnabled(), selected);
    }
}

void TestExportVideoDialog::withoutAnEncoderOffersPictures()
{
    ExportVideoDialog::Context context = keptTwentySeconds(0);
    context.picturesOnly = true;
    ExportVideoDialog dialog(context);
    // A child widget counts as visible only once its window is shown, so the note check needs
    // this.
    dialog.show();
    auto *note = dialog.findChild<QLabel *>("noteLabel");
    QVERIFY(note->isVisible());
    QVERIFY(note->text().contains(QStringLiteral("ffmpeg")));
    QVERIFY(note->text().contains(QStringLiteral("PNG")));
}

QTEST_MAIN(TestExportVideoDialog)
#include "tst_exportvideodialog.moc"
