/*
 * Makes an Ed25519 key pair and signs content by running the openssl program, exchanging data with
 * it through files in the given folder. The constructor leaves the public key empty if a step
 * fails, which is how valid() reports it, and sign() uses the private key file it wrote, so that
 * folder must last as long as the object.
 */
#include "tests/support/signing_key.h"

#include "os/process.h"
#include "os/signed_file.h"
#include "tests/support/temp_dir.h"

#include <cstdio>

namespace testing_support {

namespace {

bool runOpenssl(const std::vector<std::string>& arguments) {
    const std::string program = os::findExecutable("openssl");
    if (program.empty()) {
        return false;
    }
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // The program path is also passed as the first argument, as argv[0] is by convention.
    return os::spawnAndWait(program, argv, os::ChildOutput::Discard) == 0;
}

std::string toHex(const std::string& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (const char c : bytes) {
        // Goes through unsigned char because a negative char would give a negative index; 0xAF
        // becomes "af".
        const auto byte = static_cast<unsigned char>(c);
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0x0F];
    }
    return hex;
}

} // namespace

TestSigningKey::TestSigningKey(const std::string& folder, const std::string& name)
    : folder_(folder), keyPath_(folder + "/" + name + ".pem") {
    const std::string publicPath = folder + "/" + name + ".pub.der";
    if (!runOpenssl({"genpkey", "-algorithm", "ed25519", "-out", keyPath_}) ||
        !runOpenssl({"pkey", "-in", keyPath_, "-pubout", "-outform", "DER", "-out", publicPath})) {
        return;
    }
    // The DER form of an Ed25519 public key ends in the 32 raw key bytes.
    const std::string der = TempDir::read(publicPath);
    // A 44-byte DER file drops its 12 leading bytes and keeps 32. An empty read fails the test and
    // leaves the key invalid.
    if (der.size() > os::kPublisherKeyBytes) {
        publicKeyHex_ = toHex(der.substr(der.size() - os::kPublisherKeyBytes));
    }
}

// The two file names are fixed, so sign one content at a time in a folder.
std::string TestSigningKey::sign(const std::string& content) const {
    const std::string contentPath = folder_ + "/signing-content.bin";
    const std::string signaturePath = folder_ + "/signing-signature.bin";
    std::FILE* file = std::fopen(contentPath.c_str(), "wb");
    if (file == nullptr) {
        return {};
    }
    const bool written = std::fwrite(content.data(), 1, content.size(), file) == content.size();
    // fclose comes first so that the file is closed even after a short write, and its buffer is
    // flushed before openssl reads it.
    if (std::fclose(file) != 0 || !written ||
        !runOpenssl({"pkeyutl", "-sign", "-rawin", "-inkey", keyPath_, "-in", contentPath, "-out", signaturePath})) {
        return {};
    }
    const std::string signature = TempDir::read(signaturePath);
    std::remove(contentPath.c_str());
    std::remove(signaturePath.c_str());
    if (signature.size() != os::kSignatureBytes) {
        return {};
    }
    return content + signature + std::string(os::kSignatureMarker, os::kSignatureMarkerBytes);
}

} // namespace testing_support
