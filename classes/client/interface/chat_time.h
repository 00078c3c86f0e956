#pragma once

// The local time a chat message arrived, as the chat history keeps it in
// memory and in its files: 8 bytes, little-endian where a field is wider
// than one byte (milliseconds 0..999, second, minute, hour, day of the
// month 1..31, month 1..12, year minus 2010).

#include <cstdint>
#include <ctime>

struct ChatTime {
    static constexpr std::int32_t kBaseYear = 2010;
    static constexpr std::size_t kBytes = 8;

    std::uint16_t milliseconds = 0;
    std::uint8_t second = 0;
    std::uint8_t minute = 0;
    std::uint8_t hour = 0;
    std::uint8_t day = 0;
    std::uint8_t month = 0;
    std::uint8_t year = 0; // minus kBaseYear

    // The local calendar time of the system clock (CLOCK_REALTIME).
    void SetNow();
    // The same from a given reading of that clock.
    void SetFromClock(const timespec& clock);
    static ChatTime Now();

    // The 8 bytes read as one little-endian integer: orders stamps in time.
    std::uint64_t SortKey() const;
    void ToBytes(std::uint8_t (&bytes)[kBytes]) const;
    static ChatTime FromBytes(const std::uint8_t* bytes);

    std::int32_t FullYear() const { return kBaseYear + year; }
    bool SameDay(const ChatTime& other) const { return year == other.year && month == other.month && day == other.day; }
};
