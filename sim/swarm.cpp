#include "sim/swarm.h"

#include "link/protocol.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr double twoPi = 6.283185307179586;

double wrapAngle(double angle)
{
    angle = std::fmod(angle, twoPi);
    return angle < 0 ? angle + twoPi : angle;
}

// Distance from (x, y) along a direction to the arena wall.
double wallDistance(double x, double y, double angle, QSize arena)
{
    const double dx = std::cos(angle);
    const double dy = std::sin(angle);
    double distance = 1e9;
    if (dx > 1e-9)
        distance = std::min(distance, (arena.width() - x) / dx);
    if (dx < -1e-9)
        distance = std::min(distance, -x / dx);
    if (dy > 1e-9)
        distance = std::min(distance, (arena.height() - y) / dy);
    if (dy < -1e-9)
        distance = std::min(distance, -y / dy);
    return distance;
}

// Saturated, bright colours from a hue in [0, 1).
Swarm::Color colorFromHue(double hue)
{
    constexpr double saturation = 0.85;
    constexpr double value = 0.95;
    const double sector = hue * 6;
    const int index = int(sector) % 6;
    const double fraction = sector - std::floor(sector);
    const double p = value * (1 - saturation);
    const double q = value * (1 - saturation * fraction);
    const double t = value * (1 - saturation * (1 - fraction));
    const double rgb[6][3] = {{value, t, p}, {q, value, p}, {p, value, t},
                              {p, q, value}, {t, p, value}, {value, p, q}};
    const auto channel = [](double c) { return int(std::lround(c * 255)); };
    return {channel(rgb[index][0]), channel(rgb[index][1]), channel(rgb[index][2])};
}

void appendNumber(QByteArray &out, long long value)
{
    out += QByteArray::number(value);
    out += protocol::numberTerminator;
}

void appendNumber(QByteArray &out, double value, int decimals)
{
    out += QByteArray::number(value, 'f', decimals);
    out += protocol::numberTerminator;
}

} // namespace

Swarm::Swarm(int robots, QSize arenaSize, quint32 seed, double rate)
    : arena(arenaSize)
    , dt(1.0 / rate)
    , random(seed)
{
    members.resize(robots);
    for (int i = 0; i < robots; ++i) {
        Robot &robot = members[i];
        // Golden-angle hues keep neighbouring numbers far apart in colour.
        robot.color = colorFromHue(std::fmod(i * 0.618033988749895, 1.0));
        robot.x = wallMargin + random.bounded(arena.width() - 2 * wallMargin);
        robot.y = wallMargin + random.bounded(arena.height() - 2 * wallMargin);
        robot.heading = random.bounded(twoPi);
        robot.speed = 30 + random.bounded(50.0);
        robot.battery = 60 + random.bounded(40.0);
    }
}

void Swarm::step()
{
    ++ticks;
    for (Robot &robot : members)
        moveRobot(robot);
}

void Swarm::moveRobot(Robot &robot)
{
    robot.turnRate = std::clamp(robot.turnRate + (random.generateDouble() - 0.5) * 2.0 * dt, -1.5,
                                1.5);
    robot.heading = wrapAngle(robot.heading + robot.turnRate * dt);
    robot.x += std::cos(robot.heading) * robot.speed * dt;
    robot.y += std::sin(robot.heading) * robot.speed * dt;

    robot.bumped = false;
    const double right = arena.width() - wallMargin;
    const double bottom = arena.height() - wallMargin;
    if (robot.x < wallMargin || robot.x > right) {
        robot.x = std::clamp(robot.x, wallMargin, right);
        robot.heading = wrapAngle(twoPi / 2 - robot.heading);
        robot.bumped = true;
    }
    if (robot.y < wallMargin || robot.y > bottom) {
        robot.y = std::clamp(robot.y, wallMargin, bottom);
        robot.heading = wrapAngle(-robot.heading);
        robot.bumped = true;
    }

    robot.battery -= 0.5 * dt;
    if (robot.battery < 5)
        robot.battery = 100;
    if (random.bounded(1000) < 2)
        robot.carrying = !robot.carrying;
}

QByteArray Swarm::records() const
{
    QByteArray out;
    out.reserve(members.size() * 110);
    for (int i = 0; i < members.size(); ++i)
        appendRecord(out, i, members[i]);
    return out;
}

void Swarm::appendRecord(QByteArray &out, int number, const Robot &robot) const
{
    using namespace protocol;
    // Whole numbers for every field but the position and heading, written with the decimals
    // the figure needs.
    std::array<long long, fieldCount> whole{};
    whole[RobotNumber] = number;
    whole[Red] = robot.color.red;
    whole[Green] = robot.color.green;
    whole[Blue] = robot.color.blue;
    // Kept below 2^24 so the viewer's single-precision reading stays exact.
    whole[Tick] = (long long)(ticks % 16777216);
    whole[Speed] = std::lround(robot.speed);
    whole[TurnRate] = std::lround(robot.turnRate * 1000);
    whole[Battery] = std::lround(robot.battery);
    for (int side = 0; side < 4; ++side) {
        const double distance = wallDistance(robot.x, robot.y, robot.heading + side * twoPi / 4,
                                             arena);
        whole[size_t(WallAhead + side)] = std::lround(std::min(distance, 255.0));
    }
    const double lightX = arena.width() / 2.0;
    const double lightY = arena.height() / 2.0;
    const double towardLight = std::atan2(lightY - robot.y, lightX - robot.x);
    const double brightness = 255.0
                              / (1.0 + std::hypot(lightX - robot.x, lightY - robot.y) / 100.0);
    for (int sector = 0; sector < 8; ++sector) {
        const double facing = std::cos(towardLight - robot.heading - sector * twoPi / 8);
        whole[size_t(Light0 + sector)] = std::lround(std::max(0.0, facing) * brightness);
    }
    whole[Bumped] = robot.bumped ? 1 : 0;
    whole[Carrying] = robot.carrying ? 1 : 0;

    for (int position = 0; position < fieldCount; ++position) {
        switch (position) {
        case X:
            appendNumber(out, robot.x, 2);
            break;
        case Y:
            appendNumber(out, robot.y, 2);
            break;
        case Heading:
            appendNumber(out, robot.heading, 4);
            break;
        default:
            appendNumber(out, whole[size_t(position)]);
        }
    }
    out += protocol::recordDelimiter;
}
