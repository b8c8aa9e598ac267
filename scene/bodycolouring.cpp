/*
 * Colours bodies by their own colour or by a chosen carried value, and draws the matching legend.
 * The chosen field and the current range together decide the kind of map, so a change to either
 * ends in chooseMap. Unless the range is fixed, follow has to run over a frame's robots before
 * their colours are asked for, or they are coloured along an earlier range.
 */
#include "scene/bodycolouring.h"

#include "render/logicalsize.h"
#include "scene/robot.h"

#include <QFontMetrics>
#include <QLocale>
#include <QPainter>

#include <algorithm>
#include <limits>

QVector<protocol::Field> BodyColouring::choices()
{
    QVector<protocol::Field> fields;
    for (int position = protocol::firstCarried; position < protocol::fieldCount; ++position)
        fields << protocol::fields[position].field;
    return fields;
}

void BodyColouring::colourBy(std::optional<protocol::Field> field)
{
    chosen = field;
    chooseMap();
}

void BodyColouring::fixRange(std::optional<Range> range)
{
    fixed = range;
    // Given none, the old numbers stay in force until the next follow measures new ones.
    if (fixed)
        current = *fixed;
    chooseMap();
}

void BodyColouring::follow(const std::vector<Robot *> &shown)
{
    if (!chosen || fixed)
        return;
    // Starts inside out, so the first robot counted sets both ends. If none counts, low stays
    // above high and the range falls back to 0 to 0.
    double low = std::numeric_limits<double>::infinity();
    double high = -low;
    for (const Robot *robot : shown) {
        if (!counts(*robot))
            continue;
        const double value = robot->carried(*chosen);
        low = std::min(low, value);
        high = std::max(high, value);
    }
    current = low <= high ? Range{low, high} : Range{};
    chooseMap();
}

bool BodyColouring::counts(const Robot &robot) const
{
    return !studied || studied->contains(robot.pos());
}

void BodyColouring::chooseMap()
{
    ColourMap::Kind kind = ColourMap::Kind::Sequential;
    // A flag takes two colours whatever its range. Otherwise zero must lie strictly inside: -2 to
    // 5 diverges, 0 to 5 stays sequential.
    if (chosen && protocol::fields[size_t(*chosen)].kind == protocol::Kind::Flag)
        kind = ColourMap::Kind::Binary;
    else if (current.low < 0 && current.high > 0)
        kind = ColourMap::Kind::Diverging;
    if (kind != colourMap.kind())
        colourMap = ColourMap(kind);
}

QColor BodyColouring::bodyColour(const Robot &robot) const
{
    return chosen ? valueColour(robot.carried(*chosen)) : robot.color;
}

QColor BodyColouring::valueColour(double value) const
{
    if (colourMap.kind() == ColourMap::Kind::Binary)
        return QColor(colourMap.colourAt(value != 0 ? 1 : 0));
    // Either side of zero, zero stays white in the middle of the map.
    const double reach = std::max(-current.low, current.high);
    // A range of -2 to 5 has a reach of 5 and is mapped as -5 to 5; drawLegend must widen it
    // likewise for its end labels to be true.
    const bool diverging = colourMap.kind() == ColourMap::Kind::Diverging;
    return QColor(colourMap.colourOf(value, diverging ? -reach : current.low,
                                     diverging ? reach : current.high));
}

void BodyColouring::drawLegend(QPainter *painter) const
{
    if (!chosen)
        return;
    const auto &info = protocol::fields[size_t(*chosen)];
    const QString unit = QString::fromUtf8(info.unit);
    const QString name = QString::fromUtf8(info.name)
                         + (unit.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(unit));
    const bool diverging = colourMap.kind() == ColourMap::Kind::Diverging;
    const double reach = std::max(-current.low, current.high);
    const double low = diverging ? -reach : current.low;
    const double high = diverging ? reach : current.high;
    const QLocale locale;

    painter->save();
    painter->resetTransform();
    painter->setRenderHint(QPainter::Antialiasing, false);
    const QFontMetrics metrics(painter->font());
    const int line = metrics.height();
    const int width = std::max(160, metrics.horizontalAdvance(name) + 16);
    const int deviceWidth = int(logicalSizeOf(*painter->device()).width());
    // Room for the name, the bar and the end labels, one text line each, plus gaps: with lines of
    // 16 the box is 72 high, the bar fills rows 24 to 39 and the labels start at row 43.
    const QRect box(deviceWidth - width - 8, 8, width, 3 * line + 24);
    painter->fillRect(box, QColor(255, 255, 255, 220));
    painter->setPen(Qt::black);
    painter->drawText(box.adjusted(8, 4, -8, 0), Qt::AlignLeft | Qt::AlignTop, name);
    const QRect bar(box.left() + 8, box.top() + line + 8, box.width() - 16, line);
    // Divided by one less than the width, so that the last column shows the map's very end: a bar
    // of 144 runs from 0 / 143 to 143 / 143.
    for (int x = 0; x < bar.width(); ++x)
        painter->fillRect(QRect(bar.left() + x, bar.top(), 1, bar.height()),
                          QColor(colourMap.colourAt(double(x) / std::max(1, bar.width() - 1))));
    const QRect ends(bar.left(), bar.bottom() + 4, bar.width(), line);
    painter->drawText(ends, Qt::AlignLeft | Qt::AlignTop, locale.toString(low, 'g', 6));
    painter->drawText(ends, Qt::AlignRight | Qt::AlignTop, locale.toString(high, 'g', 6));
    painter->restore();
}
