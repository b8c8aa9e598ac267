#include "history/fielddelta.h"
#include "history/recordfields.h"

#include <QtTest>

#include <algorithm>
#include <string>

// Records told by their difference from the one before must come back byte for byte, whatever
// their numbers look like: the history is only as exact as this.
class TestFieldDelta : public QObject
{
    Q_OBJECT

private slots:
    void givesBackEveryTextExactly_data();
    void givesBackEveryTextExactly();
    void numbersAloneUpdateInPlaceAndWriteBackTheText_data();
    void numbersAloneUpdateInPlaceAndWriteBackTheText();
    void smallChangesTakeFewBytes();
    void aChangeAnywhereComesBackExactly();
    void recordsDecodeFromTheirDecodedPredecessors();
};

namespace {

struct Pair
{
    const char *name;
    const char *previous;
    const char *text;
    // Only numbers change, each keeping its count of decimals.
    bool numbersOnly;
};

const Pair pairs[] = {
    {"first record", "", "0;242;36;36;1354.22;562.33;2.7865;1;54;", false},
    {"moved", "0;242;36;36;1354.22;562.33;2.7865;1;", "0;242;36;36;1351.70;563.26;2.7886;2;", true},
    {"sign change", "1;-0.01;5;", "1;0.02;-5;", true},
    {"minus zero stays", "1;0.00;0;", "1;-0.00;-0;", false},
    {"leading zeros stay", "1;7;0.5;", "1;007;00.5;", false},
    {"other decimals", "1;1.5;2;", "1;1.50;2.0;", false},
    {"not numbers", "1;2;3;", "1;nan;1e5;", false},
    {"half numbers", "1;2;3;4;", "1;.5;5.;+3;", false},
    {"empty fields", "1;;3;", "1;;;", false},
    {"more fields than before", "1;2;", "1;2;3;4;5;", false},
    {"fewer fields than before", "1;2;3;4;5;", "1;3;", false},
    {"text after the last field", "1;2;", "1;2;tail", false},
    {"other text after the last field", "1;2;tail", "1;3;toil", false},
    {"the same text after the last field", "1;2;tail", "1;3;tail", true},
    {"text after a moved number", "1;2;7;x;", "1;3;7;y;", false},
    {"no field at all", "1;2;", "just text", false},
    {"line break before the number", "\r\n0;1;", "\r\n0;2;", true},
    {"seven, eight and nine digits", "1;1234567;12345678;123456789;",
     "1;1234568;12345679;123456790;", true},
    {"long digit runs on both sides", "1;12345678.123456789;0.1234567890123456;",
     "1;12345679.123456788;0.1234567890123457;", true},
    {"digits up to the end of the text", "1;2;12345678", "1;3;12345679", false},
    {"seventeen digits", "1;12345678901234567;", "1;12345678901234568;", true},
    {"too many digits for a number", "1;123456789012345678;", "1;123456789012345679;", false},
    {"huge jump", "1;-99999999999999999;", "1;99999999999999999;", true},
    {"the longest number", "1;-1234567890123456.7;", "1;-1234567890123456.8;", true},
    {"a long field that begins as a number", "1;2;", "1;3.25xxxxxxxxxxxxxxxxxxxxxxxx;", false},
    {"a number that ends where a long field began", "1;3.25xxxxxxxxxxxxxxxxxxxxxxxx;", "1;3.25;",
     false},
    {"nothing changes", "1;2;x;", "1;2;x;", true},
    {"empty record", "1;2;", "", false},
};

// The encoding of `record` against `previous`, written as a key frame writes it.
QByteArray encoding(const RecordFields &previous, const RecordFields &record)
{
    QByteArray bytes(int(fielddelta::encodedBound(record.text().size())), Qt::Uninitialized);
    bytes.resize(int(fielddelta::encode(previous, record, bytes.data()) - bytes.constData()));
    return bytes;
}

// The encoding of `text` against `previous`, split into `record` on the way, as a chunk writes
// a record that arrives.
QByteArray splitEncoding(const RecordFields &previous, std::string_view text, RecordFields &record)
{
    QByteArray bytes(int(fielddelta::encodedBound(text.size())), Qt::Uninitialized);
    const char *const end = fielddelta::splitAndEncode(text, previous, record, bytes.data());
    bytes.resize(int(end - bytes.constData()));
    return bytes;
}

// Whether a record split against the one before holds what it would split into afresh: the
// same fields where they lie, with the same values, and the same text after them.
bool splitAsAfresh(const RecordFields &split, const RecordFields &afresh)
{
    if (split.text() != afresh.text() || split.count() != afresh.count()
        || split.tail() != afresh.tail())
        return false;
    for (size_t index = 0; index < split.count(); ++index) {
        const RecordFields::Field &mine = split.field(index);
        const RecordFields::Field &theirs = afresh.field(index);
        if (split.fieldText(index) != afresh.fieldText(index) || mine.start != theirs.start
            || mine.mantissa != theirs.mantissa || mine.decimals != theirs.decimals)
            return false;
    }
    return true;
}

} // namespace

void TestFieldDelta::givesBackEveryTextExactly_data()
{
    QTest::addColumn<QByteArray>("previous");
    QTest::addColumn<QByteArray>("text");
    for (const Pair &pair : pairs)
        QTest::newRow(pair.name) << QByteArray(pair.previous) << QByteArray(pair.text);
}

void TestFieldDelta::givesBackEveryTextExactly()
{
    QFETCH(QByteArray, previous);
    QFETCH(QByteArray, text);
    const RecordFields before(previous.toStdString());
    const QByteArray encoded = encoding(before, RecordFields(text.toStdString()));
    // Fields compared with the record before first must split and read as those read afresh,
    // and those found repeated must encode as the comparison would, into storage that held
    // another record.
    RecordFields hinted;
    hinted.assign(text.toStdString(), before);
    QCOMPARE(encoding(before, hinted), encoded);
    RecordFields split("other;record;of;more;fields;");
    QCOMPARE(splitEncoding(before, text.toStdString(), split), encoded);
    QCOMPARE(encoding(before, split), encoded);
    QVERIFY(splitAsAfresh(split, RecordFields(text.toStdString())));
    const char *at = encoded.constData();
    RecordFields decoded("leftover;1;");
    fielddelta::decode(before, at, decoded);
    QCOMPARE(QByteArray::fromStdString(std::string(decoded.text())), text);
    QCOMPARE(at, encoded.constData() + encoded.size());
}

void TestFieldDelta::numbersAloneUpdateInPlaceAndWriteBackTheText_data()
{
    QTest::addColumn<QByteArray>("previous");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("numbersOnly");
    for (const Pair &pair : pairs)
        QTest::newRow(pair.name) << QByteArray(pair.previous) << QByteArray(pair.text)
                                 << pair.numbersOnly;
}

// A walk passing over records shifts their numbers in place and writes the text only where it
// is read; anything more than numbers must be left whole to a full decoding.
void TestFieldDelta::numbersAloneUpdateInPlaceAndWriteBackTheText()
{
    QFETCH(QByteArray, previous);
    QFETCH(QByteArray, text);
    QFETCH(bool, numbersOnly);
    const RecordFields before(previous.toStdString());
    const QByteArray encoded = encoding(before, RecordFields(text.toStdString()));
    RecordFields updated = before;
    const char *at = encoded.constData();
    QCOMPARE(fielddelta::updateNumbers(at, updated), numbersOnly);
    QCOMPARE(at, encoded.constData() + (numbersOnly ? encoded.size() : 0));
    RecordFields written("leftover;1;");
    fielddelta::rewrite(updated, written);
    QCOMPARE(QByteArray::fromStdString(std::string(written.text())), numbersOnly ? text : previous);
    // Twice over: numbers shifted again from a record whose text is behind them.
    if (numbersOnly) {
        const QByteArray again = encoding(RecordFields(text.toStdString()), before);
        at = again.constData();
        QVERIFY(fielddelta::updateNumbers(at, updated));
        fielddelta::rewrite(updated, written);
        QCOMPARE(QByteArray::fromStdString(std::string(written.text())), previous);
    }
}

void TestFieldDelta::smallChangesTakeFewBytes()
{
    const std::string before = "0;242;36;36;1354.22;562.33;2.7865;1;54;38;90;255;255;255;255;";
    const std::string after = "0;242;36;36;1351.70;563.26;2.7886;2;54;43;90;255;255;255;255;";
    const QByteArray encoded = encoding(RecordFields(before), RecordFields(after));
    // A byte for each run of unchanged fields, two for each moved one, and the end: far below
    // the text's 62, and below a byte for every field.
    QVERIFY2(encoded.size() <= 15, qPrintable(QString::number(encoded.size())));
}

// Records are compared several bytes at a time: a change at any offset, on a field end or
// beside one, must still split the same fields from the changed ones.
void TestFieldDelta::aChangeAnywhereComesBackExactly()
{
    const std::string before = "7;242;36;36;1354.22;562.33;2.7865;1;54;38;90;255;255;text;;tail";
    const auto roundTrip = [&before](const std::string &text) {
        const QByteArray encoded = encoding(RecordFields(before), RecordFields(text));
        RecordFields split;
        if (splitEncoding(RecordFields(before), text, split) != encoded
            || !splitAsAfresh(split, RecordFields(text)))
            return false;
        const char *at = encoded.constData();
        RecordFields decoded;
        fielddelta::decode(RecordFields(before), at, decoded);
        // With the fields where they were, every field but the one changed costs a byte.
        const auto fields = std::count(text.begin(), text.end(), ';');
        const bool aligned = fields == std::count(before.begin(), before.end(), ';');
        return decoded.text() == text && (!aligned || encoded.size() <= fields + 2 * 12);
    };
    for (size_t offset = 0; offset <= before.size(); ++offset) {
        std::string inserted = before;
        inserted.insert(offset, 1, '5');
        QVERIFY2(roundTrip(inserted), qPrintable(QString::fromStdString(inserted)));
        if (offset == before.size())
            continue;
        std::string removed = before;
        removed.erase(offset, 1);
        QVERIFY2(roundTrip(removed), qPrintable(QString::fromStdString(removed)));
        for (const char replacement : {'9', ';', 'x'}) {
            std::string changed = before;
            changed[offset] = replacement;
            QVERIFY2(roundTrip(changed), qPrintable(QString::fromStdString(changed)));
        }
    }
}

// Decoding reads each record against the one decoded before it, as a walk through the history
// does: the numbers it takes from a decoded record must be those the encoder read from the text.
void TestFieldDelta::recordsDecodeFromTheirDecodedPredecessors()
{
    RecordFields previousRead;
    RecordFields previousDecoded;
    for (const Pair &pair : pairs) {
        for (const char *text : {pair.previous, pair.text, pair.text}) {
            RecordFields read;
            const QByteArray encoded = splitEncoding(previousRead, text, read);
            const char *at = encoded.constData();
            RecordFields decoded;
            fielddelta::decode(previousDecoded, at, decoded);
            QCOMPARE(decoded.text(), std::string_view(text));
            std::swap(previousRead, read);
            std::swap(previousDecoded, decoded);
        }
    }
}

QTEST_GUILESS_MAIN(TestFieldDelta)
#include "tst_fielddelta.moc"
