#pragma once

#include <QString>

#include <cstdio>

// One line on standard error, prefixed with the program's name and flushed at once,
// so that scripts and tests can follow the simulator as it runs.
inline void simLog(const QString &line)
{
    std::fprintf(stderr, "velmora-sim: %s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}
