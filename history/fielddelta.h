#pragma once

#include <QByteArray>

#include <string>
#include <string_view>

// A record told by how it differs from its robot's previous one: field by field (';' ends a
// field), a number written with the same count of decimals as before becomes the difference
// of the two in its last decimal, anything else stays as text. Decoding gives back the text
// byte for byte, whatever it was.
namespace fielddelta {

// Appends the encoding of `text` against `previous` (empty for a robot's first record).
void encode(std::string_view previous, std::string_view text, QByteArray &out);

// Reads one encoding at `at` (moved past it) and writes the text it tells into `text`, given
// the same `previous` it was encoded against.
void decode(std::string_view previous, const char *&at, std::string &text);

// Moves `at` past one encoding without rebuilding its text.
void skip(const char *&at);

// Variable-length unsigned numbers, seven bits a byte, shared by the chunk's own fields.
void putVarint(QByteArray &out, uint64_t value);
uint64_t takeVarint(const char *&at);

} // namespace fielddelta
