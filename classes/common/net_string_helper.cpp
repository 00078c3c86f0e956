/*
 * Reads text fields and expands the client's templates in them; a failed read clears the target,
 * which the stream itself would leave with its old value.
 */
#include "classes/common/net_string_helper.h"

#include "classes/common/client_services.h"
#include "classes/common/net_bit_stream.h"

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
