// libFuzzer target over the message reader. The input's first byte says how
// many of the following bytes are a program: each program byte picks a field
// kind to read; the rest of the input is the message. Every read must keep
// the reader's promises, and every value read must write back and read
// again unchanged.

#include "classes/common/net_bit_stream.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>

namespace {

// The trap works in every build, whereas an assert would vanish under NDEBUG, and it stops at the
// broken promise itself.
void Require(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

// Read and write must be a matching pair for the same field. Values are compared with ==, so Value
// has to be a type where a value equals itself; floats are therefore passed as their bits.
template <typename Value, typename Read, typename Write>
void CheckRead(NetBitStream& stream, Read read, Write write) {
    const std::size_t before = stream.GetReadOffset();
    const bool wasFailed = stream.IsFailed();
    Value value{};
    const bool ok = read(stream, value);
    Require(stream.GetReadOffset() <= stream.GetNumberOfBitsUsed() || stream.GetReadOffset() == before);
    Require(!wasFailed || stream.IsFailed()); // failure is sticky
    if (!ok) {
        // A failed read must give back whatever it had already consumed, so a field made of
        // several parts may not stop halfway through.
        Require(stream.GetReadOffset() == before);
        Require(stream.IsFailed());
        return;
    }
    // The value goes through a fresh stream and is compared as a value, not bit by bit with the
    // message, so a message may encode it differently from the writer.
    NetBitStream copy;
    write(copy, value);
    Value again{};
    Require(read(copy, again) && again == value);
}

void ReadField(NetBitStream& stream, std::uint8_t kind) {
    // Program bytes wrap round: 9 reads a bool like 0, and 17 gives 8, the short string in the
    // default branch. A new case needs a larger modulus as well, or it is never picked.
    switch (kind % 9) {
    case 0:
        CheckRead<bool>(
            stream,
            [](NetBitStream& s, bool& v) {
                // ReadBit returns the bit itself and not success, so a moved offset is the sign
                // that a bit was there.
                const std::size_t before = s.GetReadOffset();
                v = s.ReadBit();
                const bool ok = s.GetReadOffset() != before;
                Require(ok || !v); // a bit past the end reads as 0
                return ok;
            },
            [](NetBitStream& s, bool v) { s.WriteBit(v); });
        break;
    case 1:
        CheckRead<std::uint8_t>(
            stream, [](NetBitStream& s, std::uint8_t& v) { return s.ReadByte(v); },
            [](NetBitStream& s, std::uint8_t v) { s.WriteUInt8(v); });
        break;
    case 2:
        CheckRead<std::uint16_t>(
            stream, [](NetBitStream& s, std::uint16_t& v) { return s.ReadUInt16(v); },
            [](NetBitStream& s, std::uint16_t v) { s.WriteUInt16(v); });
        break;
    case 3:
        CheckRead<std::uint32_t>(
            stream, [](NetBitStream& s, std::uint32_t& v) { return s.ReadUInt32(v); },
            [](NetBitStream& s, std::uint32_t v) { s.WriteUInt32(v); });
        break;
    case 4:
        CheckRead<std::int32_t>(
            stream, [](NetBitStream& s, std::int32_t& v) { return s.ReadInt32(v); },
            [](NetBitStream& s, std::int32_t v) { s.WriteInt32(v); });
        break;
    case 5:
        // Carrying the bit pattern also tells 0.0 from -0.0, which == on floats would treat as
        // equal.
        CheckRead<std::uint32_t>(
            stream,
            [](NetBitStream& s, std::uint32_t& v) {
                float f = 0;
                const bool ok = s.ReadFloat32(f);
                v = std::bit_cast<std::uint32_t>(f); // compare bits: NaN != NaN
                return ok;
            },
            [](NetBitStream& s, std::uint32_t v) { s.WriteFloat32(std::bit_cast<float>(v)); });
        break;
    case 6:
        CheckRead<std::int32_t>(
            stream, [](NetBitStream& s, std::int32_t& v) { return s.ReadCompressedInt32(v); },
            [](NetBitStream& s, std::int32_t v) { s.WriteCompressedInt32(v); });
        break;
    case 7:
        CheckRead<std::string>(
            stream,
            [](NetBitStream& s, std::string& v) {
                const bool ok = s.ReadString(v);
                // This comes before ok is looked at, so even a failed read may not leave an
                // overlong string behind.
                Require(v.size() <= NetBitStream::kMaxStringBytes);
                return ok;
            },
            [](NetBitStream& s, const std::string& v) { s.WriteString(v); });
        break;
    default:
        CheckRead<std::string>(
            stream, [](NetBitStream& s, std::string& v) { return s.ReadShortString(v); },
            [](NetBitStream& s, const std::string& v) { s.WriteShortString(v); });
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    // The program is cut to what follows the first byte. With size 20 and a first byte of 3, the
    // program is bytes 1 to 3 and the message the 16 bytes from data[4]; with size 5 and a first
    // byte of 10, the program takes all 4 bytes and the message is empty.
    const std::size_t programLength = std::min<std::size_t>(data[0], size - 1);
    const std::uint8_t* program = data + 1;
    const std::uint8_t* message = program + programLength;
    const std::size_t messageLength = size - 1 - programLength;

    // Once over the bytes in place, once over a private copy.
    for (const bool copy : {false, true}) {
        NetBitStream stream(message, messageLength, copy);
        // The loop goes on after a failed read, so that later fields test that the failure sticks.
        for (std::size_t i = 0; i < programLength; ++i) {
            ReadField(stream, program[i]);
        }
        Require(stream.GetReadOffset() <= stream.GetNumberOfBitsUsed());
    }
    return 0;
}
