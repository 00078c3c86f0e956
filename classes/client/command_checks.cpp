/*
 * Answers questions about the player, robots and nations from the live client state, keeping
 * nothing between calls. The player and robot look-ups start from one helper that yields null
 * unless a client exists and its interface is in the game. The predicates build on those look-ups
 * and turn null into false.
 */
#include "classes/client/command_checks.h"

#include "classes/client/client.h"
#include "classes/entities/active.h"
#include "classes/entities/hero.h"

namespace {

// Clears the top bit, so 0x80000005 looks up entity 5.
constexpr std::uint32_t kIdBits = 0x7FFFFFFFu;
constexpr std::uint32_t kClassLevelBits = 0xFFFu;

Interface* gameInterface() {
    Client* client = GetClient();
    if (client == nullptr || client->GetInterface().IsInGame() == Interface::kNotInGame) {
        return nullptr;
    }
    return &client->GetInterface();
}

} // namespace

// Needs only a client with a world manager; the interface's in-game state is not consulted.
const Nation* GetNation(std::int32_t index) {
    Client* client = GetClient();
    return client != nullptr && client->worldManager != nullptr ? client->worldManager->nations.GetNation(index)
                                                                : nullptr;
}

Entity* GetPlayerHero() {
    Interface* ui = gameInterface();
    return ui != nullptr ? ui->GetPlayerEntity() : nullptr;
}

Entity* GetPlayerRobot() {
    Interface* ui = gameInterface();
    return ui != nullptr && ui->GetPlayerEntity() != nullptr ? ui->GetHolder() : nullptr;
}

bool IsPlayerRobot(std::int32_t id) {
    const Entity* robot = GetPlayerRobot();
    return robot != nullptr && robot->GetId() == static_cast<std::uint32_t>(id);
}

Entity* GetRobotById(std::int32_t id) {
    const std::uint32_t entityId = static_cast<std::uint32_t>(id) & kIdBits;
    Interface* ui = gameInterface();
    if (entityId == 0 || ui == nullptr || ui->GetClient().worldManager == nullptr) {
        return nullptr;
    }
    Entity* entity = ui->GetClient().worldManager->GetEntityById(static_cast<std::int32_t>(entityId));
    // Types that differ only in their low 12 bits all count as robots here.
    if (entity == nullptr || entity->IsDeleted() || (entity->GetType() & ~kClassLevelBits) != class_code::kRobot) {
        return nullptr;
    }
    return entity;
}

bool IsOtherInteractiveRobot(std::int32_t id) {
    if (IsPlayerRobot(id)) {
        return false;
    }
    const Entity* robot = GetRobotById(id);
    // The cast relies on GetRobotById having checked the class.
    return robot != nullptr && static_cast<const Active*>(robot)->IsInteractive();
}

bool HasPremium() {
    const Entity* hero = GetPlayerHero();
    // The kind check must come before the cast to Hero.
    return hero != nullptr && class_code::IsKindOf(hero->GetType(), class_code::kHero) &&
           static_cast<const Hero*>(hero)->GetPremiumMinutes() > 0;
}
