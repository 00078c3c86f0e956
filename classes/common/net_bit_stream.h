#pragma once

#include "net/bit_stream.h"
#include "net/packet.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// A game message as a bit stream, with the protocol's field kinds:
//
//   uint8, uint16, uint32  8, 16, 32 bits, most significant byte first
//   int32                  the uint32 bits read as signed
//   float32                the IEEE single-precision pattern, as a uint32
//   bit                    1 bit, 1 for true
//   compressed32           the library's compressed 32-bit coding
//   string                 compressed32 length; when above 0, zero bits to
//                          the next byte boundary and that many bytes
//   shortstring            uint8 length, then as string
//
// Texts carry their bytes unchanged: no terminator, no re-encoding.
//
// A read that cannot finish leaves its target and the read cursor as they
// were and marks the stream failed; so does a string whose length is above
// kMaxStringBytes, since reading on from inside it would misread every later
// field. A handler checks IsFailed() once, after reading its fields.
class NetBitStream : public net::BitStream {
public:
    static constexpr std::size_t kMaxStringBytes = 8192;
    static constexpr std::size_t kMaxShortStringBytes = 255;

    using net::BitStream::BitStream;
    NetBitStream() = default;
    // A private copy of a received packet's bytes, read from bit 0.
    explicit NetBitStream(const net::Packet& packet);

    void WriteInt32(std::int32_t value);
    void WriteFloat32(float value);
    void WriteCompressedInt32(std::int32_t value);
    // A text longer than the kind allows marks the stream failed and writes
    // nothing: the server would refuse it.
    void WriteString(std::string_view text);
    void WriteShortString(std::string_view text);

    bool ReadByte(std::uint8_t& value) { return ReadUInt8(value); }
    bool ReadInt32(std::int32_t& value) {
        std::uint32_t bits = 0;
        if (!ReadUInt32(bits)) {
            return false;
        }
        value = static_cast<std::int32_t>(bits);
        return true;
    }
    bool ReadFloat32(float& value);
    bool ReadCompressedInt32(std::int32_t& value);
    // A length of 0 or below (as a signed value) is the empty text and
    // consumes only the length.
    bool ReadString(std::string& text);
    bool ReadShortString(std::string& text);

private:
    bool ReadTextBytes(std::size_t start, std::size_t length, std::string& text);
    bool Fail(std::size_t start);
};
