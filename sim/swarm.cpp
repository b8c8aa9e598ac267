#include "sim/swarm.h"

#include "link/protocol.h"
#include "sim/decimaltext.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <thread>

namespace {

constexpr double twoPi = 6.283185307179586;

double wrapAngle(double angle)
{
    angle = std::fmod(angle, twoPi);
    return angle < 0 ? angle + twoPi : angle;
}

// Distance from (x, y) along the unit direction (dx, dy) to the arena wall.
double wallDistance(double x, double y, double dx, double dy, QSize arena)
{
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

// The longest record: 25 numbers of at most 20 characters and a terminator each, and the
// delimiter.
constexpr size_t longestRecord = protocol::fieldCount * 21 + 1;

// As std::lround, a half away from zero, for the readings, all well within a long long, without
// a call for each.
long long roundHalfAway(double value)
{
    const auto truncated = (long long)value;
    const double fraction = value - double(truncated); // exact
    return truncated + (fraction >= 0.5) - (fraction <= -0.5);
}

char *writeNumber(char *at, long long value)
{
    at = std::to_chars(at, at + 20, value).ptr;
    *at = protocol::numberTerminator;
    return at + 1;
}

char *writeNumber(char *at, double value, int decimals)
{
    at = writeDecimal(at, value, decimals);
    *at = protocol::numberTerminator;
    return at + 1;
}

// Runs work(first, end, half) over the robots 0 to count - 1, a swarm at the cap in two halves on
// two cores.
template <typename Work>
void inHalves(int count, const Work &work)
{
    if (count < Swarm::fewestRobotsToShare) {
        work(0, count, 0);
        return;
    }
    const int half = count / 2;
    std::thread helper([&work, half] { work(0, half, 0); });
    work(half, count, 1);
    helper.join();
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
        faceHeading(robot);
        robot.speed = 30 + random.bounded(50.0);
        robot.battery = 60 + random.bounded(40.0);
    }
}

void Swarm::faceHeading(Robot &robot)
{
    robot.headingCos = std::cos(robot.heading);
    robot.headingSin = std::sin(robot.heading);
}

void Swarm::step()
{
    ++ticks;
    // Drawn in robot order, so that a seed gives the same stream however the moves are shared.
    draws.resize(size_t(members.size()));
    for (Draw &draw : draws) {
        draw.turn = random.generateDouble();
        draw.load = random.bounded(1000);
    }
    Robot *robots = members.data();
    inHalves(int(members.size()), [this, robots](int first, int end, int) {
        for (int i = first; i < end; ++i)
            moveRobot(robots[i], draws[size_t(i)]);
    });
}

void Swarm::moveRobot(Robot &robot, const Draw &draw) const
{
    robot.turnRate = std::clamp(robot.turnRate + (draw.turn - 0.5) * 2.0 * dt, -1.5, 1.5);
    robot.heading = wrapAngle(robot.heading + robot.turnRate * dt);
    faceHeading(robot);
    robot.x += robot.headingCos * robot.speed * dt;
    robot.y += robot.headingSin * robot.speed * dt;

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
    if (robot.bumped)
        faceHeading(robot);

    robot.battery -= 0.5 * dt;
    if (robot.battery < 5)
        robot.battery = 100;
    if (draw.load < 2)
        robot.carrying = !robot.carrying;
}

QByteArray Swarm::records() const
{
    QByteArray halves[2];
    inHalves(int(members.size()), [this, &halves](int first, int end, int half) {
        halves[half] = recordsOf(first, end);
    });
    // The first half's buffer has room for the second: one copy of it, no new buffer.
    return halves[0].append(halves[1]);
}

QByteArray Swarm::recordsOf(int first, int end) const
{
    QByteArray out(qsizetype(end - first) * qsizetype(longestRecord), Qt::Uninitialized);
    char *at = out.data();
    for (int i = first; i < end; ++i)
        at = writeRecord(at, i, members[i]);
    out.truncate(int(at - out.data()));
    return out;
}

char *Swarm::writeRecord(char *at, int number, const Robot &robot) const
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
    whole[Speed] = roundHalfAway(robot.speed);
    whole[TurnRate] = roundHalfAway(robot.turnRate * 1000);
    whole[Battery] = roundHalfAway(robot.battery);
    // Ahead, right, behind and left are the heading turned by quarter turns: one sine and
    // cosine for all four.
    const double ahead[2] = {robot.headingCos, robot.headingSin};
    const double sides[4][2] = {{ahead[0], ahead[1]},
                                {-ahead[1], ahead[0]},
                                {-ahead[0], -ahead[1]},
                                {ahead[1], -ahead[0]}};
    for (int side = 0; side < 4; ++side) {
        const double distance = wallDistance(robot.x, robot.y, sides[side][0], sides[side][1],
                                             arena);
        whole[size_t(WallAhead + side)] = roundHalfAway(std::min(distance, 255.0));
    }
    writeLights(whole, robot, ahead[0], ahead[1]);
    whole[Bumped] = robot.bumped ? 1 : 0;
    whole[Carrying] = robot.carrying ? 1 : 0;

    for (int position = 0; position < fieldCount; ++position) {
        switch (position) {
        case X:
            at = writeNumber(at, robot.x, 2);
            break;
        case Y:
            at = writeNumber(at, robot.y, 2);
            break;
        case Heading:
            at = writeNumber(at, robot.heading, 4);
            break;
        default:
            at = writeNumber(at, whole[size_t(position)]);
        }
    }
    *at = protocol::recordDelimiter;
    return at + 1;
}

void Swarm::writeLights(std::array<long long, protocol::fieldCount> &whole, const Robot &robot,
                        double cosHeading, double sinHeading) const
{
    using namespace protocol;
    // The light's bearing relative to the heading, as a cosine and sine; sector k faces k eighths
    // of a turn from the heading, and the angle-difference rule gives each its cosine.
    const double lightX = arena.width() / 2.0 - robot.x;
    const double lightY = arena.height() / 2.0 - robot.y;
    const double distance = std::hypot(lightX, lightY);
    const double toward[2] = {distance > 0 ? lightX / distance : 1,
                              distance > 0 ? lightY / distance : 0};
    const double bearingCos = toward[0] * cosHeading + toward[1] * sinHeading;
    const double bearingSin = toward[1] * cosHeading - toward[0] * sinHeading;
    const double brightness = 255.0 / (1.0 + distance / 100.0);
    constexpr double eighth = 0.7071067811865476;
    static constexpr double sectorCos[8] = {1, eighth, 0, -eighth, -1, -eighth, 0, eighth};
    static constexpr double sectorSin[8] = {0, eighth, 1, eighth, 0, -eighth, -1, -eighth};
    for (int sector = 0; sector < 8; ++sector) {
        const double facing = bearingCos * sectorCos[sector] + bearingSin * sectorSin[sector];
        whole[size_t(Light0 + sector)] = roundHalfAway(std::max(0.0, facing) * brightness);
    }
}
