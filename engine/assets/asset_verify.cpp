/*
 * Checks a downloaded file against its manifest entry, cheapest test first: file kind, then size,
 * then a block-wise MD5. Status and digest come from one open handle, so both describe the same
 * file.
 */
#include "engine/assets/asset_verify.h"

#include "engine/assets/manifest.h"
#include "engine/core/md5.h"
#include "engine/platform/file_utils.h"
#include "os/file_system.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace engine::extension {

namespace {

// Only the given digest is lowercased; the computed one must already be, as hexOf makes it.
bool sameDigest(const std::string& computed, const std::string& given) {
    if (computed.size() != given.size()) {
        return false;
    }
    for (std::size_t at = 0; at < given.size(); ++at) {
        if (computed[at] != std::tolower(static_cast<unsigned char>(given[at]))) {
            return false;
        }
    }
    return true;
}

// Writes the high half first: 0xAF becomes "af".
std::string hexOf(const std::uint8_t digest[kMd5DigestBytes]) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (int at = 0; at < kMd5DigestBytes; ++at) {
        text += kDigits[digest[at] >> 4];
        text += kDigits[digest[at] & 0x0f];
    }
    return text;
}

// The MD5 of a whole file, or empty when it cannot be read to its end.
std::string fileDigest(std::FILE* file) {
    Md5Context context;
    std::vector<std::uint8_t> block(kVerifyBlockBytes);
    std::size_t read = 0;
    while ((read = std::fread(block.data(), 1, block.size(), file)) > 0) {
        md5Update(context, block.data(), static_cast<std::int32_t>(read));
    }
    // fread returns 0 both at the end and on an error, so a partial digest is discarded here.
    if (std::ferror(file) != 0) {
        return {};
    }
    std::uint8_t digest[kMd5DigestBytes];
    md5Final(context, digest);
    return hexOf(digest);
}

} // namespace

bool verifyAssetFile(const std::string& path, const ManifestAsset& asset) {
    std::FILE* file = os::openFileForReading(FileUtils::getInstance()->toFopenPath(path));
    if (file == nullptr) {
        return false;
    }
    os::FileStatus status = os::openFileStatus(file);
    bool ok = status.kind == os::FileKind::Regular;
    if (ok && asset.size > 0) {
        ok = status.size == static_cast<std::uint64_t>(asset.size);
    }
    if (ok && !asset.md5.empty()) {
        // After a read error the digest is empty, which cannot match a non-empty md5.
        ok = sameDigest(fileDigest(file), asset.md5);
    }
    std::fclose(file);
    return ok;
}

} // namespace engine::extension
