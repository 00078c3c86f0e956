#pragma once

#include <string>

namespace testing_support {

// An Ed25519 key pair made by the openssl tool in a folder of the test, and
// the signed-file layout the client checks before it starts a program:
// content | signature [64] | "TRNHSIG1".
class TestSigningKey {
public:
    // Makes a fresh key as `folder`/`name`.pem; valid() tells whether it worked.
    TestSigningKey(const std::string& folder, const std::string& name);

    bool valid() const { return !publicKeyHex_.empty(); }
    // The raw public key as 64 lower-case hexadecimal digits.
    const std::string& publicKeyHex() const { return publicKeyHex_; }
    // The content with its signature and marker appended; empty on failure.
    std::string sign(const std::string& content) const;

private:
    std::string folder_;
    std::string keyPath_;
    std::string publicKeyHex_;
};

} // namespace testing_support
