/*
 * Reads and writes real files in a temporary folder through FileUtils and checks both the contents
 * and the way failures are reported. Reads go through a resizable buffer, which getContents fills
 * and reports on with a status, or through the string, Data and raw-memory calls. The FileUtils
 * instance is global, so the fixture replaces it before each test and points its resource root at
 * that test's folder. The buffer adapters are also tested on their own, without any file.
 */
#include "engine/platform/file_utils.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

using engine::Data;
using engine::FileUtils;
using engine::ResizableBufferAdapter;
using Status = FileUtils::ContentStatus;

class FileReadingTest : public testing_support::TempDirTest {
protected:
    void SetUp() override {
        FileUtils::destroyInstance();
        files = FileUtils::getInstance();
        ASSERT_NE(files, nullptr);
        // Lets the tests use bare names such as "hello.txt", which are then looked up in the
        // temporary folder.
        files->setDefaultResourceRootPath(temp.path());
    }
    void TearDown() override { FileUtils::destroyInstance(); }

    FileUtils* files = nullptr;
};

// A buffer that cannot grow past its capacity, as a Data whose reallocation
// fails would.
class CappedBuffer : public engine::ResizableBuffer {
public:
    explicit CappedBuffer(size_t capacity) : bytes_(capacity, '\0') {}
    // Falls short silently: asking for 10 bytes with a capacity of 4 leaves size() at 4. Whoever
    // resizes must read size() again before writing.
    void resize(size_t size) override { size_ = std::min(size, bytes_.size()); }
    // The interface hands out writable memory from a const method, so the constness added by
    // data() has to be cast away.
    void* buffer() const override { return const_cast<char*>(bytes_.data()); }
    size_t size() const override { return size_; }

private:
    std::string bytes_;
    size_t size_ = 0;
};

TEST_F(FileReadingTest, ContentStatuses) {
    temp.write("hello.txt", "hello");
    temp.write("empty.txt", "");
    std::filesystem::create_directories(temp.file("folder"));
    struct Case {
        const char* name;
        Status status;
        std::string text;
    };
    const Case cases[] = {
        {"hello.txt", Status::Ok, "hello"},
        {"", Status::NotFound, "untouched"},
        {"missing.txt", Status::NotFound, "untouched"},
        {"empty.txt", Status::Ok, "untouched"},
        {"folder", Status::NotFound, "untouched"}, // a folder is never found as a file
    };
    for (const Case& c : cases) {
        // The marker shows whether the buffer was touched. Even a successful read of an empty file
        // leaves it as it was, so a caller who reuses a buffer must clear it first.
        std::string text = "untouched";
        ResizableBufferAdapter<std::string> buffer(&text);
        EXPECT_EQ(files->getContents(c.name, &buffer), c.status) << c.name;
        EXPECT_EQ(text, c.text) << c.name;
    }
    // Named by its full path, the folder is found but cannot be read whole.
    std::string text;
    ResizableBufferAdapter<std::string> buffer(&text);
    EXPECT_EQ(files->getContents(temp.file("folder"), &buffer), Status::NotRegularFile);
}

TEST_F(FileReadingTest, ABufferThatCannotGrowIsReported) {
    temp.write("ten.bin", "0123456789");
    CappedBuffer small(4);
    EXPECT_EQ(files->getContents("ten.bin", &small), Status::BufferTooSmall);
    CappedBuffer large(16);
    EXPECT_EQ(files->getContents("ten.bin", &large), Status::Ok);
    EXPECT_EQ(std::string(static_cast<char*>(large.buffer()), large.size()), "0123456789");
}

TEST_F(FileReadingTest, StringDataAndRawReads) {
    // The length is given because the text contains a zero byte, at which a plain literal would
    // end. The reads below must return all four bytes.
    std::string bytes("a\0b\xff", 4);
    temp.write("bin.dat", bytes);
    temp.write("empty.txt", "");

    EXPECT_EQ(files->getStringFromFile("bin.dat"), bytes);
    EXPECT_EQ(files->getStringFromFile("empty.txt"), "");
    EXPECT_EQ(files->getStringFromFile("missing.txt"), "");

    Data data = files->getDataFromFile("bin.dat");
    ASSERT_EQ(data.getSize(), 4);
    EXPECT_EQ(std::memcmp(data.getBytes(), bytes.data(), 4), 0);
    EXPECT_TRUE(files->getDataFromFile("missing.txt").isNull());

    // Starts at a value no read gives, so the checks prove that the call sets the size, to 0 on
    // failure.
    int32_t size = -1;
    unsigned char* raw = files->getFileData("bin.dat", "rb", &size);
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(size, 4);
    EXPECT_EQ(std::memcmp(raw, bytes.data(), 4), 0);
    // The caller owns the raw memory and must release it with free, not delete.
    std::free(raw);

    size = -1;
    EXPECT_EQ(files->getFileData("missing.txt", "rb", &size), nullptr);
    EXPECT_EQ(size, 0);
    // The size pointer is optional, at least when the file is missing.
    EXPECT_EQ(files->getFileData("missing.txt", "rb", nullptr), nullptr);
}

TEST(ResizableBufferAdapterTest, DataGrowsKeepsAndFrees) {
    Data data;
    ResizableBufferAdapter<Data> buffer(&data);
    buffer.resize(3);
    ASSERT_EQ(buffer.size(), 3u);
    std::memcpy(buffer.buffer(), "abc", 3);
    // Growing may move the memory, so the pointer is fetched again through data, and the first
    // three bytes must have survived.
    buffer.resize(5);
    EXPECT_EQ(data.getSize(), 5);
    EXPECT_EQ(std::memcmp(data.getBytes(), "abc", 3), 0);
    buffer.resize(2);
    EXPECT_EQ(data.getSize(), 2);
    EXPECT_EQ(std::memcmp(data.getBytes(), "ab", 2), 0);
    // Shrinking to zero releases the memory, leaving a null Data rather than an empty block.
    buffer.resize(0);
    EXPECT_TRUE(data.isNull());
    EXPECT_EQ(data.getBytes(), nullptr);

    std::string text;
    ResizableBufferAdapter<std::string> textBuffer(&text);
    // An empty string gives a null buffer rather than a pointer to its terminator, so it must be
    // resized before anything is written into it.
    EXPECT_EQ(textBuffer.buffer(), nullptr);
    textBuffer.resize(2);
    EXPECT_EQ(text, std::string(2, '\0'));
}

TEST_F(FileReadingTest, WritingReportsWhatReachedTheFile) {
    std::string path = temp.file("out.txt");
    EXPECT_TRUE(files->writeStringToFile("text", path));
    EXPECT_EQ(testing_support::TempDir::read(path), "text");

    // Empty text empties the file but reports false, as nothing was written.
    EXPECT_FALSE(files->writeStringToFile("", path));
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(std::filesystem::file_size(path), 0u);

    Data data;
    data.copy(reinterpret_cast<const uint8_t*>("\x01\x02"), 2);
    EXPECT_TRUE(files->writeDataToFile(data, path));
    EXPECT_EQ(testing_support::TempDir::read(path), "\x01\x02");

    // The parent folder does not exist, and writing does not create it.
    EXPECT_FALSE(files->writeStringToFile("text", temp.file("missing/out.txt")));
}

} // namespace
