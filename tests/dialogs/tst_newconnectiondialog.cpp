/*
 * Drives the connection dialog through its child widgets and compares what its accessors return
 * afterwards. The widgets hold what the user sees, while the address is handed over only once OK
 * is pressed, so most tests edit fields, press a button and then read. Tests that open a modal
 * window register a handler first, because the call that opens it does not return until the window
 * closes.
 */
#include "dialogs/newconnectiondialog.h"
#include "support/modaldriver.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

namespace {

// Gives null if no line edit has that object name, and callers use the result at once, so names
// here must match those set in the dialog.
QLineEdit *field(NewConnectionDialog &dialog, const char *name)
{
    return dialog.findChild<QLineEdit *>(QLatin1String(name));
}

// click() runs the connected slots before it returns, so results can be read right after, even if
// the dialog was never shown.
void press(NewConnectionDialog &dialog, QDialogButtonBox::StandardButton which)
{
    dialog.findChild<QDialogButtonBox *>("buttonBox")->button(which)->click();
}

} // namespace

class TestNewConnectionDialog : public QObject
{
    Q_OBJECT

private slots:
    void opensWithDefaults();
    void okOnUntouchedDialogGivesDefaults();
    void convertsPort_data();
    void convertsPort();
    void checkBoxEnablesImageChoice();
    void imageFileReturnedEvenWhenHidden();
    void cancelIsRejectedAndStoresNothing();
    void cancelledFileChooserClearsImageField();
};

void TestNewConnectionDialog::opensWithDefaults()
{
    NewConnectionDialog dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("New connection"));
    QCOMPARE(dialog.size(), QSize(346, 137));
    QCOMPARE(field(dialog, "lineEditAddress")->text(), QStringLiteral("localhost"));
    QCOMPARE(field(dialog, "lineEditPort")->text(), QStringLiteral("2222"));
    QVERIFY(field(dialog, "lineEditImage")->text().isEmpty());
    QVERIFY(field(dialog, "lineEditImage")->isEnabled());
    auto *checkBox = dialog.findChild<QCheckBox *>("checkBox");
    QCOMPARE(checkBox->text(), QStringLiteral("show sensor data image"));
    QVERIFY(checkBox->isChecked());
    auto *chooser = dialog.findChild<QToolButton *>("toolButton");
    QCOMPARE(chooser->text(), QStringLiteral("..."));
    QVERIFY(chooser->isEnabled());
    // Empty although the field already shows localhost: nothing has been accepted yet.
    QVERIFY(dialog.address().isEmpty());
    QVERIFY(dialog.imageFile().isEmpty());
}

void TestNewConnectionDialog::okOnUntouchedDialogGivesDefaults()
{
    NewConnectionDialog dialog;
    // The spy records only signals sent after it is made, so it must come before the press.
    QSignalSpy accepted(&dialog, &QDialog::accepted);
    press(dialog, QDialogButtonBox::Ok);

    QCOMPARE(accepted.count(), 1);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.address(), QStringLiteral("localhost"));
    QCOMPARE(dialog.port(), 2222u);
    QVERIFY(dialog.imageFile().isEmpty());
    QVERIFY(dialog.showImage());
}

void TestNewConnectionDialog::convertsPort_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<uint>("port");

    // Text that is no number, or is too large for 32 bits such as 99999999999, gives 0. A negative
    // wraps, -1 becoming 2^32 - 1 = 4294967295, while 70000 comes through unchanged and a leading
    // space is skipped.
    static const struct
    {
        const char *text;
        uint port;
    } cases[] = {
        {"2222", 2222u},     {"abc", 0u},       {"", 0u},     {"99999999999", 0u},
        {"-1", 4294967295u}, {"70000", 70000u}, {" 80", 80u},
    };
    // The empty text would leave its row without a name in the test output.
    for (const auto &c : cases)
        QTest::newRow(c.text[0] ? c.text : "empty") << QString::fromLatin1(c.text) << c.port;
}

void TestNewConnectionDialog::convertsPort()
{
    QFETCH(QString, text);
    QFETCH(uint, port);

    NewConnectionDialog dialog;
    field(dialog, "lineEditPort")->setText(text);
    press(dialog, QDialogButtonBox::Ok);
    QCOMPARE(dialog.port(), port);
}

void TestNewConnectionDialog::checkBoxEnablesImageChoice()
{
    NewConnectionDialog dialog;
    dialog.show();
    auto *checkBox = dialog.findChild<QCheckBox *>("checkBox");
    auto *chooser = dialog.findChild<QToolButton *>("toolButton");
    QLineEdit *image = field(dialog, "lineEditImage");

    QTest::mouseClick(checkBox, Qt::LeftButton);
    QVERIFY(!checkBox->isChecked());
    QVERIFY(!image->isEnabled());
    QVERIFY(!chooser->isEnabled());

    checkBox->setFocus();
    QTest::keyClick(checkBox, Qt::Key_Space);
    QVERIFY(checkBox->isChecked());
    QVERIFY(image->isEnabled());
    QVERIFY(chooser->isEnabled());
}

void TestNewConnectionDialog::imageFileReturnedEvenWhenHidden()
{
    NewConnectionDialog dialog;
    // The path need not exist: the text comes back as typed.
    field(dialog, "lineEditImage")->setText(QStringLiteral("/no/such/file.png"));
    // The box starts checked, so one click turns the image off; the path must survive that.
    dialog.findChild<QCheckBox *>("checkBox")->click();
    press(dialog, QDialogButtonBox::Ok);
    QVERIFY(!dialog.showImage());
    QCOMPARE(dialog.imageFile(), QStringLiteral("/no/such/file.png"));
}

void TestNewConnectionDialog::cancelIsRejectedAndStoresNothing()
{
    NewConnectionDialog dialog;
    field(dialog, "lineEditAddress")->setText(QStringLiteral("robots.example"));
    // Must be set before exec(), which blocks in its own event loop; with nobody to press Cancel
    // the test would never go on.
    whenModalShows<NewConnectionDialog>(
        [](NewConnectionDialog *shown) { press(*shown, QDialogButtonBox::Cancel); });
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
    QVERIFY(dialog.address().isEmpty());
    QVERIFY(dialog.imageFile().isEmpty());
}

void TestNewConnectionDialog::cancelledFileChooserClearsImageField()
{
    NewConnectionDialog dialog;
    field(dialog, "lineEditImage")->setText(QStringLiteral("/tmp/old.png"));
    QString caption;
    QStringList filters;
    // Title and filters are copied out while the chooser is open, for checking after it has
    // closed. The lambda writes to locals by reference, which works because click() below returns
    // only once the chooser is dismissed.
    whenModalShows<QFileDialog>([&](QFileDialog *chooser) {
        caption = chooser->windowTitle();
        filters = chooser->nameFilters();
        chooser->reject();
    });
    dialog.findChild<QToolButton *>("toolButton")->click();
    QCOMPARE(caption, QStringLiteral("Open File"));
    QCOMPARE(filters, QStringList{QStringLiteral("Files (*.png)")});
    // Cancelling does not keep the earlier choice: /tmp/old.png is replaced by an empty text.
    QVERIFY(field(dialog, "lineEditImage")->text().isEmpty());
}

QTEST_MAIN(TestNewConnectionDialog)
#include "tst_newconnectiondialog.moc"
