/*
 * Counts messages and bits per message id and direction, and appends them as text tables to a log
 * file. Each counted message goes into its id's row and into the running total of its direction,
 * and raises a changed flag. A dump does nothing while that flag is down; otherwise it prints both
 * directions and then zeroes the since-dump half of the counters, keeping the totals.
 */
#include "classes/client/traffic_statistics.h"

#include "classes/client/packet_name_tables.h"
#include "classes/common/log_helper.h"

#include <cinttypes>
#include <cstdio>

namespace {

constexpr std::uint64_t kBitsPerByte = 8;

// The file of an earlier run is replaced by the first dump of a process.
bool firstDumpOfProcess() {
    // Shared by all instances, so a second statistics object does not delete what the first has
    // written.
    static bool first = true;
    const bool result = first;
    first = false;
    return result;
}

} // namespace

void TrafficStatistics::Counters::Add(std::uint64_t bits) {
    ++messagesTotal;
    ++messagesSinceDump;
    bitsTotal += bits;
    bitsSinceDump += bits;
}

void TrafficStatistics::CountReceived(std::uint8_t id, std::uint64_t bits) {
    received_[id].Add(bits);
    receivedTotal_.Add(bits);
    changed_ = true;
}

void TrafficStatistics::CountSent(std::uint8_t id, std::uint64_t bits) {
    sent_[id].Add(bits);
    sentTotal_.Add(bits);
    changed_ = true;
}

void TrafficStatistics::Dump(const PacketNameTables& names) {
    if (!changed_) {
        return;
    }
    changed_ = false;
    // The left side runs first and uses up the flag even when the log parameter is absent.
    if (firstDumpOfProcess() && sys_FindLogParm() != 0) {
        std::remove(kFileName);
    }
    LogToFile(kFileName, "%s", "\n         :   PACKET NAME    : AMNT (LENG) [  AMNT   (LENGTH)  ]\n");
    DumpDirection("RECEIVED : -----------------:----------------------------------\n", received_, receivedTotal_, names,
                  false);
    DumpDirection("SENDED   : -----------------:----------------------------------\n", sent_, sentTotal_, names, true);
    // Clearing must follow both tables, which still print the since-dump values.
    ClearSinceDump(received_, receivedTotal_);
    ClearSinceDump(sent_, sentTotal_);
}

void TrafficStatistics::DumpDirection(const char* title, const Table& table, const Counters& total,
                                      const PacketNameTables& names, bool sent) {
    LogToFile(kFileName, "%s", title);
    for (std::size_t id = 0; id < kIdCount; ++id) {
        const Counters& counters = table[id];
        if (counters.messagesTotal == 0) {
            continue;
        }
        const auto index = static_cast<std::uint8_t>(id);
        const std::string& name = sent ? names.SentName(index) : names.ReceivedName(index);
        // Bits become whole bytes only here, rounded down. Two ids with 12 bits each print 1 and
        // 1, while TOTAL prints 24 / 8 = 3.
        LogToFile(kFileName, "         : %16s : %4" PRIu32 " (%4" PRIu64 ") [%6" PRIu32 " (%10" PRIu64 ")]\n",
                  name.c_str(), counters.messagesSinceDump, counters.bitsSinceDump / kBitsPerByte,
                  counters.messagesTotal, counters.bitsTotal / kBitsPerByte);
    }
    LogToFile(kFileName, "         :            TOTAL : %4" PRIu32 " (%4" PRIu64 ") [%6" PRIu32 " (%10" PRIu64 ")]\n",
              total.messagesSinceDump, total.bitsSinceDump / kBitsPerByte, total.messagesTotal,
              total.bitsTotal / kBitsPerByte);
}

void TrafficStatistics::ClearSinceDump(Table& table, Counters& total) {
    for (Counters& counters : table) {
        counters.messagesSinceDump = 0;
        counters.bitsSinceDump = 0;
    }
    total.messagesSinceDump = 0;
    total.bitsSinceDump = 0;
}
