/*
 * Samples the chosen map into a table once, at construction, so that a lookup only clamps a
 * fraction and rounds it to an index. colourOf turns a value into a fraction of its range and
 * leaves the rest to colourAt.
 */
#include "render/colourmap.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Viridis, sampled at nine even steps; between them the map is interpolated.
const std::vector<QRgb> viridis = {0x440154, 0x472c7a, 0x3b518b, 0x2c718e, 0x21908d,
                                   0x27ad81, 0x5cc863, 0xaadc32, 0xfde725};
// Blue through white to red, which colour-blind eyes tell apart as well.
const std::vector<QRgb> blueWhiteRed = {0x2166ac, 0x92c5de, 0xf7f7f7, 0xf4a582, 0xb2182b};

QRgb mix(QRgb from, QRgb to, double share)
{
    const auto channel = [share](int a, int b) { return int(std::lround(a + (b - a) * share)); };
    return qRgb(channel(qRed(from), qRed(to)), channel(qGreen(from), qGreen(to)),
                channel(qBlue(from), qBlue(to)));
}

QRgb along(const std::vector<QRgb> &stops, double fraction)
{
    const double at = fraction * double(stops.size() - 1);
    // Held one short of the last stop: at fraction 1 with nine stops, at is 8 and below 7, so the
    // share is 1 and below + 1 stays inside. Needs two stops or more.
    const auto below = std::min(size_t(at), stops.size() - 2);
    return mix(stops[below], stops[below + 1], at - double(below));
}

} // namespace

ColourMap::ColourMap(Kind kind)
    : mapKind(kind)
{
    for (int step = 0; step < steps; ++step) {
        const double fraction = double(step) / (steps - 1);
        switch (kind) {
        case Kind::Sequential:
            table[size_t(step)] = along(viridis, fraction);
            break;
        case Kind::Diverging:
            table[size_t(step)] = along(blueWhiteRed, fraction);
            break;
        case Kind::Binary:
            // The stops carry no alpha, and mix, whose qRgb makes colours opaque, is bypassed
            // here.
            table[size_t(step)] = 0xff000000 | (fraction < 0.5 ? viridis.front() : viridis.back());
            break;
        }
    }
}

QRgb ColourMap::colourAt(double fraction) const
{
    // Must precede the clamp, which lets NaN through to the index.
    if (!std::isfinite(fraction))
        return noValue;
    const double clamped = std::clamp(fraction, 0.0, 1.0);
    return table[size_t(std::lround(clamped * (steps - 1)))];
}

QRgb ColourMap::colourOf(double value, double low, double high) const
{
    if (!std::isfinite(value))
        return noValue;
    // Negated so that a NaN bound lands here too, as does a reversed range.
    if (!(high > low))
        return colourAt(0.5);
    return colourAt((value - low) / (high - low));
}
