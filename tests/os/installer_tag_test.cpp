/*
 * Checks the tag block that can be appended to a program file. installerTagBlock builds a block,
 * findInstallerTag looks for one that ends exactly where the image ends, and MappedFile supplies
 * the bytes of a file on disk. An empty tag is a valid result and differs from std::nullopt, which
 * means that no well-formed block was found.
 */
#include "os/installer_tag.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// The literal is split because E is a hex digit and would be read as part of the \x7f escape. With
// 4 + 300 + 4 bytes the image has 308, most of them NUL, so its length must be carried along.
const std::string kProgram = std::string("\x7f"
                                         "ELF",
                                         4) +
                             std::string(300, '\0') + "code";

std::optional<std::string> tagOf(const std::string& image) {
    return os::findInstallerTag(reinterpret_cast<const unsigned char*>(image.data()), image.size());
}

TEST(InstallerTagTest, FindsOnlyAWellFormedBlockAtTheEnd) {
    // The longest tag is one character shorter than the buffer, so maxTag + "t" is just too long.
    const std::string maxTag(os::kInstallerTagBufferBytes - 1, 't');
    const std::string block = os::installerTagBlock("appguid={x}&lang=en");
    struct Case {
        const char* label;
        std::string image;
        std::optional<std::string> tag;
    };
    const Case cases[] = {
        {"untagged", kProgram, std::nullopt},
        {"tagged", kProgram + block, "appguid={x}&lang=en"},
        {"empty tag", kProgram + os::installerTagBlock(""), ""},
        {"longest tag", kProgram + os::installerTagBlock(maxTag), maxTag},
        {"tag too long for the buffer", kProgram + os::installerTagBlock(maxTag + "t"), std::nullopt},
        {"bytes after the block", kProgram + block + "x", std::nullopt},
        {"length beyond the file", kProgram + block.substr(0, block.size() - 1), std::nullopt},
        {"NUL inside the tag", kProgram + os::installerTagBlock(std::string("a\0b", 3)), std::nullopt},
        {"marker alone", std::string(os::kInstallerTagMarker), std::nullopt},
        {"nothing", "", std::nullopt},
        // The last block counts when a tagged file was tagged again.
        {"tagged twice", kProgram + block + os::installerTagBlock("second"), "second"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tagOf(c.image), c.tag) << c.label;
    }
    EXPECT_EQ(os::findInstallerTag(nullptr, 0), std::nullopt);
}

TEST(InstallerTagTest, MapsAFileReadOnly) {
    testing_support::TempDir temp;
    const std::string path = temp.write("program", kProgram + os::installerTagBlock("site=a"));
    std::unique_ptr<os::MappedFile> mapped = os::MappedFile::open(path);
    ASSERT_NE(mapped, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(mapped->data()), mapped->size()),
              kProgram + os::installerTagBlock("site=a"));
    EXPECT_EQ(os::findInstallerTag(mapped->data(), mapped->size()), "site=a");

    // An empty file still opens, although Linux refuses to map zero bytes; only the missing file
    // gives a null pointer.
    EXPECT_NE(os::MappedFile::open(temp.write("empty", "")), nullptr);
    EXPECT_EQ(os::MappedFile::open(temp.file("missing")), nullptr);
}

} // namespace
