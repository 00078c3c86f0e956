#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// A program file that carries its publisher's signature at its end, checked
// before the program is started.
//
// Layout: content | Ed25519 signature of the content [64] | marker "TRNHSIG1"
// The signature covers the content only; the marker tells a signed file from
// one that merely ends in 72 arbitrary bytes.
//
// What it defends against: a file changed or replaced on the way, or signed
// by any key but the publisher's. What it does not: a program of this user
// that rewrites the file between the check and its start, since such a
// program could as well change the client itself.
namespace os {

constexpr std::size_t kSignatureBytes = 64;
constexpr char kSignatureMarker[] = {'T', 'R', 'N', 'H', 'S', 'I', 'G', '1'};
constexpr std::size_t kSignatureMarkerBytes = sizeof(kSignatureMarker);
constexpr std::size_t kSignatureTrailerBytes = kSignatureBytes + kSignatureMarkerBytes;
// The raw Ed25519 public key, given as 64 hexadecimal digits.
constexpr std::size_t kPublisherKeyBytes = 32;
// Larger files are refused without being read: an installer is far smaller.
constexpr std::uint64_t kMaxSignedFileBytes = std::uint64_t{1} << 30;

enum class SignatureCheck {
    kValid,
    kNoKey,        // the key text is empty or not 64 hexadecimal digits: nothing is trusted
    kUnreadable,   // no regular file there, too large, or a read error
    kUnsigned,     // too short for the trailer, or no marker at its end
    kBadSignature, // signed, but not by this key over this content
};

// Checks bytes laid out as above against the publisher's key.
SignatureCheck verifySignedBytes(const std::uint8_t* data, std::size_t size, const std::string& publisherKeyHex);
// Reads the whole file and checks it as verifySignedBytes does.
SignatureCheck verifySignedFile(const std::string& path, const std::string& publisherKeyHex);

// Name of a result for the log.
const char* signatureCheckName(SignatureCheck check);

} // namespace os
