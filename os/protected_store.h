#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// One small secret of the user (the remembered login) kept in a file that
// only this user on this machine can read back: encrypted with AES-256-GCM
// under a key derived by HKDF-SHA256 from the machine id and the user id,
// in a file of mode 0600, replaced through a temporary name so that a crash
// never leaves half a file.
//
// What it defends against: the file copied to another machine or read by
// another user id of this machine, and a changed byte (nothing is returned).
// What it does not: a program running as this user on this machine can
// derive the same key, exactly as it could read the user's other files.
namespace os {

// Layout of the file, all integers little-endian:
//   magic "THPS" | format version u8 | salt [16] | nonce [12] |
//   cipher-text length u32 | cipher text | tag [16]
// The magic and version are authenticated with the cipher text.
constexpr std::size_t kProtectedSaltBytes = 16;
constexpr std::size_t kProtectedNonceBytes = 12;
constexpr std::size_t kProtectedTagBytes = 16;
constexpr std::size_t kProtectedKeyBytes = 32;
constexpr std::uint8_t kProtectedFormatVersion = 1;
// Larger secrets are refused on writing and larger files on reading.
constexpr std::size_t kProtectedMaxValueBytes = 64 * 1024;

// Whether a load found a value.
enum class ProtectedLoad {
    kFound,
    kMissing,    // no file
    kUnreadable, // a file that does not decrypt: another machine or user, damaged, or not ours
};

class ProtectedStore {
public:
    // `path` is the file; `machineId` and `userId` the texts the key is
    // derived from (see forCurrentUser()).
    ProtectedStore(std::string path, std::string machineId, std::string userId);

    // The store of the running user on this machine: the machine id of
    // /etc/machine-id and the process's user id.
    static ProtectedStore forCurrentUser(const std::string& path);
    // The running process's numeric user id as text.
    static std::string currentUserId();

    // Encrypts and writes the value; false (and the old file kept) when it
    // cannot. An empty machine id is refused: a key from no secret at all
    // would protect nothing.
    bool save(const std::string& value) const;
    // Reads and decrypts; `value` is set only when found.
    ProtectedLoad load(std::string& value) const;
    // Deletes the file; true when no file is left.
    bool clear() const;

    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::string machineId_;
    std::string userId_;
};

// The sealed bytes of a value (the file's content), and back; exposed for the
// fuzz target and tests. `salt` and `nonce` must be of the sizes above.
bool sealProtectedValue(const std::string& machineId, const std::string& userId, const std::string& value,
                        const std::uint8_t* salt, const std::uint8_t* nonce, std::string& sealed);
bool openProtectedValue(const std::string& machineId, const std::string& userId, const std::string& sealed,
                        std::string& value);

} // namespace os
