#include "link/numberreader.h"

#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <locale.h>
#include <string>

namespace {

locale_t cLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return locale;
}

bool isCSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Powers of ten that a float holds exactly (5^10 < 2^24).
constexpr float exactPowersOfTen[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
constexpr int maxFastFractionDigits = 10;
constexpr uint64_t maxFastMantissa = uint64_t(1) << 24;
constexpr int maxCountedDigits = 18;

} // namespace

float readNumberGeneral(const char *begin, const char *end)
{
    // strtof_l needs a terminated copy; fields are short, so the stack usually suffices.
    char small[64];
    std::string large;
    const auto length = size_t(end - begin);
    const char *text;
    if (length < sizeof small) {
        std::copy(begin, end, small);
        small[length] = '\0';
        text = small;
    } else {
        large.assign(begin, end);
        text = large.c_str();
    }
    return strtof_l(text, nullptr, cLocale());
}

float readNumber(const char *begin, const char *end)
{
    // Fast path: [space][sign]digits[.digits] whose digits form an integer of at most
    // 2^24 with at most ten of them after the point. Then mantissa and power of ten are
    // both exact floats, and one float division rounds exactly as strtof would.
    const char *p = begin;
    while (p != end && isCSpace(*p))
        ++p;
    const bool negative = p != end && *p == '-';
    if (p != end && (*p == '-' || *p == '+'))
        ++p;

    uint64_t mantissa = 0;
    int digits = 0;
    int fractionDigits = 0;
    for (; p != end && isDigit(*p); ++p, ++digits)
        mantissa = mantissa * 10 + uint64_t(*p - '0');
    if (p != end && *p == '.') {
        for (++p; p != end && isDigit(*p); ++p, ++digits, ++fractionDigits)
            mantissa = mantissa * 10 + uint64_t(*p - '0');
    }

    const bool mayContinue = p != end && (*p == 'e' || *p == 'E' || *p == 'x' || *p == 'X');
    if (digits == 0 || digits > maxCountedDigits || mayContinue || mantissa > maxFastMantissa
        || fractionDigits > maxFastFractionDigits) {
        return readNumberGeneral(begin, end);
    }
    const float magnitude = float(mantissa) / exactPowersOfTen[fractionDigits];
    return negative ? -magnitude : magnitude;
}
