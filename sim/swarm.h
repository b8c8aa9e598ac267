#pragma once

#include <QByteArray>
#include <QRandomGenerator>
#include <QSize>
#include <QVector>

#include <cstdint>

// Robots wandering in a walled arena, stepped at a fixed rate so that a seed always gives the
// same stream. Each record carries the values that protocol::fields names: wall distances
// capped at 255, light sensors 0-255 (one per 45-degree sector from the heading, toward a
// light at the arena's centre).
class Swarm
{
public:
    Swarm(int robots, QSize arena, quint32 seed, double rate);

    void step();
    // Every robot's record of the current tick, in robot order.
    QByteArray records() const;

    struct Color
    {
        int red = 0;
        int green = 0;
        int blue = 0;
        bool operator==(const Color &other) const
        {
            return red == other.red && green == other.green && blue == other.blue;
        }
    };

    struct Robot
    {
        Color color;
        double x = 0;
        double y = 0;
        double heading = 0;
        double speed = 0;
        double turnRate = 0;
        double battery = 100;
        bool bumped = false;
        bool carrying = false;
    };
    const QVector<Robot> &robots() const { return members; }
    quint64 tick() const { return ticks; }

    // Keeps every robot's figure inside the arena.
    static constexpr double wallMargin = 25;

private:
    void moveRobot(Robot &robot);
    void appendRecord(QByteArray &out, int number, const Robot &robot) const;

    QVector<Robot> members;
    QSize arena;
    double dt;
    quint64 ticks = 0;
    QRandomGenerator random;
};
