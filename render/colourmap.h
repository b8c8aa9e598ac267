#pragma once

#include <QColor>
#include <QRgb>

#include <array>

// Turns numbers into colours along a map: viridis for values of one sign, a blue-to-red map
// through white for values either side of zero, two colours for values that are 0 or 1.
// A value that is not a number or infinite takes a grey of its own, outside every map.
class ColourMap
{
public:
    enum class Kind { Sequential, Diverging, Binary };

    static constexpr QRgb noValue = 0xff808080;

    explicit ColourMap(Kind kind = Kind::Sequential);

    Kind kind() const { return mapKind; }
    // The colour of `value` where the range runs from `low` to `high`; outside it, the nearer
    // end's. A range of one value gives the map's middle.
    QRgb colourOf(double value, double low, double high) const;
    // The colour a fraction of the way along the map, 0 to 1.
    QRgb colourAt(double fraction) const;

private:
    // Odd, so that the middle of the range has an entry of its own.
    static constexpr int steps = 257;

    Kind mapKind;
    std::array<QRgb, steps> table{};
};
