/*
 * A repeating timer steps the swarm once per tick and emits the records of all robots as one
 * chunk. It starts in prepare() without waiting for a viewer, so a late viewer joins a stream
 * already under way.
 */
#include "sim/simulationsource.h"

#include <cmath>

SimulationSource::SimulationSource(int robots, QSize arena, quint32 seed, double rate,
                                   QObject *parent)
    : StreamSource(parent)
    , swarm(robots, arena, seed, rate)
    , rate(rate)
    , seed(seed)
{
    timer.setTimerType(Qt::PreciseTimer);
    connect(&timer, &QTimer::timeout, this, &SimulationSource::tick);
}

QString SimulationSource::prepare()
{
    // Rounded to whole milliseconds: 60 Hz gives 17. The rate limit of 1000 keeps the interval at
    // 1 or more.
    timer.start(int(std::lround(1000.0 / rate)));
    return QString();
}

QString SimulationSource::describe() const
{
    return QStringLiteral("%1 robots at %2 Hz, seed %3")
        .arg(swarm.robots().size())
        .arg(rate)
        .arg(seed);
}

void SimulationSource::tick()
{
    swarm.step();
    emit bytesReady(swarm.records());
}
