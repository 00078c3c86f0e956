/*
 * Checks the login exchange from both ends: the digests and messages the client sends, and the
 * replies it reads. Expected digests are computed again with libcrypto and expected messages are
 * written out as bytes, so the code under test is not compared with itself. The reader tests build
 * streams field by field, including cut and oversized ones, and look at the return value as well
 * as at what was already stored. The last test runs a Client, where the password hash, the machine
 * id and the proof base come together.
 */
#include "classes/client/client_login.h"

#include "classes/client/client.h"
#include "classes/entities/environment.h"
#include "tests/classes/client/message_bytes.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>

using message_bytes::Bytes;
using message_bytes::Hex;
using message_bytes::Join;
using message_bytes::LibcryptoMd5Hex;
using message_bytes::Of;
using message_bytes::Text;

namespace {

// Holds digits and letters of both cases, so the byte order shows: after sorting, the digits come
// first, then A to F, then a to f.
constexpr const char* kConstant = "0123456789abcdef0123456789ABCDEF";

TEST(LoginProofTest, ProofBaseSortsTheJoinedTextByByteBeforeDigesting) {
    const std::string hash = LibcryptoMd5Hex("secret-password");
    const std::string machine = "4c1d-90fe";
    // Since all bytes are sorted before the digest, the order in which the three parts are joined
    // does not affect the result. The login proof is different: there the challenge is appended to
    // the base unsorted.
    std::string joined = std::string(kConstant) + hash + machine;
    std::sort(joined.begin(), joined.end());
    const std::string base = MakeProofBase(kConstant, hash, machine);
    EXPECT_EQ(base, LibcryptoMd5Hex(joined));
    EXPECT_EQ(MakeLoginProof(base, "challenge-51"), LibcryptoMd5Hex(base + "challenge-51"));
    EXPECT_EQ(Md5HexOf("secret-password"), hash);
}

TEST(LoginProofTest, BytesAboveSevenBitsSortAfterAscii) {
    // Sorting as signed chars would put the high bytes first.
    const std::string machine = "\xC3\xA9z";
    std::string joined = std::string(kConstant) + "h" + machine;
    std::sort(joined.begin(), joined.end(),
              [](char a, char b) { return static_cast<unsigned char>(a) < static_cast<unsigned char>(b); });
    EXPECT_EQ(joined.back(), '\xC3');
    EXPECT_EQ(MakeProofBase(kConstant, "h", machine), LibcryptoMd5Hex(joined));
}

struct BuilderCase {
    const char* name;
    NetBitStream stream;
    Bytes expected;
};

LoginRecord Record() {
    LoginRecord record;
    record.remember = 0x101; // only the low byte goes out
    record.passwordHash = "0123456789abcdef0123456789abcdef";
    record.loginName = "player";
    return record;
}

LoginPasswordFields PasswordFields(std::string machineId) {
    LoginPasswordFields fields;
    fields.loginName = "player";
    fields.proof = "fedcba9876543210fedcba9876543210";
    fields.machineId = std::move(machineId);
    fields.osLevel = 5;
    fields.languageCode = "en";
    return fields;
}

TEST(LoginBuilderTest, MessagesMatchHandWrittenBytes) {
    // A byte-aligned string of length n < 256: a 0 bit, the four length
    // bytes, zero bits to the boundary: 00 00 00 (n >> 1) ((n & 1) << 7).
    HeroListEntry hero;
    hero.kind = 1;
    hero.heroId = 0x01020304;
    // Worked lengths: "player" has 6 bytes and gives 03 00, the 32-byte proof gives 10 00, "m-1"
    // gives 01 80 and the 13 bytes of BAD-UNIQUE-ID give 06 80. The lone 80 that ends the shorter
    // 151 message is a single 1 bit, meaning no extra text, padded to a byte.
    const BuilderCase cases[] = {
        {"152", BuildLoginPasswordMessage(PasswordFields("m-1")),
         Join({Hex("98 04 0000 000a"), Hex("00 00 00 03 00"), Text("player"), Hex("00 00 00 10 00"),
               Text("fedcba9876543210fedcba9876543210"), Hex("00 00 00 01 80"), Text("m-1"), Hex("03 05"),
               Hex("00 00 00 01 00"), Text("en")})},
        {"152 without machine id", BuildLoginPasswordMessage(PasswordFields("")),
         Join({Hex("98 04 0000 000a"), Hex("00 00 00 03 00"), Text("player"), Hex("00 00 00 10 00"),
               Text("fedcba9876543210fedcba9876543210"), Hex("00 00 00 06 80"), Text("BAD-UNIQUE-ID"), Hex("03 05"),
               Hex("00 00 00 01 00"), Text("en")})},
        {"151 without extra text", BuildCreateHeroMessage(Record(), "Hero_1", ""),
         Join({Hex("97 00 00 00 03 00"), Text("Hero_1"), Hex("01"), Hex("00 00 00 10 00"),
               Text("0123456789abcdef0123456789abcdef"), Hex("00 00 00 03 00"), Text("player"), Hex("80")})},
        // The 0 bit and the length's 0 bit, then 00 00 00 05 shifted by
        // two bits, then padding.
        {"151 with extra text", BuildCreateHeroMessage(Record(), "Hero_1", "code7"),
         Join({Hex("97 00 00 00 03 00"), Text("Hero_1"), Hex("01"), Hex("00 00 00 10 00"),
               Text("0123456789abcdef0123456789abcdef"), Hex("00 00 00 03 00"), Text("player"), Hex("00 00 00 01 40"),
               Text("code7")})},
        {"150", BuildRequestLoginMessage(hero), Hex("96 01 01020304")},
    };
    for (const BuilderCase& c : cases) {
        EXPECT_EQ(Of(c.stream), c.expected) << c.name;
    }
}

// ----- readers -----

NetBitStream ConnectionInfo(std::uint8_t result) {
    NetBitStream stream;
    stream.WriteUInt8(result);
    stream.WriteUInt8(7);
    // 300 does not fit into one byte, so a reader that took the minor version as a single byte
    // would fail the check.
    stream.WriteUInt16(300);
    return stream;
}

void WriteHero(NetBitStream& stream, std::uint8_t kind, std::uint32_t id, const char* name) {
    // A 1 bit announces another entry and a 0 bit ends the list, so no count is sent. Only kinds 0
    // and 1 carry an id; writing one for kind 2 would shift all that follows.
    stream.WriteBit(true);
    stream.WriteUInt8(kind);
    if (kind <= 1) {
        stream.WriteUInt32(id);
    }
    stream.WriteString(name);
    stream.WriteString("");
}

TEST(ConnectionInfoTest, HeroListOfEveryKind) {
    NetBitStream stream = ConnectionInfo(2);
    stream.WriteBit(true);
    stream.WriteString("news");
    WriteHero(stream, 0, 11, "Ann");
    WriteHero(stream, 1, 12, "Bob");
    // The id given here is not written, because the kind is above 1. The reader has to leave
    // heroId at 0 by itself.
    WriteHero(stream, 2, 0, "new");
    stream.WriteBit(false);
    LoginResponse response;
    ASSERT_TRUE(ReadConnectionInfo(stream, response));
    EXPECT_EQ(response.result, 2);
    EXPECT_EQ(response.versionMajor, 7);
    EXPECT_EQ(response.versionMinor, 300);
    EXPECT_EQ(response.text, "news");
    ASSERT_EQ(response.heroes.size(), 3u);
    EXPECT_EQ(response.heroes[1].heroId, 12u);
    EXPECT_EQ(response.heroes[1].name, "Bob");
    EXPECT_EQ(response.heroes[2].kind, 2);
    EXPECT_EQ(response.heroes[2].heroId, 0u);
    EXPECT_EQ(response.heroes[2].name, "new");
}

TEST(ConnectionInfoTest, BanCarriesDurationAndTextOnly) {
    // Result 14 switches to another layout: the duration and the text follow the versions at once,
    // without the optional news text or the hero list.
    NetBitStream stream = ConnectionInfo(14);
    stream.WriteUInt32(LoginResponse::kBanWithoutEnd);
    stream.WriteString("banned");
    LoginResponse response;
    ASSERT_TRUE(ReadConnectionInfo(stream, response));
    EXPECT_EQ(response.banMinutes, LoginResponse::kBanWithoutEnd);
    EXPECT_EQ(response.banText, "banned");
    EXPECT_TRUE(response.heroes.empty());
}

TEST(ConnectionInfoTest, CutShortHeroListKeepsTheWholeEntries) {
    NetBitStream whole = ConnectionInfo(13);
    whole.WriteBit(true);
    whole.WriteString("");
    WriteHero(whole, 0, 11, "Ann");
    WriteHero(whole, 0, 12, "Bob");
    // Everything but the last 3 bytes: the second hero's name is cut.
    NetBitStream cut(whole.GetData(), whole.GetNumberOfBytesUsed() - 3, true);
    LoginResponse response;
    // The return value reports the cut, but the response is not emptied: a caller that gets false
    // can still find complete heroes in it.
    EXPECT_FALSE(ReadConnectionInfo(cut, response));
    ASSERT_EQ(response.heroes.size(), 1u);
    EXPECT_EQ(response.heroes[0].name, "Ann");
}

class HeroLoginDataTest : public ::testing::Test {
protected:
    HeroLoginDataTest() {
        // The message picks an environment by its position in this list, so the order matters: 0
        // is the night environment, 1 the base one, and 2 is already outside.
        environments.push_back(std::make_unique<NightEnvironment>());
        environments.push_back(std::make_unique<Environment>());
    }

    // The fixed front part, up to the start position. The caller appends the environment block and
    // then the prototype block, each with its own count.
    NetBitStream Head(const char* world) {
        NetBitStream stream;
        stream.WriteString(world);
        stream.WriteUInt32(9);
        stream.WriteUInt32(101);
        stream.WriteUInt32(102);
        stream.WriteFloat32(1500.0f);
        stream.WriteFloat32(-20.5f);
        return stream;
    }

    bool Read(NetBitStream& stream) { return ReadHeroLoginData(stream, HeroLoginDataTarget{player, environments}); }

    PlayerRecord player;
    std::vector<std::unique_ptr<Environment>> environments;
};

TEST_F(HeroLoginDataTest, FillsThePlayerRecord) {
    NetBitStream stream = Head("sample");
    stream.WriteUInt32(1);
    stream.WriteUInt32(1); // the base environment reads nothing more
    stream.WriteUInt8(0);
    stream.WriteUInt32(2);
    stream.WriteUInt32(700);
    stream.WriteUInt32(701);
    ASSERT_TRUE(Read(stream));
    EXPECT_EQ(player.worldName, "sample");
    EXPECT_EQ(player.worldId, 9u);
    EXPECT_EQ(player.loginHeroServerId, 101u);
    EXPECT_EQ(player.loginRobotServerId, 102u);
    EXPECT_FLOAT_EQ(player.startX, 1500.0f);
    EXPECT_FLOAT_EQ(player.startY, -20.5f);
    EXPECT_EQ(player.preloadPrototypes, (std::vector<std::uint32_t>{700, 701}));
}

TEST_F(HeroLoginDataTest, BadCountsAndIndicesStopTheirBlock) {
    struct Case {
        const char* name;
        std::uint32_t environmentCount;
        std::uint32_t environmentIndex;
        std::uint32_t prototypeCount;
        std::size_t prototypesRead;
    };
    const Case cases[] = {
        {"environment count beyond the bits left", 0xFFFFFFFFu, 0, 1, 0},
        {"environment index outside the list", 1, 2, 1, 0},
        {"prototype count beyond the bits left", 0, 0, 0x40000000u, 0},
    };
    for (const Case& c : cases) {
        // Reset in each round, so that the world name found afterwards was read from this message
        // and not left over from the previous one.
        player = PlayerRecord{};
        NetBitStream stream = Head("sample");
        stream.WriteUInt32(c.environmentCount);
        // An entry is an index and a byte. They are written only for a count of 1; the huge count
        // must be refused before any entry is looked for.
        if (c.environmentCount == 1) {
            stream.WriteUInt32(c.environmentIndex);
            stream.WriteUInt8(0);
        }
        stream.WriteUInt32(c.prototypeCount);
        stream.WriteUInt32(700);
        // In the second row the prototype block is intact, yet nothing of it is read: a bad
        // environment ends the whole reading. In the third, 0x40000000 ids of 4 bytes would be
        // 0x100000000 bytes, which is 0 in 32 bits.
        EXPECT_FALSE(Read(stream)) << c.name;
        EXPECT_EQ(player.preloadPrototypes.size(), c.prototypesRead) << c.name;
        EXPECT_EQ(player.worldName, "sample") << c.name;
    }
}

TEST(WorldNameTest, OnlyPlainNamesAreLoaded) {
    // Letters, digits, underscore and hyphen pass, while dots and both slashes are refused. The
    // name with a zero byte needs its explicit length 3, because a plain literal would end at the
    // zero and arrive as "a".
    const struct {
        std::string name;
        bool plain;
    } cases[] = {
        {"sample", true},    {"Sample_World-2", true},
        {"", false},         {"..", false},
        {"../etc", false},   {"a/b", false},
        {"a\\b", false},     {std::string("a\0b", 3), false},
        {"up..down", false}, {".", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsPlainWorldName(c.name), c.plain) << c.name;
    }
}

// The client's own steps: which proof base a login uses, and what it
// waits for afterwards.
TEST(LoginPasswordTest, TheSavedProofBaseServesOnlyWhenTheMenuAsksForIt) {
    Client client;
    client.SetMachineId("");
    // The setter takes the password itself and stores its MD5 text, as the check below shows.
    client.SetPasswordHash("pw-first");
    client.SetPasswordHash(""); // an empty password keeps the hash
    EXPECT_EQ(client.loginRecord.passwordHash, LibcryptoMd5Hex("pw-first"));

    LoginRecord record = client.loginRecord;
    record.proofBase = "saved-proof-base";
    record.useSavedProofBase = true;
    // The record is passed so that the call can change it: proofBase is read back afterwards. With
    // the flag set it must come out untouched, and the client then waits for message 50.
    client.SendLoginPassword(record);
    EXPECT_EQ(record.proofBase, "saved-proof-base");
    EXPECT_EQ(client.GetReceiveMode(), Client::kReceiveAwaited);
    EXPECT_EQ(client.GetAwaitedMessageId(), 50);

    record.useSavedProofBase = false;
    client.SendLoginPassword(record);
    // With the flag off the saved text is overwritten by a base computed from the client's
    // constant, the password hash and the replacement machine id.
    EXPECT_EQ(record.proofBase, MakeProofBase(client.GetLoginProofConstant(), record.passwordHash, kMissingMachineId));
}

} // namespace
