#include "sim/decimaltext.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace {

constexpr double powersOfTen[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
constexpr uint64_t wholePowersOfTen[] = {1,      10,      100,      1000,     10000,
                                         100000, 1000000, 10000000, 100000000};
// Scaled values below this are off by at most 2^-13 after the product's rounding, so that
// only one nearer a tie than twice that can round the wrong way.
constexpr double fastLimit = 0x1p40;
constexpr double nearTie = 0x1p-12;

// The scaled value rounded to a whole number as the exact product would be.
double roundedUnits(double value, double scale)
{
    const double scaled = value * scale;
    const double units = std::nearbyint(scaled);
    const double rest = scaled - units; // exact: the two are that near
    if (std::fabs(std::fabs(rest) - 0.5) > nearTie)
        return units;
    // Near a tie the exact product decides: fma subtracts the tie from it before rounding, so
    // the sign is the exact one.
    const double step = rest > 0 ? 1 : -1;
    const double beyondTie = std::fma(value, scale, -(units + step / 2));
    const double neighbour = units + step;
    if (beyondTie * step > 0 || (beyondTie == 0 && std::fmod(neighbour, 2) == 0))
        return neighbour;
    return units;
}

} // namespace

char *writeDecimal(char *at, double value, int decimals)
{
    const double scale = powersOfTen[decimals];
    if (!(std::fabs(value * scale) < fastLimit)) // also for infinities and NaN
        return std::to_chars(at, at + 20, value, std::chars_format::fixed, decimals).ptr;
    if (std::signbit(value))
        *at++ = '-';
    const auto units = uint64_t(std::fabs(roundedUnits(value, scale)));
    const uint64_t unit = wholePowersOfTen[decimals];
    at = std::to_chars(at, at + 20, units / unit).ptr;
    if (decimals == 0)
        return at;
    *at++ = '.';
    uint64_t fraction = units % unit;
    for (int digit = decimals - 1; digit >= 0; --digit) {
        at[digit] = char('0' + fraction % 10);
        fraction /= 10;
    }
    return at + decimals;
}
