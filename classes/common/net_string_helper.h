#pragma once

#include <string>

class NetBitStream;

// String fields of network messages. A field that cannot be read (cut off,
// or longer than the protocol allows) gives the empty string and leaves the
// stream marked failed, so that the handler drops the whole message rather
// than read the rest of it out of step.

// A "string" field; with `expand` the client's text templates are expanded.
void ReadBitStreamString(NetBitStream& stream, std::string& out, bool expand);

// A "shortstring" field (at most 255 bytes); the text always goes through
// the template expansion.
void ReadBitStreamShortString(NetBitStream& stream, std::string& out);
