/*
 * Keeps one value in a file, encrypted with a key bound to the machine and the user. Saving draws
 * a salt and a nonce, derives the key from the ids and that salt, encrypts with AES-256-GCM and
 * replaces the file by a rename. Loading reads the file, checks its layout, derives the same key
 * again and gives out the value only once the tag matches. The layout is magic, version, salt,
 * nonce, length, cipher text and tag, and the sealing and opening code must agree on that order.
 */
#include "os/protected_store.h"

#include "os/owner_only_file.h"

#include "os/system_info.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <utility>
#include <vector>

namespace os {

namespace {

constexpr char kMagic[] = {'T', 'H', 'P', 'S'};
constexpr std::size_t kMagicBytes = sizeof(kMagic);
// Four magic bytes and one version byte make 5; the same bytes are authenticated along with the
// cipher text.
constexpr std::size_t kHeaderBytes = kMagicBytes + 1;
constexpr std::size_t kLengthBytes = 4;
constexpr std::size_t kFixedBytes =
    kHeaderBytes + kProtectedSaltBytes + kProtectedNonceBytes + kLengthBytes + kProtectedTagBytes;
constexpr std::size_t kMaxFileBytes = kFixedBytes + kProtectedMaxValueBytes;
// Separates this key from any other key derived from the same machine id.
constexpr char kKeyPurpose[] = "tarnhold remembered login v1";
constexpr mode_t kOwnerOnlyMode = 0600;

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;
using KdfContext = std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)>;

const unsigned char* bytesOf(const std::string& text) {
    return reinterpret_cast<const unsigned char*>(text.data());
}

// HKDF-SHA256: the machine id is the secret, the salt is the file's own, and
// the user id goes into the info so that each user of a machine has a key.
bool deriveKey(const std::string& machineId, const std::string& userId, const std::uint8_t* salt, unsigned char* key) {
    KdfContext context(EVP_PKEY_CTX_new_id(EVP_PKEY_HKDF, nullptr), EVP_PKEY_CTX_free);
    if (!context) {
        return false;
    }
    std::string info(kKeyPurpose, sizeof(kKeyPurpose)); // with its zero byte as separator
    info += userId;
    // Goes in as the room in the key buffer and comes back as the bytes written, hence the
    // comparison at the end.
    std::size_t keyBytes = kProtectedKeyBytes;
    return EVP_PKEY_derive_init(context.get()) > 0 && EVP_PKEY_CTX_set_hkdf_md(context.get(), EVP_sha256()) > 0 &&
           EVP_PKEY_CTX_set1_hkdf_salt(context.get(), salt, static_cast<int>(kProtectedSaltBytes)) > 0 &&
           EVP_PKEY_CTX_set1_hkdf_key(context.get(), bytesOf(machineId), static_cast<int>(machineId.size())) > 0 &&
           EVP_PKEY_CTX_add1_hkdf_info(context.get(), bytesOf(info), static_cast<int>(info.size())) > 0 &&
           EVP_PKEY_derive(context.get(), key, &keyBytes) > 0 && keyBytes == kProtectedKeyBytes;
}

// Least significant byte first, whatever the processor's own order: 300 is 0x012C and becomes 2C
// 01 00 00.
void appendU32(std::string& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        out += static_cast<char>((value >> shift) & 0xFFu);
    }
}

// Reads the sealed layout field by field; every read checks the bounds.
class SealedReader {
public:
    explicit SealedReader(const std::string& bytes) : bytes_(bytes) {}

    bool take(std::size_t count, const unsigned char*& out) {
        // The position never passes the size, so this subtraction cannot wrap, while adding a huge
        // count to the position could. With 10 bytes and position 8, a take of 3 fails and leaves
        // the position at 8.
        if (count > bytes_.size() - position_) {
            return false;
        }
        out = bytesOf(bytes_) + position_;
        position_ += count;
        return true;
    }
    bool takeU32(std::uint32_t& value) {
        const unsigned char* raw = nullptr;
        if (!take(kLengthBytes, raw)) {
            return false;
        }
        value = static_cast<std::uint32_t>(raw[0]) | (static_cast<std::uint32_t>(raw[1]) << 8) |
                (static_cast<std::uint32_t>(raw[2]) << 16) | (static_cast<std::uint32_t>(raw[3]) << 24);
        return true;
    }
    bool atEnd() const { return position_ == bytes_.size(); }

private:
    // Held by reference: the text must outlive the reader and the pointers that take hands out.
    const std::string& bytes_;
    std::size_t position_ = 0;
};

std::string readWholeFile(const std::string& path, bool& exists) {
    exists = false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        // Only ENOENT counts as absent. A path that cannot be opened for another reason, such as a
        // symbolic link, gives empty bytes that openProtectedValue refuses, so load reports it as
        // unreadable.
        exists = errno != ENOENT;
        return {};
    }
    exists = true;
    std::string bytes;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
        if (bytes.size() > kMaxFileBytes) {
            break; // not ours: openProtectedValue refuses it
        }
    }
    ::close(fd);
    return bytes;
}

// Writes through "<path>.tmp" and renames it over the file, so a reader sees
// the old file or the new one, never a part.
bool replaceFile(const std::string& path, const std::string& bytes) {
    const std::string temporary = path + ".tmp";
    ::unlink(temporary.c_str()); // a leftover of a crash, perhaps with other rights
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, kOwnerOnlyMode);
    if (fd < 0) {
        return false;
    }
    // The umask cannot widen the mode, but it may narrow it; say it exactly.
    bool ok =
        ::fchmod(fd, kOwnerOnlyMode) == 0 && writeAllToDescriptor(fd, bytes.data(), bytes.size()) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    // The bytes were flushed by fsync before this point, so the rename does not put a file in
    // place whose contents are still waiting to be written.
    if (ok && ::rename(temporary.c_str(), path.c_str()) == 0) {
        return true;
    }
    ::unlink(temporary.c_str());
    return false;
}

} // namespace

// Salt and nonce come from the caller, and a nonce must not be used twice with the same key, or
// GCM loses its protection. The result is written only on success.
bool sealProtectedValue(const std::string& machineId, const std::string& userId, const std::string& value,
                        const std::uint8_t* salt, const std::uint8_t* nonce, std::string& sealed) {
    if (machineId.empty() || value.size() > kProtectedMaxValueBytes) {
        return false;
    }
    unsigned char key[kProtectedKeyBytes];
    if (!deriveKey(machineId, userId, salt, key)) {
        return false;
    }
    std::string header(kMagic, kMagicBytes);
    header += static_cast<char>(kProtectedFormatVersion);

    CipherContext context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    // GCM output is as long as its input. The 16 spare bytes also give an empty value a real
    // output pointer, since a null one would mark the input as authenticated-only data.
    std::vector<unsigned char> cipherText(value.size() + 16);
    unsigned char tag[kProtectedTagBytes];
    int length = 0;
    int finalLength = 0;
    // The order is fixed: nonce length before key and nonce, header before text, tag after the
    // final step. The header goes in with a null output, so it is authenticated but not encrypted.
    // The second update overwrites the length, so the header's 5 bytes are not counted as cipher
    // text.
    const bool ok =
        context && EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) > 0 &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kProtectedNonceBytes), nullptr) >
            0 &&
        EVP_EncryptInit_ex(context.get(), nullptr, nullptr, key, nonce) > 0 &&
        EVP_EncryptUpdate(context.get(), nullptr, &length, bytesOf(header), static_cast<int>(header.size())) > 0 &&
        EVP_EncryptUpdate(context.get(), cipherText.data(), &length, bytesOf(value), static_cast<int>(value.size())) >
            0 &&
        EVP_EncryptFinal_ex(context.get(), cipherText.data() + length, &finalLength) > 0 &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kProtectedTagBytes), tag) > 0;
    // Wiped before the result is checked, so that both outcomes clear it; the compiler could drop
    // a plain memset on a buffer that is not read again.
    OPENSSL_cleanse(key, sizeof(key));
    if (!ok) {
        return false;
    }
    const std::size_t cipherBytes = static_cast<std::size_t>(length + finalLength);
    sealed = header;
    sealed.append(reinterpret_cast<const char*>(salt), kProtectedSaltBytes);
    sealed.append(reinterpret_cast<const char*>(nonce), kProtectedNonceBytes);
    appendU32(sealed, static_cast<std::uint32_t>(cipherBytes));
    sealed.append(reinterpret_cast<const char*>(cipherText.data()), cipherBytes);
    sealed.append(reinterpret_cast<const char*>(tag), kProtectedTagBytes);
    return true;
}

bool openProtectedValue(const std::string& machineId, const std::string& userId, const std::string& sealed,
                        std::string& value) {
    if (machineId.empty() || sealed.size() > kMaxFileBytes) {
        return false;
    }
    SealedReader reader(sealed);
    const unsigned char* header = nullptr;
    const unsigned char* salt = nullptr;
    const unsigned char* nonce = nullptr;
    const unsigned char* cipherText = nullptr;
    const unsigned char* tag = nullptr;
    std::uint32_t cipherBytes = 0;
    // The checks run from left to right, and each take starts where the one before it ended. The
    // stored length is held to the limit before it is used, and atEnd refuses trailing bytes: a
    // value of 5 bytes needs exactly kFixedBytes + 5.
    if (!reader.take(kHeaderBytes, header) ||
        std::string(reinterpret_cast<const char*>(header), kMagicBytes) != std::string(kMagic, kMagicBytes) ||
        header[kMagicBytes] != kProtectedFormatVersion || !reader.take(kProtectedSaltBytes, salt) ||
        !reader.take(kProtectedNonceBytes, nonce) || !reader.takeU32(cipherBytes) ||
        cipherBytes > kProtectedMaxValueBytes || !reader.take(cipherBytes, cipherText) ||
        !reader.take(kProtectedTagBytes, tag) || !reader.atEnd()) {
        return false;
    }
    unsigned char key[kProtectedKeyBytes];
    if (!deriveKey(machineId, userId, salt, key)) {
        return false;
    }
    CipherContext context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    std::vector<unsigned char> plain(cipherBytes + 16);
    unsigned char tagCopy[kProtectedTagBytes];
    std::copy(tag, tag + kProtectedTagBytes, tagCopy);
    int length = 0;
    int finalLength = 0;
    // Mirrors the sealing, except that the expected tag goes in before the final step, which fails
    // when the header, cipher text, nonce or key differs from what was sealed.
    const bool ok =
        context && EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) > 0 &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kProtectedNonceBytes), nullptr) >
            0 &&
        EVP_DecryptInit_ex(context.get(), nullptr, nullptr, key, nonce) > 0 &&
        EVP_DecryptUpdate(context.get(), nullptr, &length, header, static_cast<int>(kHeaderBytes)) > 0 &&
        EVP_DecryptUpdate(context.get(), plain.data(), &length, cipherText, static_cast<int>(cipherBytes)) > 0 &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kProtectedTagBytes), tagCopy) > 0 &&
        EVP_DecryptFinal_ex(context.get(), plain.data() + length, &finalLength) > 0;
    OPENSSL_cleanse(key, sizeof(key));
    if (!ok) {
        // Decryption yields bytes before the tag is checked, so on failure they are wiped and
        // never reach the caller.
        OPENSSL_cleanse(plain.data(), plain.size());
        return false;
    }
    value.assign(reinterpret_cast<const char*>(plain.data()), static_cast<std::size_t>(length + finalLength));
    OPENSSL_cleanse(plain.data(), plain.size());
    return true;
}

ProtectedStore::ProtectedStore(std::string path, std::string machineId, std::string userId)
    : path_(std::move(path)), machineId_(std::move(machineId)), userId_(std::move(userId)) {}

// If the machine id comes back empty, save fails and load finds an existing file unreadable.
ProtectedStore ProtectedStore::forCurrentUser(const std::string& path) {
    return ProtectedStore(path, readMachineId(), currentUserId());
}

// This text feeds the key derivation, so changing its form would make files saved earlier
// unreadable.
std::string ProtectedStore::currentUserId() {
    return std::to_string(static_cast<unsigned long long>(::getuid()));
}

bool ProtectedStore::save(const std::string& value) const {
    std::uint8_t salt[kProtectedSaltBytes];
    std::uint8_t nonce[kProtectedNonceBytes];
    // Drawn anew for each save, so saving the same value twice gives different files; if this
    // fails, the old file stays as it was.
    if (RAND_bytes(salt, static_cast<int>(sizeof(salt))) != 1 ||
        RAND_bytes(nonce, static_cast<int>(sizeof(nonce))) != 1) {
        return false;
    }
    std::string sealed;
    return sealProtectedValue(machineId_, userId_, value, salt, nonce, sealed) && replaceFile(path_, sealed);
}

ProtectedLoad ProtectedStore::load(std::string& value) const {
    bool exists = false;
    const std::string sealed = readWholeFile(path_, exists);
    if (!exists) {
        return ProtectedLoad::kMissing;
    }
    // Damage, another user's or machine's key and a file that cannot be opened all end as
    // kUnreadable, with the caller's value left alone.
    return openProtectedValue(machineId_, userId_, sealed, value) ? ProtectedLoad::kFound : ProtectedLoad::kUnreadable;
}

bool ProtectedStore::clear() const {
    // A file that is already gone counts as cleared.
    return ::unlink(path_.c_str()) == 0 || errno == ENOENT;
}

} // namespace os
