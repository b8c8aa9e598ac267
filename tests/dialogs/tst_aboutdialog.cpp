/*
 * Checks the about dialog from outside, reaching its widgets by object name: title, size, buttons,
 * text styling and closing. Every check builds its own dialog on the stack, so no state passes
 * from one to the next. The two data-driven checks take their rows from the function of the same
 * name ending in _data, which Qt Test runs first.
 */
#include "dialogs/aboutdialog.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QtTest>

class TestAboutDialog : public QObject
{
    Q_OBJECT

private slots:
    void showsTitleSizeAndButtons();
    void paragraphsKeepTheirLook_data();
    void paragraphsKeepTheirLook();
    void textIsReadOnlyButSelectable();
    void bothButtonsClose_data();
    void bothButtonsClose();
};

void TestAboutDialog::showsTitleSizeAndButtons()
{
    AboutDialog dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("About Simulator Velmora - Viewer"));
    QCOMPARE(dialog.size(), QSize(400, 190));
    auto *buttons = dialog.findChild<QDialogButtonBox *>("buttonBox");
    QCOMPARE(buttons->standardButtons(), QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QCOMPARE(buttons->orientation(), Qt::Horizontal);
}

void TestAboutDialog::paragraphsKeepTheirLook_data()
{
    QTest::addColumn<int>("paragraph");
    QTest::addColumn<QString>("text");
    QTest::addColumn<Qt::Alignment>("alignment");
    QTest::addColumn<qreal>("pointSize");
    QTest::addColumn<QColor>("color");

    // Left invalid on purpose: it marks rows whose text must carry no colour of its own, which
    // isValid() tells apart later.
    const QColor defaultColor;
    QTest::newRow("name") << 0 << "Simulator Velmora - Viewer" << Qt::Alignment(Qt::AlignHCenter)
                          << 14.0 << defaultColor;
    QTest::newRow("warning") << 1 << "unstable version only for testing"
                             << Qt::Alignment(Qt::AlignHCenter) << 12.0 << QColor("#aa0000");
    QTest::newRow("blank 12pt") << 2 << "" << Qt::Alignment(Qt::AlignHCenter) << 12.0
                                << defaultColor;
    QTest::newRow("details") << 3 << "Detailed information will be added later."
                             << Qt::Alignment(Qt::AlignLeft) << 10.0 << defaultColor;
    QTest::newRow("blank 10pt") << 4 << "" << Qt::Alignment(Qt::AlignLeft) << 10.0 << defaultColor;
}

void TestAboutDialog::paragraphsKeepTheirLook()
{
    QFETCH(int, paragraph);
    QFETCH(QString, text);
    QFETCH(Qt::Alignment, alignment);
    QFETCH(qreal, pointSize);
    QFETCH(QColor, color);

    AboutDialog dialog;
    const QTextDocument *document = dialog.findChild<QTextEdit *>("textEdit")->document();
    // Rows cover blocks 0 to 4; blocks 5 and 6 are only checked for having text, in
    // textIsReadOnlyButSelectable().
    QCOMPARE(document->blockCount(), 7);
    const QTextBlock block = document->findBlockByNumber(paragraph);
    QCOMPARE(block.text(), text);
    // The mask drops vertical flags, so only left, centre or right is compared.
    QCOMPARE(block.blockFormat().alignment() & Qt::AlignHorizontal_Mask, alignment);

    QTextCursor cursor(block);
    // A cursor reports the format of the character before it, so it has to step past the first
    // one. In a blank paragraph that step would land in the next block, hence the block's own
    // format there.
    cursor.movePosition(QTextCursor::NextCharacter);
    const QTextCharFormat format = text.isEmpty() ? block.charFormat() : cursor.charFormat();
    QCOMPARE(format.fontPointSize(), pointSize);
    if (color.isValid())
        QCOMPARE(format.foreground().color(), color);
    else
        QVERIFY(!format.hasProperty(QTextFormat::ForegroundBrush));
}

void TestAboutDialog::textIsReadOnlyButSelectable()
{
    AboutDialog dialog;
    auto *text = dialog.findChild<QTextEdit *>("textEdit");
    QVERIFY(text->isReadOnly());
    QVERIFY(text->textInteractionFlags() & Qt::TextSelectableByMouse);
    QVERIFY(!text->document()->findBlockByNumber(5).text().isEmpty());
    QVERIFY(!text->document()->findBlockByNumber(6).text().isEmpty());
}

void TestAboutDialog::bothButtonsClose_data()
{
    QTest::addColumn<int>("button");
    // Kept as int, a type the test tables know without registration, and cast back when the button
    // is looked up.
    QTest::newRow("OK") << int(QDialogButtonBox::Ok);
    QTest::newRow("Cancel") << int(QDialogButtonBox::Cancel);
}

void TestAboutDialog::bothButtonsClose()
{
    QFETCH(int, button);

    AboutDialog dialog;
    // A dialog never shown is already invisible, so without this the last check would pass
    // whatever the button did.
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    dialog.findChild<QDialogButtonBox *>("buttonBox")
        ->button(QDialogButtonBox::StandardButton(button))
        ->click();
    QVERIFY(!dialog.isVisible());
}

// Widgets need the QApplication this main creates.
QTEST_MAIN(TestAboutDialog)
#include "tst_aboutdialog.moc"
