// Feeds arbitrary bytes to the reader of "ClientConfig.xml" and checks what
// it promises: the login proof constant is always 32 hex digits.

#include "classes/client/client.h"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

constexpr const char* kDefaultProof = "00112233445566778899aabbccddeeff";

bool isProof(const std::string& text) {
    if (text.size() != kLoginProofHexDigits) {
        return false;
    }
    for (char c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ClientConfigValues values;
    values.loginProofConstant = kDefaultProof;
    values.connectionPassword = "default";
    if (!ParseClientConfig(std::string(reinterpret_cast<const char*>(data), size), values)) {
        return 0;
    }
    if (!isProof(values.loginProofConstant) || values.connectionPassword.empty()) {
        std::abort();
    }
    (void)ResolveServerAddress(values.address);
    return 0;
}
