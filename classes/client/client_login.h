#pragma once

// The login exchange's messages: the proof of the player's identity, the
// three requests the client sends and the readers of the server's answers.
// The client's operations (Client::SendLoginPassword ...) wrap them.

#include "classes/common/login_records.h"
#include "classes/common/net_bit_stream.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class Environment;

// Stands in for the machine id when the platform gives none.
constexpr const char* kMissingMachineId = "BAD-UNIQUE-ID";
// The protocol version the login request announces, and the platform code.
constexpr std::uint8_t kLoginProtocolMajor = 4;
constexpr std::uint16_t kLoginProtocolMiddle = 0;
constexpr std::uint16_t kLoginProtocolMinor = 10;
constexpr std::uint8_t kLoginPlatformCode = 3;

// Lower-case MD5 hexadecimal digest of the text's bytes.
std::string Md5HexOf(std::string_view text);
// The proof base: the constant, the password hash and the machine id
// together, their characters sorted by byte, then digested.
std::string MakeProofBase(std::string_view constant, std::string_view passwordHash, std::string_view machineId);
// The proof sent with the login: the digest of the proof base followed by
// the server's login challenge.
std::string MakeLoginProof(std::string_view proofBase, std::string_view challenge);

struct LoginPasswordFields {
    std::string loginName;
    std::string proof;
    std::string machineId;
    std::uint8_t osLevel = 0;
    std::string languageCode;
};

// The login request with its proof.
NetBitStream BuildLoginPasswordMessage(const LoginPasswordFields& fields);
// The create-hero request; an empty extra text is only the set bit.
NetBitStream BuildCreateHeroMessage(const LoginRecord& record, std::string_view heroName, std::string_view extraText);
// The request for the chosen hero.
NetBitStream BuildRequestLoginMessage(const HeroListEntry& hero);

// Reads the connection information after its id. A hero list stops at its
// first entry that is cut short. False when the message was cut short.
bool ReadConnectionInfo(NetBitStream& stream, LoginResponse& response);

// Where the hero's login data go: the record the interface keeps and the
// world manager's environments.
struct HeroLoginDataTarget {
    PlayerRecord& player;
    std::vector<std::unique_ptr<Environment>>& environments;
};

// Reads the hero's login data (after the answer's result byte). Counts are
// bounded by the bits left; a block stops at its first failed read; an
// environment index outside the list ends the environment block with a
// log line (its record cannot be skipped without knowing its reader).
// False when the message was cut short or malformed.
bool ReadHeroLoginData(NetBitStream& stream, HeroLoginDataTarget target);

// A world name the server may name for loading: no path separators, no
// parent step, no NUL, not empty.
bool IsPlainWorldName(std::string_view name);
