#pragma once

class BenchReport;

// Framing and number reading over a realistic simulator stream, against strtof_l per field
// and against a loop that only counts the delimiters.
void runParseBench(BenchReport &report, bool quick);
