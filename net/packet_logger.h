#pragma once

#include "net/plugin.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace net {

// A plug-in that writes one comma-separated line per message a peer sends
// or receives, and per packet handed back. Where the lines go is the
// subclass's choice (WriteLog); so are the names of the application's ids.
class PacketLogger : public Plugin {
public:
    static constexpr std::size_t kMaxAffixBytes = 255;
    static constexpr const char* kHeader = "Clock,S|R,Typ,Reliable#,Frm #,PktID,BitLn,Time     ,Local IP:Port   ,"
                                           "RemoteIP:Port,SPID,SPIN,SPCO,OI,Suffix,Miscellaneous\n";

    // Text before the direction of every packet line, and at the end of
    // every line; each is cut to kMaxAffixBytes.
    void SetPrefix(std::string_view prefix);
    void SetSuffix(std::string_view suffix);
    void LogHeader();

    // The name of a message id: the library's identifier below
    // kFirstUserMessageId, the application's name from there up.
    const char* IdToString(std::uint8_t id) const;
    virtual const char* BaseIdToString(std::uint8_t id) const;
    virtual const char* UserIdToString(std::uint8_t id) const;

    void OnMessageSent(const MessageEvent& event) override;
    void OnMessageReceived(const MessageEvent& event) override;
    void OnPushBack(const std::uint8_t* data, std::size_t length, std::uint64_t timeMs, const SystemAddress& local,
                    const SystemAddress& remote) override;
    void OnWarning(const char* kind, const char* text, std::uint64_t timeMs, const SystemAddress& local) override;

protected:
    // One finished line (it carries its own line end, from the suffix).
    virtual void WriteLog(const char* line) = 0;

private:
    void LogMessage(const char* direction, const MessageEvent& event);
    void Write(const std::string& line);

    std::mutex mutex_; // one logger may serve several peers
    std::string prefix_;
    std::string suffix_;
};

} // namespace net
