#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The player's credentials for the login exchange, kept for the client's
// life (the create-hero request sends the password hash again).
struct LoginRecord {
    // Set by the login menu from its "remember" check button; only then do
    // the options keep the login name. Its low byte goes out with the
    // create-hero request.
    std::int32_t remember = 0;
    // 32 lower-case hexadecimal digits once a login has been sent.
    std::string proofBase;
    // Lower-case MD5 hexadecimal digest of the typed password.
    std::string passwordHash;
    std::string loginName;
    // Set by the login menu when the player left the remembered-login
    // placeholder in the password field: the login proof is then built
    // from `proofBase` as it stands (the remembered one).
    bool useSavedProofBase = false;
};

// One hero of the server's hero list.
struct HeroListEntry {
    // Kinds 0 and 1 are existing heroes and carry a hero id; 2 and above
    // have none on the wire.
    static constexpr std::uint8_t kLastKindWithId = 1;

    std::string name;
    std::string text;
    std::uint32_t heroId = 0;
    std::uint8_t kind = 0;
};

// The result codes shared by the login answers.
namespace login_result {
inline constexpr std::uint8_t kVersionWrong = 0;
inline constexpr std::uint8_t kHeroExist = 1;
inline constexpr std::uint8_t kHeroNotExist = 2;
inline constexpr std::uint8_t kLoginOk = 13;
inline constexpr std::uint8_t kLoginOkBan = 14;
} // namespace login_result

// The server's answer to the login request, as the login menu receives it.
struct LoginResponse {
    // A ban duration with every bit set: the ban has no end.
    static constexpr std::uint32_t kBanWithoutEnd = 0xFFFFFFFFu;

    std::int32_t result = 0;
    std::uint8_t versionMajor = 0;
    std::uint16_t versionMinor = 0;
    std::string text;
    std::uint32_t banMinutes = 0;
    std::string banText;
    std::vector<HeroListEntry> heroes;
};

// The player as the interface keeps it (the interface embeds this record):
// what the hero's login data tell before the hero entity exists, and what
// entering the game tells.
struct PlayerRecord {
    // The interface's in-game state while the player's robot stands in a
    // location.
    static constexpr std::int32_t kInLocation = 4;

    std::string worldName;
    std::uint32_t worldId = 0;
    std::uint32_t loginHeroServerId = 0;
    std::uint32_t loginRobotServerId = 0;
    // The start position; the world load prepares the objects around it.
    float startX = 0.0f;
    float startY = 0.0f;
    float startZ = 0.0f;
    // Prototypes whose models and textures the world load waits for.
    std::vector<std::uint32_t> preloadPrototypes;
    // Set when the game is entered: the hero's server id and its entity id
    // (0 while the hero is not known).
    std::int32_t heroServerId = 0;
    std::uint32_t heroEntityId = 0;
    std::int32_t inGameState = 0;
};
