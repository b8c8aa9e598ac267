#pragma once

#include <cstdint>
#include <string_view>

// What the viewer and the simulator both speak: one greeting from the viewer, then a stream
// of records from the simulator. Both sides take these from here and nowhere else.
namespace protocol {

// The one message a viewer ever sends, right after connecting: 44 bytes, no terminator.
constexpr std::string_view greeting = "VelmoraViewer connection as QTcpSocket in QT";
static_assert(greeting.size() == 44);

// '$' ends a record, ';' ends each of its numbers.
constexpr char recordDelimiter = '$';
constexpr char numberTerminator = ';';

// Robot numbers run from 0 to maxRobots - 1. The viewer holds a robot for every number up
// to the highest seen, so it drops records that name a larger one, and the simulator never
// runs more.
constexpr uint32_t maxRobots = 65536;

// The numbers of a record, by position. Positions 7 to 24 are carried values: the record
// format gives them no meaning, the companion simulator gives them these.
enum Field : int {
    RobotNumber,
    Red,
    Green,
    Blue,
    X,
    Y,
    Heading,
    Tick,
    Speed,
    TurnRate,
    Battery,
    WallAhead,
    WallRight,
    WallBehind,
    WallLeft,
    Light0,
    Light45,
    Light90,
    Light135,
    Light180,
    Light225,
    Light270,
    Light315,
    Bumped,
    Carrying,
    fieldCount
};
constexpr int firstCarried = Tick;
constexpr int carriedCount = fieldCount - firstCarried;

// How a number is taken: truncated to a whole number, kept as it is, or true when not zero.
enum class Kind { Integer, Real, Flag };

struct FieldInfo
{
    Field field;
    const char *name;
    const char *unit; // empty where the value has none worth naming
    Kind kind;
};

// Every position of a record: the one place where the layout is spelled out.
constexpr FieldInfo fields[fieldCount] = {
    {RobotNumber, "Robot", "", Kind::Integer},
    {Red, "Red", "", Kind::Integer},
    {Green, "Green", "", Kind::Integer},
    {Blue, "Blue", "", Kind::Integer},
    {X, "X", "", Kind::Real},
    {Y, "Y", "", Kind::Real},
    {Heading, "Heading", "rad", Kind::Real},
    {Tick, "Tick", "", Kind::Integer},
    {Speed, "Speed", "units/s", Kind::Integer},
    {TurnRate, "Turn rate", "mrad/s", Kind::Integer},
    {Battery, "Battery", "%", Kind::Integer},
    {WallAhead, "Wall ahead", "", Kind::Integer},
    {WallRight, "Wall right", "", Kind::Integer},
    {WallBehind, "Wall behind", "", Kind::Integer},
    {WallLeft, "Wall left", "", Kind::Integer},
    {Light0, "Light 0°", "", Kind::Integer},
    {Light45, "Light 45°", "", Kind::Integer},
    {Light90, "Light 90°", "", Kind::Integer},
    {Light135, "Light 135°", "", Kind::Integer},
    {Light180, "Light 180°", "", Kind::Integer},
    {Light225, "Light 225°", "", Kind::Integer},
    {Light270, "Light 270°", "", Kind::Integer},
    {Light315, "Light 315°", "", Kind::Integer},
    {Bumped, "Bumped a wall", "", Kind::Flag},
    {Carrying, "Carrying a load", "", Kind::Flag},
};

constexpr bool fieldsInPositionOrder()
{
    for (int position = 0; position < fieldCount; ++position) {
        if (fields[position].field != position)
            return false;
    }
    return true;
}
static_assert(fieldsInPositionOrder(), "fields[] lists every position once, in order");

} // namespace protocol
