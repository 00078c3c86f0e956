/*
 * Carries out the client's side of the login exchange: it digests the password into a proof, packs
 * three requests and unpacks the server's answers. The free functions work on streams and plain
 * records, while the Client methods at the end add the connection state, the sending and the calls
 * into the interface and world manager. A password login runs from SendLoginPassword to
 * ReceiveUpdateConnectionInfo, whose hero list feeds SendRequestLogin. The answer for a chosen or
 * created hero ends in ReceiveHeroLoginAnswer, which fills the player record and then queues the
 * world load from it. The readers lean on the stream remembering a failed read, so several fields
 * may be read before one check.
 */
#include "classes/client/client_login.h"
#include "classes/vantor/renderer/shader_program_manager.h"

#include "classes/client/client.h"
#include "classes/client/dialogsystem/workfunctions/login/login_answers.h"
#include "classes/client/game_messages.h"
#include "classes/common/client_services.h"
#include "classes/entities/environment.h"
#include "classes/platforms/platform.h"

#include "engine/core/log.h"
#include "engine/core/md5.h"

#include <algorithm>
#include <cstddef>

namespace {

// Least bits of one hero-list entry after its presence bit: kind, then two
// empty texts.
constexpr std::size_t kMinHeroEntryBits = 8 + 8 + 8;
// Least bits of one environment record: index and the unused byte.
constexpr std::size_t kMinEnvironmentBits = 32 + 8;
// Each announced prototype is one 32-bit id, so this divisor turns the bits left into the largest
// possible count.
constexpr std::size_t kPrototypeIdBits = 32;

bool ReadExpandedString(NetBitStream& stream, std::string& text) {
    if (!stream.ReadString(text)) {
        return false;
    }
    // Expansion runs only on a text that was read whole; a failed read returns before it.
    ClientExpandText(text);
    return true;
}

bool ReadHeroEntry(NetBitStream& stream, HeroListEntry& entry) {
    if (!stream.ReadByte(entry.kind)) {
        return false;
    }
    // The server sends an id only for kinds up to kLastKindWithId; for later kinds the texts
    // follow the kind directly and heroId keeps its initial value.
    if (entry.kind <= HeroListEntry::kLastKindWithId && !stream.ReadUInt32(entry.heroId)) {
        return false;
    }
    return ReadExpandedString(stream, entry.name) && ReadExpandedString(stream, entry.text);
}

void ReadHeroList(NetBitStream& stream, std::vector<HeroListEntry>& heroes) {
    // The smallest entry takes 25 bits, the presence bit and 24 more, so the test is "more than
    // 24". With 24 bits or fewer left the loop ends without reading, and padding at the end of a
    // message is not taken for an entry or a failure.
    while (stream.GetNumberOfUnreadBits() > kMinHeroEntryBits && stream.ReadBit()) {
        HeroListEntry entry;
        if (!ReadHeroEntry(stream, entry)) {
            // The half-read entry is dropped, but the entries before it stay in the list and the
            // stream keeps its failed state for the caller's check.
            return;
        }
        heroes.push_back(std::move(entry));
    }
}

bool ReadEnvironments(NetBitStream& stream, std::vector<std::unique_ptr<Environment>>& environments) {
    std::uint32_t count = 0;
    // The count comes from the message, so it is held against what could still follow: with 400
    // bits left, at most 10 records of 40 bits. Dividing the bits left, rather than multiplying
    // the count, cannot overflow.
    if (!stream.ReadUInt32(count) || count > stream.GetNumberOfUnreadBits() / kMinEnvironmentBits) {
        stream.SetFailed();
        return false;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t index = 0;
        std::uint8_t unused = 0;
        if (!stream.ReadUInt32(index) || !stream.ReadByte(unused)) {
            return false;
        }
        if (index >= environments.size() || environments[index] == nullptr) {
            engine::log("login data: environment index %u outside the list of %zu", index, environments.size());
            stream.SetFailed();
            return false;
        }
        // The environment at that index reads its own record, so it must consume exactly its bits
        // or the next index is read from the wrong place. Environments read before a failure keep
        // their new values.
        if (!environments[index]->ReadBits(stream)) {
            return false;
        }
    }
    return true;
}

bool ReadPreloadPrototypes(NetBitStream& stream, std::vector<std::uint32_t>& prototypes) {
    std::uint32_t count = 0;
    // The same bound as for the environments, with 32 bits each: 320 bits left allow no more than
    // 10 ids.
    if (!stream.ReadUInt32(count) || count > stream.GetNumberOfUnreadBits() / kPrototypeIdBits) {
        stream.SetFailed();
        return false;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t id = 0;
        if (!stream.ReadUInt32(id)) {
            return false;
        }
        prototypes.push_back(id);
    }
    return true;
}

} // namespace

std::string Md5HexOf(std::string_view text) {
    engine::Md5Context context;
    engine::md5Update(context, reinterpret_cast<const std::uint8_t*>(text.data()),
                      static_cast<std::int32_t>(text.size()));
    std::uint8_t digest[engine::kMd5DigestBytes];
    engine::md5Final(context, digest);
    static constexpr char kHexDigits[] = "0123456789abcdef";
    std::string hex;
    for (const std::uint8_t byte : digest) {
        // The high half of the byte goes first, so 0x3F becomes "3f".
        hex += kHexDigits[byte >> 4];
        hex += kHexDigits[byte & 0xF];
    }
    return hex;
}

std::string MakeProofBase(std::string_view constant, std::string_view passwordHash, std::string_view machineId) {
    std::string text;
    text.append(constant).append(passwordHash).append(machineId);
    // Bytes are compared as unsigned because plain char is signed on some platforms, which would
    // sort bytes from 0x80 up before the ASCII ones and change the digest. Sorting also makes the
    // order of the three parts irrelevant: "b", "a" and "c" give "abc" in any order.
    std::sort(text.begin(), text.end(),
              [](char a, char b) { return static_cast<unsigned char>(a) < static_cast<unsigned char>(b); });
    return Md5HexOf(text);
}

std::string MakeLoginProof(std::string_view proofBase, std::string_view challenge) {
    std::string text;
    // Order matters here, unlike in MakeProofBase: the base comes first, the challenge after it,
    // with no separator.
    text.append(proofBase).append(challenge);
    return Md5HexOf(text);
}

NetBitStream BuildLoginPasswordMessage(const LoginPasswordFields& fields) {
    NetBitStream stream;
    // The order and width of these writes are the message's layout; moving or widening one shifts
    // each field after it.
    stream.WriteUInt8(152);
    stream.WriteUInt8(kLoginProtocolMajor);
    stream.WriteUInt16(kLoginProtocolMiddle);
    stream.WriteUInt16(kLoginProtocolMinor);
    stream.WriteString(fields.loginName);
    stream.WriteString(fields.proof);
    stream.WriteString(fields.machineId.empty() ? std::string_view(kMissingMachineId) : fields.machineId);
    stream.WriteUInt8(kLoginPlatformCode);
    stream.WriteUInt8(fields.osLevel);
    stream.WriteString(fields.languageCode);
    return stream;
}

NetBitStream BuildCreateHeroMessage(const LoginRecord& record, std::string_view heroName, std::string_view extraText) {
    NetBitStream stream;
    stream.WriteUInt8(151);
    stream.WriteString(heroName);
    stream.WriteUInt8(static_cast<std::uint8_t>(record.remember & 0xFF));
    stream.WriteString(record.passwordHash);
    stream.WriteString(record.loginName);
    // A set bit means that no text follows, the reverse of the presence bits ReadConnectionInfo
    // and ReadHeroList test.
    stream.WriteBit(extraText.empty());
    if (!extraText.empty()) {
        stream.WriteString(extraText);
    }
    return stream;
}

NetBitStream BuildRequestLoginMessage(const HeroListEntry& hero) {
    NetBitStream stream;
    stream.WriteUInt8(150);
    stream.WriteUInt8(hero.kind);
    // The id is written for every kind, even for those whose list entry brought none; the layout
    // of the request does not vary.
    stream.WriteUInt32(hero.heroId);
    return stream;
}

bool ReadConnectionInfo(NetBitStream& stream, LoginResponse& response) {
    std::uint8_t result = 0;
    // These reads are not checked one by one; a failure among them shows in the IsFailed tests
    // below.
    stream.ReadByte(result);
    response.result = result;
    stream.ReadByte(response.versionMajor);
    stream.ReadUInt16(response.versionMinor);
    // A ban answer has its own layout, minutes and a text, and ends there; reading on as if a hero
    // list followed would misread it.
    if (result == login_result::kLoginOkBan) {
        stream.ReadUInt32(response.banMinutes);
        ReadExpandedString(stream, response.banText);
        return !stream.IsFailed();
    }
    // One presence bit covers both the text and the hero list. The failure tests keep the list
    // from being read after a text that was cut short.
    if (!stream.IsFailed() && stream.ReadBit()) {
        ReadExpandedString(stream, response.text);
        if (!stream.IsFailed()) {
            ReadHeroList(stream, response.heroes);
        }
    }
    return !stream.IsFailed();
}

bool ReadHeroLoginData(NetBitStream& stream, HeroLoginDataTarget target) {
    PlayerRecord& player = target.player;
    // Cleared first so that a failed read cannot leave the name of an earlier world to be loaded.
    player.worldName.clear();
    ReadExpandedString(stream, player.worldName);
    stream.ReadUInt32(player.worldId);
    stream.ReadUInt32(player.loginHeroServerId);
    stream.ReadUInt32(player.loginRobotServerId);
    stream.ReadFloat32(player.startX);
    stream.ReadFloat32(player.startY);
    // The message carries only x and y, so the height is reset rather than kept from an earlier
    // login.
    player.startZ = 0.0f;
    if (stream.IsFailed()) {
        return false;
    }
    // Emptied before the environments are read, so that a failure there leaves no ids from an
    // earlier login. ReadPreloadPrototypes only appends.
    player.preloadPrototypes.clear();
    if (!ReadEnvironments(stream, target.environments)) {
        return false;
    }
    return ReadPreloadPrototypes(stream, player.preloadPrototypes);
}

bool IsPlainWorldName(std::string_view name) {
    // Two dots are refused anywhere in the name, so "a..b" fails as well as "..".
    if (name.empty() || name == "." || name.find("..") != std::string_view::npos) {
        return false;
    }
    // The length of 3 is given because the set holds a NUL as its last character; built from the
    // literal alone, the view would stop before it.
    return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

// ----- the client's login operations -----

void Client::SetPasswordHash(const std::string& password) {
    // An empty password leaves the hash as it was, so a hash already in the record stays usable.
    if (!password.empty()) {
        loginRecord.passwordHash = Md5HexOf(password);
    }
}

const std::string& Client::GetMachineIdForLogin() {
    // The flag, not the text, records that the platform was asked, so it is asked once even when
    // it gave an empty id. Later calls return the same member.
    if (!machineIdTaken_) {
        machineId_ = GetMachineId();
        machineIdTaken_ = true;
    }
    if (machineId_.empty()) {
        machineId_ = kMissingMachineId;
    }
    return machineId_;
}

void Client::SendLoginPassword(LoginRecord& record) {
    const std::string& machineId = GetMachineIdForLogin();
    // The saved base is used only when the record asks for it and has one. Otherwise it is built
    // anew from the password hash and kept in the record, where the caller can find it after the
    // call.
    if (!record.useSavedProofBase || record.proofBase.empty()) {
        record.proofBase = MakeProofBase(GetLoginProofConstant(), record.passwordHash, machineId);
    }
    LoginPasswordFields fields;
    fields.loginName = record.loginName;
    fields.proof = MakeLoginProof(record.proofBase, GetLoginReadyText());
    fields.machineId = machineId;
    Tarnhold::Platform* platform = Tarnhold::Platform::getInstance();
    // Without a platform object the level is 0; the cast keeps only the low eight bits.
    fields.osLevel = platform != nullptr ? static_cast<std::uint8_t>(platform->getOSVersion()) : 0;
    fields.languageCode = GetLanguageCode();
    NetBitStream stream = BuildLoginPasswordMessage(fields);
    Send(stream);
    AwaitMessage(MsgConnectionInfo);
}

void Client::SendCreateHero(const LoginRecord& record, const std::string& heroName, const std::string& extraText) {
    NetBitStream stream = BuildCreateHeroMessage(record, heroName, extraText);
    Send(stream);
}

void Client::SendRequestLogin(const HeroListEntry& hero) {
    NetBitStream stream = BuildRequestLoginMessage(hero);
    Send(stream);
    AwaitMessage(MsgLoginResponse);
}

bool Client::ReceiveUpdateConnectionInfo(QueuedPacket& packet) {
    LoginResponse response;
    // A message cut short is logged but still handed on with whatever was read, so the interface
    // gets an answer in either case.
    if (!ReadConnectionInfo(packet.stream, response)) {
        engine::log("connection information cut short (result %d, %zu heroes read)", response.result,
                    response.heroes.size());
    }
    // Only these two results advance the connection state; others leave it unchanged and reach the
    // interface alone.
    if (response.result == login_result::kHeroExist || response.result == login_result::kHeroNotExist) {
        connectionState = kConnectionInfoReceived;
    }
    ::OnLoginResponse(*this, response);
    return true;
}

bool Client::ReceiveUpdateLoginAnswer(QueuedPacket& packet) {
    return ReceiveHeroLoginAnswer(packet, false);
}

bool Client::ReceiveUpdateCreateHeroAnswer(QueuedPacket& packet) {
    return ReceiveHeroLoginAnswer(packet, true);
}

bool Client::ReceiveHeroLoginAnswer(QueuedPacket& packet, bool createdHero) {
    std::uint8_t result = 0;
    packet.stream.ReadByte(result);
    // The order is fixed by the data: ReceiveHeroLoginData fills the player record,
    // LoadPlayerWorld reads the world name and settings from it, and the interface hears the
    // result after both.
    if (result == login_result::kLoginOk) {
        connectionState = kLoggedIn;
        ReceiveHeroLoginData(packet.stream);
        LoadPlayerWorld();
    }
    gameInterface.OnHeroLoginAnswer(result);
    // Only a created hero triggers a save of the options, and the record's remember flag decides
    // whether the login is kept with them.
    if (createdHero && result == login_result::kLoginOk) {
        options.Save(loginRecord.remember != 0);
    }
    return true;
}

void Client::ReceiveHeroLoginData(NetBitStream& stream) {
    const bool whole = ReadHeroLoginData(stream, HeroLoginDataTarget{player, worldManager->environments});
    if (!whole) {
        engine::log("hero login data cut short or malformed");
    }
}

bool Client::LoadPlayerWorld() {
    // The name came from the server and is about to select a world, so it is tested here even when
    // the rest of the data was read whole.
    if (!IsPlainWorldName(player.worldName)) {
        engine::log("hero login data: the world name is no plain name; no world is loaded");
        return false;
    }
    return worldManager->LoadWorld(
        WorldLoadRequest{player.worldName, static_cast<std::int32_t>(player.worldId), MakeWorldLoadSettings()});
}

WorldLoadSettings Client::MakeWorldLoadSettings() const {
    // Everything the load task reads of the client is taken here, on the main
    // thread, when the load is queued.
    WorldLoadSettings settings;
    // The values in effect are taken, not the chosen ones that ClientOptions saves, so the world
    // is built with the settings the running client uses.
    settings.terrain.graphicsQuality = options.graphicsQualityInEffect;
    settings.terrain.lightingDisabled = options.lightingDisabledInEffect;
    settings.terrain.normalMapping = options.terrainNormalInEffect;
    settings.terrain.terrainLayers = options.terrainLayersInEffect;
    settings.terrain.terrainPbr = options.terrainPbrInEffect;
    // The hero's chat history is named after its server id: the hero
    // entity's while in the game, else the one the login answer gave.
    const Entity* hero = IsInGame() && player.heroEntityId != 0
                             ? worldManager->GetEntityById(static_cast<std::int32_t>(player.heroEntityId))
                             : nullptr;
    settings.heroServerId = hero != nullptr ? hero->GetServerId() : static_cast<std::int32_t>(player.loginHeroServerId);
    settings.startX = player.startX;
    settings.startY = player.startY;
    settings.announcedResources.assign(player.preloadPrototypes.begin(), player.preloadPrototypes.end());
    settings.renderRangeSetting = options.renderRange;
    settings.skipWait = IsWaitSkipped();
    settings.winterSeason = IsWinterSeasonOnce();
    // Whether the load adds the low map's prototypes follows the shadow
    // quality in effect.
    settings.useAddedLowShadowMap = CurrentShadowQuality().useAddedLowMap;
    return settings;
}
