/*
 * Runs one signed program and a set of damaged copies of it through os::verifySignedBytes, from
 * memory, and os::verifySignedFile, from a temporary file, and expects the same SignatureCheck
 * from both. The suite setup makes two key pairs and signs the program with the first; the tests
 * read these shared objects and derive their variants from copies. A signed program is the
 * content, then the signature, then a marker, and the offsets in the tests follow from that order.
 * Further tests vary the key, and the path, in place of the bytes.
 */
#include "os/signed_file.h"

#include "tests/support/signing_key.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>

namespace {

using os::SignatureCheck;

// 17 bytes long, so the signature of the signed copy starts at index 17 and the last content byte
// is at index 16.
const std::string kShellProgram = "#!/bin/sh\nexit 0\n";

// Key generation and signing start the openssl tool: one pair of keys and
// one signed program serve the whole suite.
class SignedFileTest : public testing_support::TempDirTest {
protected:
    // The order matters: both keys are made in the folder's path, and the signed program needs the
    // publisher's key.
    static void SetUpTestSuite() {
        keyFolder = new testing_support::TempDir;
        publisher = new testing_support::TestSigningKey(keyFolder->path(), "publisher");
        stranger = new testing_support::TestSigningKey(keyFolder->path(), "stranger");
        signedProgram = new std::string(publisher->sign(kShellProgram));
    }
    // Deletes in the reverse order of creation, so the folder outlives the keys that were made in
    // it.
    static void TearDownTestSuite() {
        delete signedProgram;
        delete stranger;
        delete publisher;
        delete keyFolder;
    }
    // The suite objects are checked here because a fatal failure in SetUp keeps the test body from
    // running with unusable keys. An empty signed program counts as a failed signing.
    void SetUp() override {
        ASSERT_TRUE(publisher->valid() && stranger->valid() && !signedProgram->empty())
            << "openssl could not make keys";
    }

    // The length is passed along with the pointer, as a signature may contain zero bytes.
    SignatureCheck checkBytes(const std::string& bytes, const std::string& key) const {
        return os::verifySignedBytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), key);
    }

    // Static, since GoogleTest builds a new fixture object for each test while these must last for
    // the whole suite.
    static inline testing_support::TempDir* keyFolder = nullptr;
    static inline testing_support::TestSigningKey* publisher = nullptr;
    static inline testing_support::TestSigningKey* stranger = nullptr;
    static inline std::string* signedProgram = nullptr;
};

// Works on its own copy, so the caller's string stays intact. XOR with 1 is sure to change the
// byte: '#' (0x23) becomes 0x22. The index must be below the size.
std::string withByteFlipped(std::string bytes, std::size_t index) {
    bytes[index] = static_cast<char>(bytes[index] ^ 0x01);
    return bytes;
}

TEST_F(SignedFileTest, OnlyTheUntouchedContentSignedByThePublisherPasses) {
    const std::string& signedProgram = *SignedFileTest::signedProgram;
    // The offsets below hold only if signing appends exactly one trailer, so a different size
    // stops the test here.
    ASSERT_EQ(signedProgram.size(), kShellProgram.size() + os::kSignatureTrailerBytes);
    const std::size_t signatureAt = kShellProgram.size();
    const std::size_t markerAt = signatureAt + os::kSignatureBytes;
    const std::string marker(os::kSignatureMarker, os::kSignatureMarkerBytes);

    struct Case {
        const char* what;
        std::string bytes;
        SignatureCheck expected;
    };
    // The marker at the very end decides between the two failures. When it is changed or followed
    // by another byte, the result is kUnsigned; when it is in place behind a full-length signature
    // that does not fit the content, the result is kBadSignature. The marker behind just the 17
    // content bytes also counts as unsigned.
    const Case cases[] = {
        {"signed by the publisher", signedProgram, SignatureCheck::kValid},
        {"signed by another key", stranger->sign(kShellProgram), SignatureCheck::kBadSignature},
        {"first content byte changed", withByteFlipped(signedProgram, 0), SignatureCheck::kBadSignature},
        {"last content byte changed", withByteFlipped(signedProgram, signatureAt - 1), SignatureCheck::kBadSignature},
        {"signature byte changed", withByteFlipped(signedProgram, signatureAt + 10), SignatureCheck::kBadSignature},
        {"content cut short", signedProgram.substr(1), SignatureCheck::kBadSignature},
        {"content grown", "x" + signedProgram, SignatureCheck::kBadSignature},
        {"marker changed", withByteFlipped(signedProgram, markerAt + 7), SignatureCheck::kUnsigned},
        {"bytes after the marker", signedProgram + "\n", SignatureCheck::kUnsigned},
        {"no signature at all", kShellProgram, SignatureCheck::kUnsigned},
        {"marker without a signature", kShellProgram + marker, SignatureCheck::kUnsigned},
        {"empty file", "", SignatureCheck::kUnsigned},
        {"trailer only, zero signature", std::string(os::kSignatureBytes, '\0') + marker,
         SignatureCheck::kBadSignature},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(checkBytes(c.bytes, publisher->publicKeyHex()), c.expected);
        const std::string path = temp.write("candidate.bin", c.bytes);
        EXPECT_EQ(os::verifySignedFile(path, publisher->publicKeyHex()), c.expected);
    }
}

// The program is correctly signed throughout, so the key alone decides the result.
TEST_F(SignedFileTest, WithoutAUsableKeyNothingIsTrusted) {
    const std::string& signedProgram = *SignedFileTest::signedProgram;
    const std::string path = temp.write("installer.bin", signedProgram);
    std::string upper = publisher->publicKeyHex();
    // The lambda takes unsigned char because std::toupper is undefined for negative values, which
    // a plain char can hold.
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });

    struct Case {
        const char* what;
        std::string key;
        SignatureCheck expected;
    };
    // The "g" and the blank each replace the first digit, so the length stays right and it is the
    // character that gets the key refused.
    const Case cases[] = {
        {"no key built in", "", SignatureCheck::kNoKey},
        {"one digit short", publisher->publicKeyHex().substr(1), SignatureCheck::kNoKey},
        {"one digit too many", publisher->publicKeyHex() + "0", SignatureCheck::kNoKey},
        {"not hexadecimal", "g" + publisher->publicKeyHex().substr(1), SignatureCheck::kNoKey},
        {"spaces around it", " " + publisher->publicKeyHex().substr(1), SignatureCheck::kNoKey},
        {"upper-case digits", upper, SignatureCheck::kValid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(checkBytes(signedProgram, c.key), c.expected);
        EXPECT_EQ(os::verifySignedFile(path, c.key), c.expected);
    }
}

// /dev/null can be opened and reads as empty, yet it must give kUnreadable and not the kUnsigned
// of an empty regular file.
TEST_F(SignedFileTest, WhatIsNotARegularFileIsUnreadable) {
    const std::string key = publisher->publicKeyHex();
    EXPECT_EQ(os::verifySignedFile(temp.file("missing.bin"), key), SignatureCheck::kUnreadable);
    EXPECT_EQ(os::verifySignedFile(temp.path(), key), SignatureCheck::kUnreadable);
    EXPECT_EQ(os::verifySignedFile("/dev/null", key), SignatureCheck::kUnreadable);
}

} // namespace
