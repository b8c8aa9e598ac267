#pragma once

#include <QByteArray>
#include <QRandomGenerator>
#include <QSize>
#include <QVector>

#include "link/protocol.h"

#include <array>
#include <cstdint>
#include <vector>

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
    // The records of robots first to end - 1 alone.
    QByteArray recordsOf(int first, int end) const;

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
        // The heading's cosine and sine, kept from the move for the record.
        double headingCos = 1;
        double headingSin = 0;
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
    // From this many robots a tick's moves and records are shared between two cores.
    static constexpr int fewestRobotsToShare = 4096;

private:
    // What a robot's move takes from the random generator.
    struct Draw
    {
        double turn = 0;
        quint32 load = 0;
    };

    static void faceHeading(Robot &robot);
    void moveRobot(Robot &robot, const Draw &draw) const;
    // Writes the robot's record at `at`; returns where it ends.
    char *writeRecord(char *at, int number, const Robot &robot) const;
    void writeLights(std::array<long long, protocol::fieldCount> &whole, const Robot &robot,
                     double cosHeading, double sinHeading) const;

    QVector<Robot> members;
    std::vector<Draw> draws;
    QSize arena;
    double dt;
    quint64 ticks = 0;
    QRandomGenerator random;
};
