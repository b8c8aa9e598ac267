/*
 * Prints the collected goals as one aligned table and tells whether all of them were met, which is
 * also true of an empty report.
 */
#include "bench/benchreport.h"

#include <cstdio>

void BenchReport::print() const
{
    std::printf("\n%-44s %14s %14s %8s  %-36s %s\n", "goal", "measured", "reference", "ratio",
                "target", "met");
    for (const Row &row : rows) {
        // A reference of 0 marks a row without one; its ratio is printed as 0 instead of dividing
        // by it.
        const double ratio = row.reference > 0 ? row.measured / row.reference : 0;
        std::printf("%-44s %10.4g %-3s %10.4g %-3s %8.3f  %-36s %s\n", qPrintable(row.name),
                    row.measured, qPrintable(row.unit), row.reference, qPrintable(row.unit), ratio,
                    qPrintable(row.goal), row.met ? "yes" : "NO");
    }
    std::fflush(stdout);
}

bool BenchReport::allMet() const
{
    for (const Row &row : rows) {
        if (!row.met)
            return false;
    }
    return true;
}
