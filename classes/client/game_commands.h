#pragma once

// The game group of the context commands: what the world-object menu
// offers for the object the player clicked. Sections: the commands that
// address another robot's pilot (chat, trade, nation), the auto-mode and
// weapon-set toggles of the player's own robot, the controls panel, and
// attack and follow.

#include "classes/client/command_game.h"

#include <array>
#include <cstdint>
#include <string>

class Client;

// ----- another robot's pilot

// Puts a line addressed to the clicked robot's pilot into the chat field:
// the format's "%s" is the robot's own name, else its prototype's name.
class RobotNameCommand : public CommandGame {
public:
    RobotNameCommand(const char* name, const char* format) : CommandGame(kGameGroup, name), format_(format) {}
    bool CheckEntity(std::int32_t entityId) override;
    bool Execute() override;
    const std::string& GetStoredText() const { return text_; }

private:
    const char* format_;
    std::string text_;
};

// Registered as "chat_private_message" and "chat_reply" of the game group.
class game_unit_chat_private_message : public RobotNameCommand {
public:
    game_unit_chat_private_message() : RobotNameCommand("chat_private_message", "/w %s ") {}
};
class game_unit_chat_reply : public RobotNameCommand {
public:
    game_unit_chat_reply() : RobotNameCommand("chat_reply", "%s, ") {}
};

// A trade offer to a friendly robot standing near the player's.
class chat_trade : public CommandGame {
public:
    // How near the two robots must stand, in world units on the ground.
    static constexpr float kMaxDistance = 500.0f;

    chat_trade() : CommandGame(kGameGroup, "chat_trade") {}
    bool CheckEntity(std::int32_t entityId) override;
    bool Execute() override;

private:
    std::string text_;
    std::int32_t target_ = 0;
};

// An invitation into the nation, offered by its leader or government to a
// pilot of another nation.
class nation_invite : public CommandGame {
public:
    nation_invite() : CommandGame(kGameGroup, "nation_invite") {}
    bool CheckEntity(std::int32_t entityId) override;
    bool Execute() override;

private:
    std::int32_t target_ = 0;
};

// ----- the player's own robot

// Switches one of the server's auto modes (request 197) on or off.
class AutoModeCommand : public CommandGame {
public:
    // The kinds of request 197.
    static constexpr std::uint8_t kRepair = 0;
    static constexpr std::uint8_t kEnergy = 1;
    static constexpr std::uint8_t kCollect = 2;
    static constexpr std::uint8_t kAim = 3;
    static constexpr std::uint8_t kFire = 4;

    struct Mode {
        const char* name;
        const char* variable; // of the player's hero: not 0 while on
        std::uint8_t kind;
        bool enable;
        bool needsPremium;
    };
    // In registration order.
    static const std::array<Mode, 10> kModes;

    explicit AutoModeCommand(const Mode& mode) : CommandGame(kGameGroup, mode.name), mode_(mode) {}
    bool CheckEntity(std::int32_t entityId) override;
    bool Execute() override;

private:
    Mode mode_;
};

// Attaches the nearest container in reach.
class attach_container : public CommandGame {
public:
    attach_container() : CommandGame(kGameGroup, "attach_container") {}
    bool CheckEntity(std::int32_t entityId) override;
    bool Execute() override;
};

// Ends the walk, the following and the attack.
class stop_move : public CommandGame {
public:
    stop_move() : CommandGame(kGameGroup, "stop_move") {}
    bool CheckEntity(std::int32_t entityId) override;
    bool Execute() override;
};

// Changes to another weapon set (requests 198, 199 and 246), offered while
// the robot holds a weapon in one of the set's two slots.
class ChangeWeaponCommand : public CommandGame {
public:
    struct Pair {
        const char* name;
        std::int32_t firstSlot;
        std::int32_t secondSlot;
        void (Client::*send)();
    };
    static const std::array<Pair, 3> kPairs;

    explicit ChangeWeaponCommand(const Pair& pair) : CommandGame(kGameGroup, pair.name), pair_(pair) {}
    bool CheckEntity(std::int32_t entityId) override;
    bool Execute() override;

private:
    Pair pair_;
};

// ----- the controls panel

class controls_panel_open : public CommandGame {
public:
    controls_panel_open() : CommandGame(kGameGroup, "controls_panel_open") {}
    bool CheckEntity(std::int32_t entityId) override;
    bool Execute() override;
};

class controls_panel_close : public CommandGame {
public:
    // The level of the player's hero from which the panel may be closed.
    static constexpr std::int32_t kMinLevel = 50;

    controls_panel_close() : CommandGame(kGameGroup, "controls_panel_close") {}
    bool CheckEntity(std::int32_t entityId) override;
    bool Execute() override;
};

// ----- attack and follow

class attack_to : public CommandGame {
public:
    attack_to() : CommandGame(kGameGroup, "attack_to") {}
    bool CheckEntity(std::int32_t entityId) override;
    bool Execute() override;

private:
    std::int32_t target_ = 0;
};

class move_to : public CommandGame {
public:
    move_to() : CommandGame(kGameGroup, "move_to") {}
    bool CheckEntity(std::int32_t entityId) override;
    bool Execute() override;

private:
    std::int32_t target_ = 0;
};
