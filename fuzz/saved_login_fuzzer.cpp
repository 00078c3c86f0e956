// libFuzzer target over the remembered-login file reader. Any bytes as the
// file's content must give nothing or a value, never a crash; a value the
// reader accepts must seal again and open to itself; and the input taken
// as a value must survive sealing and opening unchanged.

#include "os/protected_store.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

constexpr const char* kMachineId = "fuzz-machine-id";
constexpr const char* kUserId = "1000";

void Require(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

void CheckRoundTrip(const std::string& value) {
    std::uint8_t salt[os::kProtectedSaltBytes] = {};
    std::uint8_t nonce[os::kProtectedNonceBytes] = {};
    for (std::size_t i = 0; i < value.size() && i < sizeof salt; ++i) {
        salt[i] = static_cast<std::uint8_t>(value[i]);
    }
    std::string sealed;
    if (!os::sealProtectedValue(kMachineId, kUserId, value, salt, nonce, sealed)) {
        Require(value.size() > os::kProtectedMaxValueBytes);
        return;
    }
    std::string opened;
    Require(os::openProtectedValue(kMachineId, kUserId, sealed, opened));
    Require(opened == value);
    std::string other;
    Require(!os::openProtectedValue(kMachineId, "another-user", sealed, other));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::string value;
    if (os::openProtectedValue(kMachineId, kUserId, bytes, value)) {
        CheckRoundTrip(value);
    }
    CheckRoundTrip(bytes);
    return 0;
}
