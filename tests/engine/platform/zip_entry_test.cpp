/*
 * Builds a small archive with minizip's writer in a temporary folder and reads it back through
 * FileUtils::getFileDataFromZip. Entries must come back whole under their exact names. Absent,
 * damaged or unsupported ones must give a null pointer and a size of 0, without affecting the
 * other entries. The damage is made by editing the archive's bytes directly, which is why helpers
 * here know the layout of zip headers.
 */
#include "engine/platform/file_utils.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

using engine::FileUtils;

// Written without compression, so these bytes appear unchanged in the archive and can be located
// with a plain search.
const std::string kStoredText = "STORED-ENTRY-0123456789-STORED-ENTRY";

struct Entry {
    std::string name;
    std::string bytes;
    bool deflate;
};

// Writes a zip archive with minizip's writer.
bool writeZip(const std::string& path, const std::vector<Entry>& entries) {
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    if (zip == nullptr) {
        return false;
    }
    bool ok = true;
    for (const Entry& entry : entries) {
        zip_fileinfo info{};
        // Once a step has failed, the && skips the remaining minizip calls, but the loop still
        // ends normally so that the archive gets closed.
        ok = ok && zipOpenNewFileInZip(zip, entry.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                       entry.deflate ? Z_DEFLATED : 0, Z_DEFAULT_COMPRESSION) == ZIP_OK;
        ok = ok && zipWriteInFileInZip(zip, entry.bytes.data(), static_cast<unsigned>(entry.bytes.size())) == ZIP_OK;
        ok = ok && zipCloseFileInZip(zip) == ZIP_OK;
    }
    // zipClose stands first so that it runs, and releases the handle, even when ok is already
    // false.
    return zipClose(zip, nullptr) == ZIP_OK && ok;
}

// Offset of the first entry's data: the local header is 30 bytes, then the
// name and the extra field, whose lengths sit at offsets 26 and 28.
size_t firstEntryDataOffset(const std::string& archive) {
    auto u16 = [&](size_t at) {
        // The cast to unsigned char matters where char is signed: a byte of 0x80 or above would
        // otherwise be sign-extended and spoil the sum.
        return static_cast<size_t>(static_cast<unsigned char>(archive[at])) |
               static_cast<size_t>(static_cast<unsigned char>(archive[at + 1])) << 8;
    };
    // With the name a.txt and no extra field this gives 30 + 5 + 0 = 35.
    return 30 + u16(26) + u16(28);
}

// Zip fields are little-endian: the bytes 34 12 read as 0x1234. The caller has to make sure that
// at + 1 lies inside the string.
uint16_t readU16(const std::string& bytes, size_t at) {
    return static_cast<uint16_t>(static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1])
                                                                             << 8);
}

uint32_t readU32(const std::string& bytes, size_t at) {
    return static_cast<uint32_t>(readU16(bytes, at)) | static_cast<uint32_t>(readU16(bytes, at + 2)) << 16;
}

void writeU16(std::string& bytes, size_t at, uint16_t value) {
    bytes[at] = static_cast<char>(value & 0xff);
    bytes[at + 1] = static_cast<char>(value >> 8);
}

// Rewrites the compression method of the named entry in its local header and
// in the central directory, leaving its bytes, sizes and CRC as stored. An
// entry that other tools wrote with another method looks just like this to a
// reader that copies bytes it cannot inflate.
int setEntryMethod(std::string& archive, const std::string& name, uint16_t method) {
    struct Header {
        uint32_t signature;
        size_t methodAt;
        size_t nameLengthAt;
        size_t nameAt;
    };
    // The first row describes the local header in front of an entry's data, the second its record
    // in the central directory, where the same fields lie at other offsets.
    const Header headers[] = {{0x04034b50, 8, 26, 30}, {0x02014b50, 10, 28, 46}};
    int changed = 0;
    // 46 is the larger of the two fixed header sizes, so the fixed fields of either kind can be
    // read without running past the end.
    for (size_t at = 0; at + 46 <= archive.size(); ++at) {
        for (const Header& header : headers) {
            // The signature alone could turn up by chance in entry data, so the length and the
            // text of the name must match as well.
            if (readU32(archive, at) == header.signature && readU16(archive, at + header.nameLengthAt) == name.size() &&
                archive.compare(at + header.nameAt, name.size(), name) == 0) {
                writeU16(archive, at + header.methodAt, method);
                ++changed;
            }
        }
    }
    // One entry has one header of each kind, so callers expect 2; another count means that the
    // archive was not changed as intended.
    return changed;
}

// Takes over the returned buffer, copies it into a string and releases it with std::free. The text
// "<null>" represents a null result, which keeps a failed read apart from an empty entry, whose
// text is "".
std::string readEntry(FileUtils* files, const std::string& zip, const std::string& name, int32_t* size) {
    unsigned char* bytes = files->getFileDataFromZip(zip, name, size);
    if (bytes == nullptr) {
        return "<null>";
    }
    std::string text(reinterpret_cast<char*>(bytes), static_cast<size_t>(*size));
    std::free(bytes);
    return text;
}

class ZipEntryTest : public testing_support::TempDirTest {
protected:
    void SetUp() override {
        FileUtils::destroyInstance();
        files = FileUtils::getInstance();
        zip = temp.file("pack.zip");
        // The order matters: firstEntryDataOffset finds the data of whichever entry comes first,
        // and the damage test relies on that being a.txt.
        ASSERT_TRUE(writeZip(
            zip, {{"a.txt", deflatedText, true}, {"dir/stored.bin", kStoredText, false}, {"empty", "", true}}));
    }
    void TearDown() override { FileUtils::destroyInstance(); }

    std::string corrupted(const std::string& name, size_t offset) {
        std::string bytes = testing_support::TempDir::read(zip);
        // XOR with a nonzero mask changes the byte whatever its value was. The result is written
        // under a new name, so pack.zip stays intact for further reads.
        bytes[offset] = static_cast<char>(bytes[offset] ^ 0x5a);
        return temp.write(name, bytes);
    }

    FileUtils* files = nullptr;
    std::string zip;
    // The long run of one letter compresses to a stream far shorter than the text, so reading it
    // correctly depends on real inflating.
    const std::string deflatedText = std::string(2000, 'z') + "tail of the deflated entry";
};

TEST_F(ZipEntryTest, ReadsEntriesByExactName) {
    struct Case {
        std::string name;
        std::string expected;
    };
    // Besides plain misses, this checks that names are case-sensitive and that a name as long as
    // kMaxZipEntryNameBytes is treated as not found.
    const Case cases[] = {
        {"a.txt", deflatedText}, {"dir/stored.bin", kStoredText},
        {"empty", ""},           {"A.TXT", "<null>"},
        {"missing", "<null>"},   {std::string(FileUtils::kMaxZipEntryNameBytes, 'n'), "<null>"},
    };
    for (const Case& c : cases) {
        // Starts at -1 so that a size of 0 after a failed read shows that the call set it.
        int32_t size = -1;
        EXPECT_EQ(readEntry(files, zip, c.name, &size), c.expected) << c.name;
        EXPECT_EQ(size, static_cast<int32_t>(c.expected == "<null>" ? 0 : c.expected.size())) << c.name;
    }
}

TEST_F(ZipEntryTest, MissingArchivesAndArgumentsGiveNothing) {
    int32_t size = -1;
    EXPECT_EQ(readEntry(files, "", "a.txt", &size), "<null>");
    EXPECT_EQ(size, 0);
    EXPECT_EQ(readEntry(files, temp.file("missing.zip"), "a.txt", &size), "<null>");
    // Without a place for the size the caller could not know the buffer's length, so the result is
    // null even though the entry exists.
    EXPECT_EQ(files->getFileDataFromZip(zip, "a.txt", nullptr), nullptr);
    std::string notZip = temp.write("not.zip", "this is no archive");
    EXPECT_EQ(readEntry(files, notZip, "a.txt", &size), "<null>");
}

TEST_F(ZipEntryTest, ADamagedEntryFails) {
    // An unmodified copy, used to work out the offsets to damage; corrupted reads the archive
    // again for each damaged file.
    std::string archive = testing_support::TempDir::read(zip);
    size_t stored = archive.find(kStoredText);
    ASSERT_NE(stored, std::string::npos);
    int32_t size = -1;

    // A changed byte of a stored entry reads fully but fails its CRC.
    EXPECT_EQ(readEntry(files, corrupted("stored.zip", stored + 5), "dir/stored.bin", &size), "<null>");
    EXPECT_EQ(size, 0);
    // A changed byte in a deflated stream breaks it or its CRC.
    EXPECT_EQ(readEntry(files, corrupted("deflated.zip", firstEntryDataOffset(archive) + 3), "a.txt", &size), "<null>");
    EXPECT_EQ(size, 0);
    // The other entries of a damaged archive still read.
    EXPECT_EQ(readEntry(files, temp.file("stored.zip"), "a.txt", &size), deflatedText);
}

// The entry's bytes, sizes and CRC stay valid and just the method number changes, so a reader that
// copied the raw bytes would appear to succeed. The read has to fail because of the method itself.
TEST_F(ZipEntryTest, EntriesOfMethodsItCannotInflateFail) {
    struct Case {
        uint16_t method;
        const char* what;
    };
    const Case cases[] = {
        {1, "shrink"}, {6, "implode"}, {9, "deflate64"}, {12, "bzip2"},
        {14, "lzma"},  {93, "zstd"},   {95, "xz"},       {99, "aes"},
    };
    std::string original = testing_support::TempDir::read(zip);
    for (const Case& c : cases) {
        // Each round starts from the original bytes, so an archive carries a single changed
        // method.
        std::string archive = original;
        ASSERT_EQ(setEntryMethod(archive, "dir/stored.bin", c.method), 2) << c.what;
        std::string path = temp.write(std::string(c.what) + ".zip", archive);
        int32_t size = -1;
        // The capture spans just the failing read, so the entry name found in the log must come
        // from that call.
        testing::internal::CaptureStderr();
        std::string read = readEntry(files, path, "dir/stored.bin", &size);
        std::string logged = testing::internal::GetCapturedStderr();
        EXPECT_EQ(read, "<null>") << c.what;
        EXPECT_EQ(size, 0) << c.what;
        EXPECT_NE(logged.find("dir/stored.bin"), std::string::npos) << c.what << ": " << logged;
        // The archive's other entries still read.
        EXPECT_EQ(readEntry(files, path, "a.txt", &size), deflatedText) << c.what;
    }
}

} // namespace
