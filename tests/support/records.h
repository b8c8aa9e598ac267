#pragma once

#include "link/protocol.h"

#include <QByteArray>
#include <QList>
#include <QVector>

// Builds stream text the way a simulator sends it.
namespace records {

// The greeting a viewer sends, as bytes.
inline QByteArray greeting()
{
    return QByteArray(protocol::greeting.data(), int(protocol::greeting.size()));
}

// One record of exactly the given numbers, each followed by ';', then '$'.
inline QByteArray fromNumbers(const QVector<QByteArray> &numbers)
{
    QByteArray text;
    for (const QByteArray &number : numbers)
        text += number + ';';
    return text + '$';
}

// A full 25-number record with the given robot, colour, position and heading, other numbers 0.
inline QByteArray robot(int number, int red, int green, int blue, double x, double y,
                        double heading = 0)
{
    QVector<QByteArray> numbers{QByteArray::number(number), QByteArray::number(red),
                                QByteArray::number(green),  QByteArray::number(blue),
                                QByteArray::number(x),      QByteArray::number(y),
                                QByteArray::number(heading)};
    numbers.resize(25);
    for (QByteArray &n : numbers) {
        if (n.isEmpty())
            n = "0";
    }
    return fromNumbers(numbers);
}

// The record with the number at the given position replaced by other text.
inline QByteArray withField(const QByteArray &record, int position, const QByteArray &text)
{
    QList<QByteArray> fields = record.split(';');
    fields[position] = text;
    return fields.join(';');
}

} // namespace records
