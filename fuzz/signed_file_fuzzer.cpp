// libFuzzer target over the check of a signed program file. Beyond never
// crashing or reading outside the input, the verdict must not change on a
// second look, a file that passes must fail once any content byte changes,
// and bytes after the marker always make a file unsigned. The seed is a
// script signed with the key below, so that mutations start from a file
// that passes.

#include "os/signed_file.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Public half of the key that signed tests/fixtures/signed_file/signed_script.bin.
const std::string kSeedKey = "39c3f4447ddda7a97d4469711ced2c3d5c7c4c05c7b68710d7d02b8fc60b10c3";

void Require(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

os::SignatureCheck check(const std::vector<std::uint8_t>& bytes) {
    return os::verifySignedBytes(bytes.data(), bytes.size(), kSeedKey);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A copy of exactly `size` bytes, so that the sanitizer sees any read past the end.
    std::vector<std::uint8_t> bytes(data, data + size);
    const os::SignatureCheck verdict = check(bytes);
    Require(verdict == check(bytes));
    Require(os::verifySignedBytes(bytes.data(), bytes.size(), "") == os::SignatureCheck::kNoKey);
    if (verdict == os::SignatureCheck::kValid && size > os::kSignatureTrailerBytes) {
        std::vector<std::uint8_t> changed = bytes;
        changed[size / 2 % (size - os::kSignatureTrailerBytes)] ^= 0x80;
        Require(check(changed) == os::SignatureCheck::kBadSignature);
    }
    bytes.push_back(0);
    Require(check(bytes) == os::SignatureCheck::kUnsigned);
    return 0;
}
