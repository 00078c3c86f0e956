#pragma once

// What the network client's handlers call in the parts of the game that
// are not built yet: the login menu, the dialogs, the HUD,
// items, robots, clans. Each call is named as its owner names it; the base
// does nothing, and each owner overrides its calls when it lands (tests
// record them).

#include "classes/common/login_records.h"

#include <cstdint>
#include <string>
#include <vector>

class Entity;
class NetBitStream;

// One entry of the server's list of teleport locations.
struct TeleportLocationEntry {
    std::string name;
    std::int32_t values[3] = {};
};

class ClientSeams {
public:
    virtual ~ClientSeams() = default;

    // The login menu.
    virtual void LoginSetConnected() {}
    virtual void LoginConsolePrint(const char* /*textKey*/) {}
    virtual void OnLoginResponse(const LoginResponse& /*response*/) {}

    // The dialogs and menus.
    virtual void DialogCloseDialog(const char* /*name*/) {}
    virtual bool DialogIsOpen(const char* /*name*/) { return false; }
    virtual void TeleportBeforeLocation(const TeleportLocationEntry& /*entry*/) {}
    virtual void CraftReceiveComponents(const std::int32_t (&/*values*/)[3],
                                        const std::vector<std::pair<std::int32_t, std::int32_t>>& /*pairs*/) {}
    // The game HUD's last heartbeat, in stepped world time.
    virtual void HudHeartbeat(std::int64_t /*worldTimeMs*/) {}

    // Entity classes of their own.
    virtual void ItemAddModifier(Entity& /*item*/, std::uint16_t /*id*/, std::uint8_t /*level*/) {}
    virtual void ItemRemoveModifier(Entity& /*item*/, std::uint16_t /*id*/, std::uint8_t /*level*/) {}
    virtual void ItemResetReload(Entity& /*item*/) {}
    virtual void RobotSetState(Entity& /*robot*/, std::int32_t /*a*/, std::int32_t /*b*/) {}
    // The prototype index of the teleport effect a robot's prototype names,
    // 0 for none.
    virtual std::int32_t RobotTeleportEffect(Entity& /*robot*/) { return 0; }
    // The slot item of the player's robot for the weapon ids 0 and 1.
    virtual Entity* PlayerRobotWeapon(std::int32_t /*slotId*/) { return nullptr; }
    // Clans: reading the clan header and details, the icon, a deletion.
    virtual void ClanReadOuter(NetBitStream& /*stream*/) {}
    virtual void ClanReadInner(std::int32_t /*clanId*/, NetBitStream& /*stream*/) {}
    virtual void ClanLoadIcon(std::int32_t /*clanId*/) {}
    virtual void ClanDeleted(std::int32_t /*clanId*/) {}
};
