#pragma once

#include "classes/client/client.h"
#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/game_messages.h"
#include "classes/common/net_bit_stream.h"
#include "engine/platform/file_utils.h"
#include "net/peer.h"
#include "tests/classes/client/message_bytes.h"
#include "tools/scripted_world/server_messages.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

// What the tests that talk to the client over loopback share: the server's
// greeting, hero-accepted and game-entered messages (the scripted world's
// writers, with the tests' values), and the bounded frame loop.
namespace client_testing {

// The twelve 16-bit rule values at the head of the game-entered rules.
using LeadingRuleValues = server_messages::LeadingRuleValues;

// Message 51, the server ready for a login, with its challenge.
inline message_bytes::Bytes LoginReady(const std::string& challenge) {
    return server_messages::LoginReady(challenge);
}

// Message 48 accepting the hero: the world "Sample" (id 7), the hero and
// its robot (the hero's id + 100), the start point, no environments, and the
// prototypes the client loads before it enters.
inline message_bytes::Bytes HeroAccepted(std::uint32_t heroServerId, const std::vector<std::uint32_t>& preload) {
    server_messages::HeroLogin login;
    login.world = "Sample";
    login.worldId = 7;
    login.hero = heroServerId;
    login.robot = heroServerId + 100;
    login.startX = -300.0f;
    login.startY = 450.0f;
    login.preload = preload;
    return server_messages::HeroAccepted(login);
}

// Message 100 for the hero with plain rules besides `leading`, and the
// server's vision range.
inline message_bytes::Bytes GameEntered(std::uint32_t heroServerId, const LeadingRuleValues& leading, float vision) {
    return server_messages::GameEntered(static_cast<std::int32_t>(heroServerId), leading, vision);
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
