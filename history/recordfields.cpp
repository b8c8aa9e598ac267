#include "history/recordfields.h"

#include <algorithm>
#include <cstring>

const RecordFields &RecordFields::none()
{
    static const RecordFields empty;
    return empty;
}

const char *RecordFields::readDecimal(const char *at, const char *end, Decimal &number)
{
    // Copied out with zeros after it: no number is as long, so one walk serves both.
    char padded[longestNumber + 2] = {};
    std::copy(at, at + std::min(end - at, std::ptrdiff_t(longestNumber + 1)), padded);
    const char *const stop = readPaddedDecimal(padded, number);
    return stop ? at + (stop - padded) : nullptr;
}

void RecordFields::assign(std::string_view text, const RecordFields &previous)
{
    struct Unseen
    {
        void same(size_t) {}
        void changed(size_t, const Field &, std::string_view) {}
    } unseen;
    assign(text, previous, unseen);
}

void RecordFields::copyText(std::string_view text)
{
    // Storage is only ever grown: the text is copied in, then a word of padding, so that a
    // word can be read from any field's start.
    const size_t needed = text.size() + sizeof(uint64_t);
    if (bytes.size() < needed)
        bytes.resize(needed);
    std::memcpy(bytes.data(), text.data(), text.size());
    std::memset(bytes.data() + text.size(), 0, sizeof(uint64_t));
    textSize = uint32_t(text.size());
}

void RecordFields::clear()
{
    fieldCount = 0;
    textSize = tailStart = 0;
}

void RecordFields::clearFor(const RecordFields &like)
{
    clear();
    if (fields.size() < like.fieldCount)
        fields.resize(like.fieldCount);
    if (bytes.size() < like.bytes.size())
        bytes.resize(like.bytes.size());
}

void RecordFields::grow(size_t bytesNeeded)
{
    bytes.resize(std::max(bytesNeeded, 2 * bytes.size()));
}

void RecordFields::endText(std::string_view tail)
{
    tailStart = textSize;
    char *const at = fieldRoom(tail.size());
    std::copy(tail.begin(), tail.end(), at);
    textSize += uint32_t(tail.size());
}

std::string_view RecordFields::tail() const
{
    return {bytes.data() + tailStart, textSize - tailStart};
}
