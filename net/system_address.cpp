#include "net/system_address.h"

#include <cstdio>

namespace net {

std::string SystemAddress::ToString() const {
    char text[32];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u:%u", (ip >> 24) & 0xFF, (ip >> 16) & 0xFF, (ip >> 8) & 0xFF,
                  ip & 0xFF, static_cast<unsigned>(port));
    return text;
}

} // namespace net
