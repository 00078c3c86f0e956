/*
 * Wraps the stream's two text reads: failure empties the output and skips expansion, success leads
 * to ClientExpandText, for the long kind only on request.
 */
#include "classes/common/netstringhelper.h"

#include "classes/common/clientservices.h"
#include "classes/common/netbitstream.h"

void ReadBitStreamString(NetBitStream& stream, std::string& out, bool expand) {
    if (!stream.ReadString(out)) {
        out.clear();
        return;
    }
    if (expand) {
        ClientExpandText(out);
    }
}

void ReadBitStreamShortString(NetBitStream& stream, std::string& out) {
    if (!stream.ReadShortString(out)) {
        out.clear();
        return;
    }
    ClientExpandText(out);
}
