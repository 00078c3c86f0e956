/*
 * Fills a chat time stamp from the system clock's local time and converts it to and from its 8
 * bytes. Now and SetNow both end in SetFromClock, which does the calendar work and leaves an
 * all-zero stamp when the conversion fails. SortKey is built on ToBytes, so the byte order serves
 * both storage and comparison and must match FromBytes.
 */
#include "classes/client/interface/chat_time.h"

namespace {

constexpr std::int32_t kTmBaseYear = 1900;
constexpr long kNanosecondsPerMillisecond = 1000000;
constexpr long kMillisecondsPerSecond = 1000;

} // namespace

void ChatTime::SetNow() {
    timespec clock{};
    clock_gettime(CLOCK_REALTIME, &clock);
    SetFromClock(clock);
}

void ChatTime::SetFromClock(const timespec& clock) {
    std::tm local{};
    const std::time_t seconds = clock.tv_sec;
    if (localtime_r(&seconds, &local) == nullptr) {
        *this = ChatTime{};
        return;
    }
    // Whole milliseconds, rounded down: 987654321 ns gives 987.
    milliseconds = static_cast<std::uint16_t>((clock.tv_nsec / kNanosecondsPerMillisecond) % kMillisecondsPerSecond);
    second = static_cast<std::uint8_t>(local.tm_sec);
    minute = static_cast<std::uint8_t>(local.tm_min);
    hour = static_cast<std::uint8_t>(local.tm_hour);
    day = static_cast<std::uint8_t>(local.tm_mday);
    month = static_cast<std::uint8_t>(local.tm_mon + 1);
    // tm_year counts from 1900, so 2020 arrives as 120 and is stored as 120 + 1900 - 2010 = 10.
    year = static_cast<std::uint8_t>(local.tm_year + kTmBaseYear - kBaseYear);
}

ChatTime ChatTime::Now() {
    ChatTime time;
    time.SetNow();
    return time;
}

std::uint64_t ChatTime::SortKey() const {
    std::uint8_t bytes[kBytes];
    ToBytes(bytes);
    std::uint64_t key = 0;
    for (std::size_t i = 0; i < kBytes; ++i) {
        // The year, byte 7, lands in the top bits and the milliseconds in the lowest, so a plain
        // integer comparison weighs the larger units first.
        key |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
    }
    return key;
}

void ChatTime::ToBytes(std::uint8_t (&bytes)[kBytes]) const {
    bytes[0] = static_cast<std::uint8_t>(milliseconds & 0xFF);
    bytes[1] = static_cast<std::uint8_t>(milliseconds >> 8);
    bytes[2] = second;
    bytes[3] = minute;
    bytes[4] = hour;
    bytes[5] = day;
    bytes[6] = month;
    bytes[7] = year;
}

ChatTime ChatTime::FromBytes(const std::uint8_t* bytes) {
    ChatTime time;
    time.milliseconds = static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
    time.second = bytes[2];
    time.minute = bytes[3];
    time.hour = bytes[4];
    time.day = bytes[5];
    time.month = bytes[6];
    time.year = bytes[7];
    return time;
}
