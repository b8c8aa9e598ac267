#pragma once

#include "sim/streamsource.h"
#include "sim/swarm.h"

#include <QTimer>

// Steps the swarm at the given rate and sends all its records every tick.
class SimulationSource : public StreamSource
{
    Q_OBJECT

public:
    SimulationSource(int robots, QSize arena, quint32 seed, double rate, QObject *parent = nullptr);

    QString prepare() override;
    QString describe() const override;

private:
    void tick();

    Swarm swarm;
    QTimer timer;
    double rate;
    quint32 seed;
};
