/*
 * Codes message fields on top of the library's bit stream: signed and floating values travel as
 * their 32-bit patterns, texts as a length followed by byte-aligned bytes. The text readers note
 * the cursor before the length, so a text that fails midway is undone whole, length included.
 */
#include "classes/common/net_bit_stream.h"

#include <bit>

NetBitStream::NetBitStream(const net::Packet& packet) : net::BitStream(packet.data.data(), packet.data.size(), true) {}

void NetBitStream::WriteInt32(std::int32_t value) {
    WriteUInt32(static_cast<std::uint32_t>(value));
}

void NetBitStream::WriteFloat32(float value) {
    WriteUInt32(std::bit_cast<std::uint32_t>(value));
}

// The cast keeps the bits: -1 enters the compressed coding as 0xFFFFFFFF, and ReadCompressedInt32
// turns it back.
void NetBitStream::WriteCompressedInt32(std::int32_t value) {
    WriteCompressed(static_cast<std::uint32_t>(value));
}

void NetBitStream::WriteString(std::string_view text) {
    if (text.size() > kMaxStringBytes) {
        SetFailed();
        return;
    }
    WriteCompressed(static_cast<std::uint32_t>(text.size()));
    // An empty text ends with its length, without alignment, because ReadString returns at that
    // point too.
    if (!text.empty()) {
        WriteAlignedBytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    }
}

void NetBitStream::WriteShortString(std::string_view text) {
    if (text.size() > kMaxShortStringBytes) {
        SetFailed();
        return;
    }
    WriteUInt8(static_cast<std::uint8_t>(text.size()));
    if (!text.empty()) {
        WriteAlignedBytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    }
}

bool NetBitStream::ReadFloat32(float& value) {
    std::uint32_t bits = 0;
    if (!ReadUInt32(bits)) {
        return false;
    }
    value = std::bit_cast<float>(bits);
    return true;
}

bool NetBitStream::ReadCompressedInt32(std::int32_t& value) {
    std::uint32_t bits = 0;
    if (!ReadCompressed(bits)) {
        return false;
    }
    value = static_cast<std::int32_t>(bits);
    return true;
}

bool NetBitStream::ReadString(std::string& text) {
    const std::size_t start = GetReadOffset();
    std::int32_t length = 0;
    if (!ReadCompressedInt32(length)) {
        return false;
    }
    // Tested while still signed: a wire length of 0xFFFFFFFF is -1 here and gives the empty text,
    // whereas the cast below would make it huge.
    if (length <= 0) {
        text.clear();
        return true;
    }
    if (static_cast<std::size_t>(length) > kMaxStringBytes) {
        return Fail(start);
    }
    return ReadTextBytes(start, static_cast<std::size_t>(length), text);
}

bool NetBitStream::ReadShortString(std::string& text) {
    const std::size_t start = GetReadOffset();
    std::uint8_t length = 0;
    if (!ReadUInt8(length)) {
        return false;
    }
    if (length == 0) {
        text.clear();
        return true;
    }
    return ReadTextBytes(start, length, text);
}

bool NetBitStream::ReadTextBytes(std::size_t start, std::size_t length, std::string& text) {
    // Filled apart from the target, so that text keeps its old value when the bytes run out.
    std::string bytes(length, '\0');
    if (!ReadAlignedBytes(reinterpret_cast<std::uint8_t*>(bytes.data()), length)) {
        return Fail(start);
    }
    text = std::move(bytes);
    return true;
}

bool NetBitStream::Fail(std::size_t start) {
    SetReadOffset(start);
    SetFailed();
    return false;
}
