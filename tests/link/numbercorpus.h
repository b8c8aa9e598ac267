/*
 * Builds a list of byte strings that look like number fields, or nearly so. generate() joins three
 * sources: a fixed list, fields assembled from random parts, and decimal texts at or next to the
 * midpoint of two neighbouring floats. The random parts and the midpoints draw from one seeded
 * generator, so adding, removing or reordering a draw changes what later draws yield.
 */
#pragma once

#include <QByteArray>
#include <QRandomGenerator>
#include <QVector>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

// Generates number fields of every form the strtod syntax knows, plus junk around them,
// long digit strings, float boundaries and exact halfway cases between adjacent floats.
class NumberCorpus
{
public:
    explicit NumberCorpus(quint32 seed)
        : random(seed)
    {}

    QVector<QByteArray> generate(int randomCount)
    {
        QVector<QByteArray> corpus = fixedCases();
        for (int i = 0; i < randomCount; ++i)
            corpus << randomField();
        // Adds 4000 entries whatever randomCount is: each of the 2000 midpoints is written in two
        // forms.
        corpus << halfwayCases(2000);
        return corpus;
    }

private:
    static QVector<QByteArray> fixedCases()
    {
        // Floats from 2^24 to 2^25 are 2 apart, so 16777217 is a tie that goes to the even
        // 16777216, while 16777219 goes up to 16777220. 7e-46 lies just under half the smallest
        // subnormal float and rounds to zero.
        return {"",
                " ",
                "+",
                "-",
                ".",
                "-.",
                "e5",
                ".e1",
                "0",
                "-0",
                "+0",
                "00",
                "0.",
                ".5",
                "5.",
                "16777216",
                "16777217",
                "16777218",
                "16777219",
                "33554431",
                "0.1",
                "0.2",
                "0.3",
                "3.4028234e38",
                "3.4028235e38",
                "3.4028236e38",
                "1e39",
                "1e40",
                "-1e40",
                "1.17549435e-38",
                "1.4e-45",
                "7e-46",
                "1e-50",
                "0x",
                "0x1p3",
                "0X1P-3",
                "0x1.8",
                "0xg",
                "00x1",
                "inf",
                "INF",
                "-Inf",
                "infinity",
                "INFINITY",
                "infin",
                "nan",
                "NaN",
                "-nan",
                "nan(123)",
                "nanx",
                "1e",
                "1e+",
                "1e-",
                "1.5e3x",
                "12abc",
                "abc",
                " -4.5e1",
                "\t\n\v\f\r 7",
                "1,5",
                "1.2.3",
                "--1",
                "+-1",
                "0.0000000001",
                "0.00000000001",
                "9999999999.5",
                "1234567890123456789012345",
                "123.4567"};
    }

    // A count of 0 gives an empty text, which lets callers leave out a whole run of digits.
    QByteArray digits(int count)
    {
        QByteArray text;
        for (int i = 0; i < count; ++i)
            text += char('0' + random.bounded(10));
        return text;
    }

    // The list must not be empty. An entry listed twice is drawn twice as often.
    QByteArray pick(const QVector<QByteArray> &choices)
    {
        return choices[random.bounded(choices.size())];
    }

    QByteArray randomField()
    {
        QByteArray text = pick({"", "", "", " ", "\t", "\r\n", "  "});
        text += pick({"", "", "-", "+"});
        switch (random.bounded(8)) {
        case 0:
            text += pick({"inf", "INF", "infinity", "nan", "NAN", "nAn", "Infinity"});
            break;
        case 1:
            text += "0" + pick({"x", "X"}) + digits(random.bounded(6))
                    + pick({"", ".8", "p2", "P-4", "g"});
            break;
        case 2:
            text += digits(1 + random.bounded(40)) + "." + digits(random.bounded(40));
            break;
        default:
            // Five of the eight draws land here. Both digit runs may be empty, so the body can be
            // a lone point or nothing, and the exponent below may have no digits.
            text += digits(random.bounded(9)) + pick({"", ".", "."}) + digits(random.bounded(8));
            if (random.bounded(4) == 0)
                text += pick({"e", "E"}) + pick({"", "-", "+"}) + digits(random.bounded(3));
            break;
        }
        text += pick({"", "", "", "abc", " ", "e", "x", ".5", "\n"});
        return text;
    }

    // Exact decimal midpoints between neighbouring floats, where rounding must tie to even.
    QVector<QByteArray> halfwayCases(int count)
    {
        QVector<QByteArray> cases;
        for (int i = 0; i < count; ++i) {
            float low;
            do {
                // The mask clears the sign and the lowest exponent bit; the largest pattern left
                // is FLT_MAX.
                const quint32 bits = random.generate() & 0x7f7fffffu;
                std::memcpy(&low, &bits, sizeof low);
            } while (!std::isfinite(low));
            const float high = std::nextafter(low, FLT_MAX);
            // Exact, since a midpoint needs only one bit more than a float has, and a double has
            // plenty.
            const double midpoint = (double(low) + double(high)) / 2;
            char text[1100];
            std::snprintf(text, sizeof text, "%.1000g", midpoint);
            cases << QByteArray(text);
            // Nine digits usually miss the tie slightly: after 2 the midpoint is
            // 2.00000011920928955078125, which ties to 2, but 2.00000012 rounds up to the next
            // float.
            std::snprintf(text, sizeof text, "%.9g", midpoint);
            cases << QByteArray(text);
        }
        return cases;
    }

    QRandomGenerator random;
};
