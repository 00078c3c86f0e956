/*
 * Checks the engine's inflate functions against zlib: input is deflated here, then joined, cut or
 * wrapped in a container, and handed to `inflateMemory`, `inflateWithSizeHint` or
 * `inflateENZBuffer`. Sample bytes come from a fixed seed, so expected content is generated again
 * instead of being stored. The tables pair an input with its content, its error code or a refusal.
 * A successful call hands over a buffer that the caller releases with `std::free`, and a failed
 * one must leave the pointer null.
 */
#include "engine/core/zip_utils.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <ostream>
#include <vector>
#include <zlib.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Bytes that compress well but not trivially.
Bytes sampleBytes(std::size_t size) {
    // The fixed seed makes the bytes depend on the size alone, so two calls with one size agree;
    // the joined gzip table relies on this. Each byte is one of the 16 letters 'a' to 'p', which
    // leaves deflate something to gain.
    Bytes bytes(size);
    std::uint32_t state = 12345;
    for (std::size_t i = 0; i < size; ++i) {
        state = state * 1103515245u + 12345u;
        bytes[i] = static_cast<std::uint8_t>((state >> 16) % 16 + 'a');
    }
    return bytes;
}

// windowBits 15 writes a zlib stream, 31 a gzip stream.
Bytes deflateBytes(const Bytes& input, int windowBits) {
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // The bound depends on the stream's settings, so it is asked for after deflateInit2. One call
    // with Z_FINISH reaches Z_STREAM_END only if the whole result fits, and no loop here would
    // continue with more room.
    Bytes output(deflateBound(&stream, input.size()) + 32);
    stream.next_in = const_cast<Bytef*>(input.data());
    stream.avail_in = static_cast<uInt>(input.size());
    stream.next_out = output.data();
    stream.avail_out = static_cast<uInt>(output.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    output.resize(stream.total_out);
    deflateEnd(&stream);
    return output;
}

// The result of inflateMemory, with the buffer freed; `ok` tells whether a
// buffer came back.
Bytes inflateAll(const Bytes& input, bool& ok) {
    std::uint8_t* output = nullptr;
    std::int32_t length = engine::inflateMemory(input.data(), static_cast<std::int32_t>(input.size()), &output);
    ok = output != nullptr && length > 0;
    // Two outcomes are permitted: a buffer with a positive length, or null with length 0. A buffer
    // of length 0 fails here.
    EXPECT_TRUE(ok || (output == nullptr && length == 0));
    Bytes result(output, output + (ok ? length : 0));
    std::free(output);
    return result;
}

TEST(InflateTest, GzipOfOneMebibyteGrowsTheBufferUntilItFits) {
    const Bytes original = sampleBytes(1 << 20);
    const Bytes gzip = deflateBytes(original, 15 + 16);
    // The gzip form is smaller than the 1048576 bytes of content, so a buffer of the input's size
    // could not hold the result.
    ASSERT_LT(gzip.size(), original.size());
    bool ok = false;
    EXPECT_EQ(inflateAll(gzip, ok), original);
    EXPECT_TRUE(ok);
}

TEST(InflateTest, SmallZlibStreamInOneBuffer) {
    const Bytes original = sampleBytes(10);
    std::uint8_t* output = nullptr;
    std::int32_t length = 0;
    const Bytes zlib = deflateBytes(original, 15);
    EXPECT_EQ(engine::inflateWithSizeHint(zlib.data(), static_cast<std::int32_t>(zlib.size()), &output, &length, 0),
              Z_OK);
    ASSERT_EQ(length, 10);
    EXPECT_EQ(Bytes(output, output + length), original);
    std::free(output);
}

Bytes joined(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

Bytes textBytes(const char* text) {
    return Bytes(text, text + std::strlen(text));
}

Bytes gzipOf(const Bytes& content) {
    return deflateBytes(content, 15 + 16);
}

// One row of the table. The name becomes part of the test's name, so it must be unique and made of
// letters, digits or underscores.
struct JoinedGzip {
    const char* name;
    Bytes file;
    Bytes content;
};

// GoogleTest finds this overload through the type's namespace and prints the name for a failed row
// instead of the raw bytes of the struct.
void PrintTo(const JoinedGzip& file, std::ostream* out) {
    *out << file.name;
}

class InflateJoinedGzipTest : public ::testing::TestWithParam<JoinedGzip> {};

TEST_P(InflateJoinedGzipTest, GivesEveryMemberInOrder) {
    bool ok = false;
    EXPECT_EQ(inflateAll(GetParam().file, ok), GetParam().content);
    EXPECT_TRUE(ok);
}

// An empty member adds nothing but must not end the reading: "ab", nothing and "cd" give "abcd".
INSTANTIATE_TEST_SUITE_P(
    Table, InflateJoinedGzipTest,
    ::testing::Values(
        JoinedGzip{"TwoMembers", joined({gzipOf(textBytes("abc")), gzipOf(textBytes("defg"))}), textBytes("abcdefg")},
        JoinedGzip{"EmptyMemberBetween", joined({gzipOf(textBytes("ab")), gzipOf(Bytes{}), gzipOf(textBytes("cd"))}),
                   textBytes("abcd")},
        // The second member starts where the first one filled the first buffer.
        JoinedGzip{"SecondMemberNeedsAGrownBuffer",
                   joined({gzipOf(sampleBytes(engine::kInflateFirstBytes)), gzipOf(textBytes("tail"))}),
                   joined({sampleBytes(engine::kInflateFirstBytes), textBytes("tail")})},
        // Zero bytes after the last member (a padded tape block) are not a member.
        JoinedGzip{"ZeroPaddingAfterTheLastMember", joined({gzipOf(textBytes("abc")), Bytes(16, 0)}),
                   textBytes("abc")}),
    [](const ::testing::TestParamInfo<JoinedGzip>& info) { return std::string(info.param.name); });

struct BrokenStream {
    const char* name;
    Bytes stream;
    int code;
};

// `keep` has to be below the size, or resize would append zeros instead of cutting.
Bytes cut(Bytes bytes, std::size_t keep) {
    bytes.resize(keep);
    return bytes;
}

Bytes withDictionary() {
    static const char kDictionary[] = "abcdefghijklmnop";
    z_stream stream{};
    deflateInit(&stream, Z_DEFAULT_COMPRESSION);
    // The dictionary has to be set before the first deflate call. zlib's inflate reports such a
    // stream as Z_NEED_DICT, while the table expects Z_DATA_ERROR from the engine. sizeof counts
    // the closing NUL, so the dictionary has 17 bytes.
    deflateSetDictionary(&stream, reinterpret_cast<const Bytef*>(kDictionary), sizeof(kDictionary));
    Bytes input = sampleBytes(100);
    Bytes output(512);
    stream.next_in = input.data();
    stream.avail_in = static_cast<uInt>(input.size());
    stream.next_out = output.data();
    stream.avail_out = static_cast<uInt>(output.size());
    deflate(&stream, Z_FINISH);
    output.resize(stream.total_out);
    deflateEnd(&stream);
    return output;
}

class InflateFailureTest : public ::testing::TestWithParam<BrokenStream> {};

TEST_P(InflateFailureTest, FailsWithoutABuffer) {
    const Bytes& stream = GetParam().stream;
    // Neither start value is a permitted result, so null and 0 below show that the failing call
    // wrote both.
    std::uint8_t* output = reinterpret_cast<std::uint8_t*>(1);
    std::int32_t length = -1;
    EXPECT_EQ(engine::inflateWithSizeHint(stream.data(), static_cast<std::int32_t>(stream.size()), &output, &length, 0),
              GetParam().code);
    EXPECT_EQ(output, nullptr);
    EXPECT_EQ(length, 0);
    bool ok = true;
    inflateAll(stream, ok);
    EXPECT_FALSE(ok);
}

// Input that ends too early, the empty one included, gives Z_BUF_ERROR. A broken second member
// fails the whole input, although the first one alone would give "abc".
INSTANTIATE_TEST_SUITE_P(
    Table, InflateFailureTest,
    ::testing::Values(BrokenStream{"TruncatedGzip", cut(deflateBytes(sampleBytes(1 << 20), 31), 20000), Z_BUF_ERROR},
                      BrokenStream{"TruncatedSecondGzipMember",
                                   joined({gzipOf(textBytes("abc")), cut(gzipOf(sampleBytes(100)), 30)}), Z_BUF_ERROR},
                      BrokenStream{"CorruptSecondGzipMember",
                                   joined({gzipOf(textBytes("abc")),
                                           Bytes{0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 0, 3, 0xFF, 0xFF, 0xFF, 0xFF}}),
                                   Z_DATA_ERROR},
                      BrokenStream{"TruncatedSmallZlib", cut(deflateBytes(sampleBytes(100), 15), 10), Z_BUF_ERROR},
                      BrokenStream{"NotCompressed", Bytes{'h', 'e', 'l', 'l', 'o', '!', '!', '!'}, Z_DATA_ERROR},
                      BrokenStream{"NeedsPresetDictionary", withDictionary(), Z_DATA_ERROR},
                      BrokenStream{"Empty", Bytes{}, Z_BUF_ERROR}),
    [](const ::testing::TestParamInfo<BrokenStream>& info) { return std::string(info.param.name); });

// An ENZ container: "ENZ!" or another signature, big-endian type, version,
// reserved and length fields, then the stream.
Bytes enzContainer(const char* signature, std::uint16_t type, std::uint16_t version, std::uint32_t length,
                   const Bytes& stream) {
    // Four characters are taken, without the closing NUL, so the header has 4 + 2 + 2 + 4 + 4 = 16
    // bytes.
    Bytes container(signature, signature + 4);
    auto put16 = [&container](std::uint16_t v) {
        container.push_back(static_cast<std::uint8_t>(v >> 8));
        container.push_back(static_cast<std::uint8_t>(v));
    };
    auto put32 = [&container](std::uint32_t v) {
        // Highest byte first: 5000 is 0x1388 and is written as 00 00 13 88.
        for (int shift = 24; shift >= 0; shift -= 8) {
            container.push_back(static_cast<std::uint8_t>(v >> shift));
        }
    };
    put16(type);
    put16(version);
    put32(0xDEADBEEF);
    put32(length);
    container.insert(container.end(), stream.begin(), stream.end());
    return container;
}

// Returns the length, or the negative value of a failure. `result` changes on success alone; after
// a failure the pointer must be null, which the non-null start value makes visible.
std::int32_t unpack(const Bytes& container, Bytes& result) {
    std::uint8_t* output = reinterpret_cast<std::uint8_t*>(1);
    std::int32_t length =
        engine::inflateENZBuffer(container.data(), static_cast<std::int32_t>(container.size()), &output);
    if (length < 0) {
        EXPECT_EQ(output, nullptr);
        return length;
    }
    result.assign(output, output + length);
    std::free(output);
    return length;
}

// Objects of one file are initialised in order of declaration, so the payload must stand before
// its compressed form.
const Bytes kPayload = sampleBytes(5000);
const Bytes kZlibPayload = deflateBytes(kPayload, 15);

TEST(InflateEnzTest, RoundTripOfAGeneratedContainer) {
    for (std::uint16_t version : {0, 1, 2}) {
        Bytes result;
        EXPECT_EQ(unpack(enzContainer("ENZ!", 0, version, 5000, kZlibPayload), result), 5000) << version;
        EXPECT_EQ(result, kPayload);
    }
}

struct RefusedContainer {
    const char* name;
    Bytes container;
};

class InflateEnzRefusedTest : public ::testing::TestWithParam<RefusedContainer> {};

TEST_P(InflateEnzRefusedTest, GivesMinusOneAndNoBuffer) {
    Bytes result;
    EXPECT_EQ(unpack(GetParam().container, result), -1);
}

// The length has to match exactly: 5001 and 4999 are both refused for a stream of 5000 bytes. The
// cut at 40 keeps the 16-byte header and 24 bytes of stream, while the cut at 15 leaves the header
// one byte short. 0xFFFFFFFF does not fit a signed 32-bit length.
INSTANTIATE_TEST_SUITE_P(
    Table, InflateEnzRefusedTest,
    ::testing::Values(RefusedContainer{"Version3", enzContainer("ENZ!", 0, 3, 5000, kZlibPayload)},
                      RefusedContainer{"CompressionType1", enzContainer("ENZ!", 1, 0, 5000, kZlibPayload)},
                      RefusedContainer{"Encrypted", enzContainer("ENZp", 0, 0, 5000, kZlibPayload)},
                      RefusedContainer{"WrongSignature", enzContainer("ENZ?", 0, 0, 5000, kZlibPayload)},
                      RefusedContainer{"StreamShorterThanHeader", enzContainer("ENZ!", 0, 0, 5001, kZlibPayload)},
                      RefusedContainer{"StreamLongerThanHeader", enzContainer("ENZ!", 0, 0, 4999, kZlibPayload)},
                      RefusedContainer{"TruncatedStream", cut(enzContainer("ENZ!", 0, 0, 5000, kZlibPayload), 40)},
                      RefusedContainer{"GzipInsteadOfZlib",
                                       enzContainer("ENZ!", 0, 0, 5000, deflateBytes(kPayload, 31))},
                      RefusedContainer{"ImplausibleLength", enzContainer("ENZ!", 0, 0, 0x7FFFFFFF, kZlibPayload)},
                      RefusedContainer{"LengthBeyondInt32", enzContainer("ENZ!", 0, 0, 0xFFFFFFFF, kZlibPayload)},
                      RefusedContainer{"HeaderCutShort", cut(enzContainer("ENZ!", 0, 0, 5000, kZlibPayload), 15)}),
    [](const ::testing::TestParamInfo<RefusedContainer>& info) { return std::string(info.param.name); });

} // namespace
