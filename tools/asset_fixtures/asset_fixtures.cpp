/*
 * Builds JSON manifests and zip archives in memory or on disk from plain structs. manifestText
 * joins the text that assetText makes for each asset, with its MD5 and size computed from the
 * asset's content, so a manifest agrees with the files writeTree writes from the same list.
 * Archives go through minizip, which writes to a path, so the functions that return archive bytes
 * write a temporary file, read it back and remove it. Failures come back as false or as an empty
 * string; the functions share no state between calls.
 */
#include "tools/asset_fixtures/asset_fixtures.h"

#include "engine/core/md5.h"

#include <minizip/zip.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace asset_fixtures {

namespace {

std::string jsonEscaped(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            // An escape is six characters plus the terminating null, so seven of the eight places
            // are used.
            char escaped[8];
            std::snprintf(escaped, sizeof(escaped), "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string quoted(const std::string& text) {
    return "\"" + jsonEscaped(text) + "\"";
}

// Gives one member of the "assets" object. Each field is left out when its flag or value says so,
// and with all of them left out the result is still valid JSON: "key": {}.
std::string assetText(const AssetFixture& asset) {
    std::string fields;
    // The separator goes in front of every field but the first, told by fields still being empty,
    // so any subset of the fields joins without a stray comma.
    auto add = [&fields](const std::string& field) { fields += (fields.empty() ? "" : ", ") + field; };
    if (asset.withMd5) {
        add("\"md5\": " + quoted(md5Of(asset.content)));
    }
    if (!asset.path.empty()) {
        add("\"path\": " + quoted(asset.path));
    }
    if (asset.compressed) {
        add("\"compressed\": true");
    }
    if (asset.withSize) {
        add("\"size\": " + std::to_string(asset.content.size()));
    }
    // State 0 is a real value and is written; only negative numbers leave the field out.
    if (asset.downloadState >= 0) {
        add("\"downloadState\": " + std::to_string(asset.downloadState));
    }
    return quoted(asset.key) + ": {" + fields + "}";
}

} // namespace

std::string md5Of(const std::string& bytes) {
    engine::Md5Context context;
    engine::md5Update(context, reinterpret_cast<const std::uint8_t*>(bytes.data()),
                      static_cast<std::int32_t>(bytes.size()));
    std::uint8_t digest[engine::kMd5DigestBytes];
    engine::md5Final(context, digest);
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    // The high half of each byte comes first: 0x3a gives "3a", and a byte below 16 keeps its
    // leading zero, so the text has two digits for each digest byte.
    for (std::uint8_t byte : digest) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0f];
    }
    return text;
}

// The version comes first and is written even when empty, so each later member can start with its
// own comma whichever of the optional ones are present.
std::string manifestText(const ManifestFixture& manifest) {
    std::ostringstream out;
    out << "{\n    \"version\": " << quoted(manifest.version);
    if (!manifest.packageUrl.empty()) {
        out << ",\n    \"packageUrl\": " << quoted(manifest.packageUrl);
    }
    if (!manifest.remoteManifestUrl.empty()) {
        out << ",\n    \"remoteManifestUrl\": " << quoted(manifest.remoteManifestUrl);
    }
    if (!manifest.remoteVersionUrl.empty()) {
        out << ",\n    \"remoteVersionUrl\": " << quoted(manifest.remoteVersionUrl);
    }
    if (!manifest.groupVersions.empty()) {
        out << ",\n    \"groupVersions\": {";
        for (std::size_t at = 0; at < manifest.groupVersions.size(); ++at) {
            out << (at == 0 ? "" : ", ") << quoted(manifest.groupVersions[at].first) << ": "
                << quoted(manifest.groupVersions[at].second);
        }
        out << "}";
    }
    out << ",\n    \"assets\": {";
    // Assets keep their order in the list, one to a line. With no assets the braces still appear,
    // as an empty object.
    for (std::size_t at = 0; at < manifest.assets.size(); ++at) {
        out << (at == 0 ? "\n        " : ",\n        ") << assetText(manifest.assets[at]);
    }
    out << "\n    }";
    if (!manifest.searchPaths.empty()) {
        out << ",\n    \"searchPaths\": [";
        for (std::size_t at = 0; at < manifest.searchPaths.size(); ++at) {
            out << (at == 0 ? "" : ", ") << quoted(manifest.searchPaths[at]);
        }
        out << "]";
    }
    out << "\n}\n";
    return out.str();
}

// A folder that cannot be made needs no check of its own: the open then fails, the write leaves
// the stream failed, and the result is false.
bool writeFile(const std::string& path, const std::string& bytes) {
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    // Binary mode keeps newlines from being translated on Windows, which would make the file
    // differ from the size and MD5 in a manifest.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Stops at the first file that fails; those written before it stay on disk.
bool writeTree(const std::string& folder, const std::vector<AssetFixture>& assets) {
    for (const AssetFixture& asset : assets) {
        if (!writeFile(folder + "/" + (asset.path.empty() ? asset.key : asset.path), asset.content)) {
            return false;
        }
    }
    return true;
}

bool writeZip(const std::string& path, const std::vector<ZipEntry>& entries) {
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    if (zip == nullptr) {
        return false;
    }
    bool ok = true;
    for (const ZipEntry& entry : entries) {
        // The zeroed info holds no clock time, so the same entries give the same archive bytes on
        // every run.
        zip_fileinfo info{};
        ok = ok && zipOpenNewFileInZip64(zip, entry.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                         Z_DEFAULT_COMPRESSION, 0) == ZIP_OK;
        // Folder entries and empty files have nothing to write and go straight from opening to
        // closing the entry.
        ok = ok && (entry.bytes.empty() ||
                    zipWriteInFileInZip(zip, entry.bytes.data(), static_cast<unsigned>(entry.bytes.size())) == ZIP_OK);
        ok = ok && zipCloseFileInZip(zip) == ZIP_OK;
    }
    // zipClose stands before ok so that it runs even after a failed entry; the other way round, a
    // failure would leave the archive open.
    return zipClose(zip, nullptr) == ZIP_OK && ok;
}

std::string zipBytes(const std::vector<ZipEntry>& entries) {
    // The address of the argument is part of the name, which keeps apart overlapping calls in one
    // process that hold different lists.
    std::string path = std::filesystem::temp_directory_path() /
                       ("asset-fixture-" + std::to_string(reinterpret_cast<std::uintptr_t>(&entries)) + ".zip");
    std::string bytes = writeZip(path, entries) ? readFile(path) : std::string();
    std::filesystem::remove(path);
    return bytes;
}

std::string corruptZipBytes() {
    std::string content(4096, 'x');
    for (std::size_t at = 0; at < content.size(); ++at) {
        // Steps through the alphabet by 15 (7919 % 26), giving "apet..." and repeating after 26
        // letters.
        content[at] = static_cast<char>('a' + (at * 7919) % 26);
    }
    std::string bytes = zipBytes({{"data/first.txt", content}, {"second.txt", "second"}});
    // The local header is 30 bytes plus the name; damage the deflated stream
    // behind it, leaving the headers (and so the listing) whole.
    const std::size_t dataStart = 30 + std::string("data/first.txt").size();
    // The name has 14 characters, so bytes 44 to 59 are overwritten. With 0xff first, the stream
    // opens with block type 3, which deflate reserves, so inflating fails at once. The second
    // entry is left as it was. The size check lets an empty archive through untouched.
    for (std::size_t at = dataStart; at < dataStart + 16 && at < bytes.size(); ++at) {
        bytes[at] = static_cast<char>(0xff);
    }
    return bytes;
}

namespace {

// The content as a raw deflate stream, as a zip entry holds it.
std::string rawDeflated(const std::string& content) {
    z_stream stream{};
    // Negative window bits make zlib leave out its own header and trailer, which a zip entry does
    // not have.
    constexpr int kRawWindowBits = -MAX_WBITS;
    constexpr int kMemoryLevel = 8;
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, kRawWindowBits, kMemoryLevel, Z_DEFAULT_STRATEGY) !=
        Z_OK) {
        return {};
    }
    // deflateBound gives the worst case for these settings, so a single deflate call with Z_FINISH
    // has room to end the stream.
    std::string out(deflateBound(&stream, content.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
    stream.avail_in = static_cast<uInt>(content.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const bool done = deflate(&stream, Z_FINISH) == Z_STREAM_END;
    // Even empty content deflates to a few bytes, so an empty result can only mean failure, and
    // misdeclaredZipBytes takes it as such.
    out.resize(done ? stream.total_out : 0);
    deflateEnd(&stream);
    return out;
}

} // namespace

std::string misdeclaredZipBytes(const std::string& name, const std::string& content, std::uint64_t declaredSize) {
    const std::string path =
        std::filesystem::temp_directory_path() /
        ("asset-fixture-misdeclared-" + std::to_string(reinterpret_cast<std::uintptr_t>(&name)) + ".zip");
    const std::string deflated = rawDeflated(content);
    const uLong checksum = crc32(0L, reinterpret_cast<const Bytef*>(content.data()), static_cast<uInt>(content.size()));
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    if (zip == nullptr || deflated.empty()) {
        return {};
    }
    zip_fileinfo info{};
    // In raw mode minizip stores the given bytes as they are and takes size and checksum from the
    // caller when the entry is closed. That is what lets the declared size differ: 100 bytes of
    // content with declaredSize 10 are listed as 10 but inflate to 100.
    constexpr int kRaw = 1;
    bool ok = zipOpenNewFileInZip2_64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                      Z_BEST_COMPRESSION, kRaw, 0) == ZIP_OK &&
              zipWriteInFileInZip(zip, deflated.data(), static_cast<unsigned>(deflated.size())) == ZIP_OK &&
              zipCloseFileInZipRaw64(zip, declaredSize, checksum) == ZIP_OK;
    ok = zipClose(zip, nullptr) == ZIP_OK && ok;
    const std::string bytes = ok ? readFile(path) : std::string();
    std::filesystem::remove(path);
    return bytes;
}

// The first entry is an ordinary name that stays inside. "a/../../escape.txt" goes into a folder,
// back out and then one level higher, so looking only at the start of a name misses it. The
// backslash and drive forms have their special meaning on Windows.
std::vector<ZipEntry> traversalEntries() {
    return {
        {"inside.txt", "fine"},     {"../escape.txt", "up"},    {"a/../../escape.txt", "inner"},
        {"/tmp/absolute.txt", "x"}, {"a\\..\\escape.txt", "b"}, {"c:escape.txt", "drive"},
    };
}

// game/ and game/ui/ have folder entries of their own, while game/worlds/sample/ and
// game/textures/ appear only within file names, so unpacking has to create folders in both ways.
std::vector<ZipEntry> setupEntries() {
    return {
        {"game/", ""},
        {"game/ClientConfig.xml", "<ClientConfig/>\n"},
        {"game/ui/", ""},
        {"game/ui/ui.xml", "<ui/>\n"},
        {"game/worlds/sample/World.xml", "<World/>\n"},
        {"game/textures/blank.bin", std::string(70000, '\0')},
    };
}

} // namespace asset_fixtures
