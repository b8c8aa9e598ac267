#pragma once

// Writes `value` at `at` with `decimals` decimals (0 to 8), the very text std::to_chars writes
// in fixed notation: the exact binary value rounded, a tie to the even neighbour, the sign of a
// negative value kept where it rounds to zero. Writes at most 20 characters; returns where the
// text ends. A third of the time to_chars takes, for the records of a swarm at the cap.
char *writeDecimal(char *at, double value, int decimals);
