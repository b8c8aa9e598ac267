#pragma once

#include <cstdint>

// Number reading for the record stream: the syntax of strtod in the "C" locale
// (leading white space, sign, decimal digits with fraction and exponent, 0x hex,
// inf, infinity and nan in any case), longest valid beginning, nothing valid = 0,
// rounded to the nearest float. Independent of the process locale.

// The general path: exactly what strtof_l gives under the "C" locale.
float readNumberGeneral(const char *begin, const char *end);

// Same result, bit for bit, as readNumberGeneral; plain decimals take a fast path.
float readNumber(const char *begin, const char *end);

// The value of a decimal already read digit by digit, `mantissa` x 10^-`decimals`, bit for bit
// what readNumber gives for its text; false when it cannot be had without the text.
bool decimalValue(int64_t mantissa, int decimals, float &value);

// Reads the terminated fields of [begin, end) into values[0], values[1], ... in one pass,
// at most `capacity` of them; text after the last terminator is ignored.
// Returns how many values were written.
int readFields(const char *begin, const char *end, char terminator, float *values, int capacity);

// How many fields readFields would find in [begin, end) with room for all: the terminators.
int countFields(const char *begin, const char *end, char terminator);
