#pragma once

#include <chrono>

// How the client's tests over loopback pace and bound their waits: each wait
// for packets lasts one slice, so a loop that also drives the client never
// spins, and a whole exchange has a limit, so a lost packet fails the test
// instead of hanging it.

inline constexpr auto kPollSlice = std::chrono::milliseconds(20);

// A few packets between the client and the fake server.
inline constexpr auto kPacketWaitLimit = std::chrono::seconds(10);

// A conversation from the server's greeting into the game, driven frame by
// frame, each frame kFrameSeconds of game time.
inline constexpr auto kConversationWaitLimit = std::chrono::seconds(20);
inline constexpr float kFrameSeconds = 0.02f;
