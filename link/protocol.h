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

} // namespace protocol
