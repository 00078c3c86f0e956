/*
 * Formats traffic events as comma-separated lines and passes each to the subclass's WriteLog. Sent
 * and received messages share LogMessage, while push-backs and warnings build their own lines with
 * empty fields for the columns they lack. The affixes are shared between threads, so they are read
 * and written under mutex_, which is released before the line is written.
 */
#include "net/packet_logger.h"

#include "net/message_ids.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>

namespace net {

namespace {

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Runs vsnprintf twice: once to measure, once to write. A negative length, meaning a formatting
// error, gives an empty string.
std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    // The measuring call uses up its argument list, so it gets a copy and the second call can
    // still read args.
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    if (length > 0) {
        // The size passed includes the terminator, which lands on the string's own final null;
        // without the + 1 the last character would be lost.
        std::vsnprintf(text.data(), text.size() + 1, format, args);
    }
    va_end(args);
    return text;
}

// The clock column: seconds and milliseconds of the peer's clock.
std::string ClockText(std::uint64_t timeMs) {
    // The padding keeps milliseconds readable as a fraction: 12005 becomes "12.005", not "12.5".
    return Format("%" PRIu64 ".%03u", timeMs / 1000, static_cast<unsigned>(timeMs % 1000));
}

const char* ReliabilityText(Reliability reliability) {
    switch (reliability) {
    case Reliability::Unreliable:
        return "Unr";
    case Reliability::UnreliableSequenced:
        return "UnS";
    case Reliability::Reliable:
        return "Rel";
    case Reliability::ReliableOrdered:
        return "ROr";
    }
    return "?";
}

} // namespace

void PacketLogger::SetPrefix(std::string_view prefix) {
    std::lock_guard lock(mutex_);
    prefix_ = prefix.substr(0, kMaxAffixBytes);
}

void PacketLogger::SetSuffix(std::string_view suffix) {
    std::lock_guard lock(mutex_);
    suffix_ = suffix.substr(0, kMaxAffixBytes);
}

void PacketLogger::LogHeader() {
    // The header brings its own line end; the other lines rely on the suffix for theirs.
    Write(kHeader);
}

const char* PacketLogger::IdToString(std::uint8_t id) const {
    // Id 47 is looked up as the library's, 48 as the application's. Both calls are virtual, so a
    // subclass can replace either set of names.
    return id < kFirstUserMessageId ? BaseIdToString(id) : UserIdToString(id);
}

const char* PacketLogger::BaseIdToString(std::uint8_t id) const {
    const char* name = LibraryMessageName(id);
    return name != nullptr ? name : "Unknown library message ID";
}

const char* PacketLogger::UserIdToString(std::uint8_t) const {
    return "Unknown user message ID";
}

void PacketLogger::OnMessageSent(const MessageEvent& event) {
    LogMessage("Snd", event);
}

void PacketLogger::OnMessageReceived(const MessageEvent& event) {
    LogMessage("Rcv", event);
}

void PacketLogger::LogMessage(const char* direction, const MessageEvent& event) {
    // The id is read from data[0] below, so an empty message must stop here.
    if (event.length == 0) {
        return;
    }
    const std::string reliableNumber =
        event.messageNumber != 0 ? Format("%" PRIu32, event.messageNumber) : std::string("N/A");
    std::string line;
    {
        // IdToString runs under this lock, so a subclass's naming method must not call SetPrefix
        // or SetSuffix: they would lock the same non-recursive mutex again.
        std::lock_guard lock(mutex_);
        // The library does its own splitting below us: split id, index and
        // count are always 0.
        line = Format("%s,%s%s,%s,%s,%5u,%s,%u,%" PRIu64 ",%s,%s,%i,%i,%i,%i,%s,", ClockText(event.timeMs).c_str(),
                      prefix_.c_str(), direction, ReliabilityText(event.reliability), reliableNumber.c_str(),
                      static_cast<unsigned>(event.sequence), IdToString(event.data[0]),
                      static_cast<unsigned>(event.bitLength), event.timeMs, event.local.ToString().c_str(),
                      event.remote.ToString().c_str(), 0, 0, 0, static_cast<int>(event.orderingIndex), suffix_.c_str());
    }
    Write(line);
}

void PacketLogger::OnPushBack(const std::uint8_t* data, std::size_t length, std::uint64_t timeMs,
                              const SystemAddress& local, const SystemAddress& remote) {
    if (length == 0) {
        return;
    }
    std::string line;
    {
        std::lock_guard lock(mutex_);
        line = Format("%s,Lcl,PBP,,,%s,%i,%" PRIu64 ",%s,%s,,,,,,%s", ClockText(timeMs).c_str(), IdToString(data[0]),
                      static_cast<int>(length * 8), timeMs, local.ToString().c_str(), remote.ToString().c_str(),
                      suffix_.c_str());
    }
    Write(line);
}

void PacketLogger::OnWarning(const char* kind, const char* text, std::uint64_t timeMs, const SystemAddress& local) {
    std::string line;
    {
        std::lock_guard lock(mutex_);
        // The empty fields put the text in the sixteenth column, Miscellaneous, with the suffix
        // directly behind it.
        line = Format("%s,Lcl,%s,,,,,%" PRIu64 ",%s,,,,,,,%s%s", ClockText(timeMs).c_str(), kind, timeMs,
                      local.ToString().c_str(), text, suffix_.c_str());
    }
    Write(line);
}

void PacketLogger::Write(const std::string& line) {
    // The pointer is valid only during this call, so a WriteLog that keeps the line must copy it.
    // Calls from several threads may overlap, as no lock is held here.
    WriteLog(line.c_str());
}

} // namespace net
