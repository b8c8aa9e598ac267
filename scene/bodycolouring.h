#pragma once

#include "link/protocol.h"
#include "render/colourmap.h"

#include <QColor>
#include <QRectF>
#include <QString>
#include <QVector>

#include <optional>
#include <vector>

class QPainter;
class Robot;

// What colour robots' bodies take: their record's own until the user picks a carried value;
// then the value's colour along a map, over a range that follows the robots in view or that
// the user fixed. Draws the legend that says so.
class BodyColouring
{
public:
    struct Range
    {
        double low = 0;
        double high = 0;
    };

    // The values robots may be coloured by, in record order.
    static QVector<protocol::Field> choices();

    void colourBy(std::optional<protocol::Field> field);
    std::optional<protocol::Field> field() const { return chosen; }
    // A fixed range, or none to follow the robots shown.
    void fixRange(std::optional<Range> range);
    std::optional<Range> fixedRange() const { return fixed; }
    Range range() const { return current; }
    const ColourMap &map() const { return colourMap; }

    // Limits the automatic range, and the swarm's statistics, to the robots inside an area of
    // the scene; none: every robot shown.
    void limitTo(std::optional<QRectF> area) { studied = area; }
    const std::optional<QRectF> &limit() const { return studied; }
    bool counts(const Robot &robot) const;

    // Works the automatic range and the map out afresh from the robots a frame draws.
    void follow(const std::vector<Robot *> &shown);
    QColor bodyColour(const Robot &robot) const;
    // The colour of a value of the field chosen, along the map and range of the moment.
    QColor valueColour(double value) const;
    // In the painter's device pixels, in the top right corner, whatever the zoom.
    void drawLegend(QPainter *painter) const;

private:
    void chooseMap();

    std::optional<protocol::Field> chosen;
    std::optional<Range> fixed;
    std::optional<QRectF> studied;
    Range current;
    ColourMap colourMap;
};
