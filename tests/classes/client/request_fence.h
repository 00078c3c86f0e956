#pragma once

#include "classes/client/client.h"
#include "tools/scripted_world/fake_game_server.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace client_testing {

// Reads back, at the fake server, every request the client sent so far, in
// order: a fence request (198, which the windows under test never send)
// goes out behind them on the same ordered channel, and once every fence
// sent has arrived so has everything before it. The fences are left out.
class RequestFence {
public:
    using Message = testing_support::FakeGameServer::Message;

    static constexpr std::uint8_t kFence = 198;
    static constexpr auto kFenceSlice = std::chrono::milliseconds(20);

    std::vector<Message> Requests(Client& client, testing_support::FakeGameServer& server, std::chrono::seconds limit) {
        ++fences_;
        client.SendChangeWeapon34();
        const auto deadline = std::chrono::steady_clock::now() + limit;
        std::vector<Message> received;
        while (std::chrono::steady_clock::now() < deadline) {
            received = server.Received();
            if (FencesIn(received) == fences_) {
                break;
            }
            server.WaitForMessage(kFence, kFenceSlice);
        }
        std::vector<Message> requests;
        for (Message& message : received) {
            if (!message.empty() && message[0] != kFence) {
                requests.push_back(std::move(message));
            }
        }
        return requests;
    }

private:
    static std::size_t FencesIn(const std::vector<Message>& received) {
        std::size_t arrived = 0;
        for (const Message& message : received) {
            arrived += !message.empty() && message[0] == kFence ? 1 : 0;
        }
        return arrived;
    }

    std::size_t fences_ = 0;
};

} // namespace client_testing
