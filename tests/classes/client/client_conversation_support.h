#pragma once

#include "classes/client/client.h"
#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/game_messages.h"
#include "classes/common/net_bit_stream.h"
#include "engine/platform/file_utils.h"
#include "net/peer.h"
#include "tests/classes/client/message_bytes.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

// What the tests that talk to the client over loopback share: the server's
// greeting, hero-accepted and game-entered messages, and the bounded frame loop.
namespace client_testing {

// The twelve 16-bit rule values at the head of the game-entered rules.
using LeadingRuleValues = std::array<std::uint16_t, 12>;

// Message 51, the server ready for a login, with its challenge.
inline message_bytes::Bytes LoginReady(const std::string& challenge) {
    NetBitStream stream;
    stream.WriteUInt8(MsgLoginReady);
    stream.WriteString(challenge);
    return message_bytes::Of(stream);
}

// Message 48 accepting the hero: the world "Sample" (id 7), the hero and
// its robot (the hero's id + 100), the start point, no environments, and the
// prototypes the client loads before it enters.
inline message_bytes::Bytes HeroAccepted(std::uint32_t heroServerId, const std::vector<std::uint32_t>& preload) {
    NetBitStream stream;
    stream.WriteUInt8(MsgLoginResponse);
    stream.WriteUInt8(13);
    stream.WriteString("Sample");
    stream.WriteUInt32(7);
    stream.WriteUInt32(heroServerId);
    stream.WriteUInt32(heroServerId + 100);
    stream.WriteFloat32(-300.0f);
    stream.WriteFloat32(450.0f);
    stream.WriteUInt32(0);
    stream.WriteUInt32(static_cast<std::uint32_t>(preload.size()));
    for (std::uint32_t prototype : preload) {
        stream.WriteUInt32(prototype);
    }
    return message_bytes::Of(stream);
}

// Message 100 for the hero with plain rules besides `leading`, and the
// server's vision range.
inline message_bytes::Bytes GameEntered(std::uint32_t heroServerId, const LeadingRuleValues& leading, float vision) {
    NetBitStream stream;
    stream.WriteUInt8(MsgGameEntered);
    stream.WriteInt32(static_cast<std::int32_t>(heroServerId));
    stream.WriteUInt8(3);
    stream.WriteUInt8(0);
    for (std::uint16_t value : leading) {
        stream.WriteUInt16(value);
    }
    stream.WriteInt32(0);
    stream.WriteInt32(10);
    stream.WriteUInt8(70);
    for (int i = 0; i < 3; ++i) {
        stream.WriteInt32(0);
    }
    stream.WriteUInt8(80);
    stream.WriteUInt8(90);
    stream.WriteUInt8(100);
    stream.WriteInt32(0);
    stream.WriteInt32(0);
    stream.WriteUInt8(0);
    stream.WriteBit(false);
    stream.WriteFloat32(vision);
    return message_bytes::Of(stream);
}

// Reads the dialog layouts of "ui/ui.xml" on a worker thread, as the
// client's start reads them, with the English texts that the tests compare
// with; false when they could not be read.
inline bool LoadLayoutsOnWorker(Client& client) {
    client.GetOptions().languageCode = "en";
    bool loaded = false;
    std::thread worker([&] {
        loaded = client.dialogSystem->LoadConfig(engine::FileUtils::getInstance()->fullPathForFilename("ui/ui.xml"));
    });
    worker.join();
    return loaded;
}

// Runs the client's frames until `done` holds or `limit` has passed; while
// connected, each frame first waits up to `pollSlice` for packets so the
// loop does not spin.
inline bool RunClientUntil(Client& client, const std::function<bool()>& done, std::chrono::milliseconds pollSlice,
                           float frameSeconds, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        if (net::Peer* peer = client.GetPeer()) {
            peer->WaitForPackets(1, pollSlice);
        }
        client.Update(frameSeconds);
    }
    return done();
}

} // namespace client_testing
