#pragma once

#include <cstddef>
#include <string>

namespace engine::extension {

struct ManifestAsset;

// Bytes read per step while a downloaded file's digest is computed.
inline constexpr std::size_t kVerifyBlockBytes = 65536;

// Whether a downloaded file is the one the manifest describes: its length
// equals the manifest size when that is above 0, and its MD5, read in blocks,
// equals the manifest's "md5" (case aside) when one is given. A file that
// cannot be read fails. Any thread.
bool verifyAssetFile(const std::string& path, const ManifestAsset& asset);

} // namespace engine::extension
