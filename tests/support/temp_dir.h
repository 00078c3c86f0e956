#pragma once

#include <gtest/gtest.h>

#include <string>

namespace testing_support {

// A fresh folder under $TMPDIR (or /tmp), removed with everything in it when
// the object goes away. Paths are UTF-8 with "/" and have no trailing slash.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // path() + "/" + relative
    std::string file(const std::string& relative) const;
    // Writes bytes to a file below the folder, creating missing parent folders.
    std::string write(const std::string& relative, const std::string& bytes) const;
    // Reads a whole file; empty when it cannot be read.
    static std::string read(const std::string& fullPath);

private:
    std::string path_;
};

// A test fixture that owns one TempDir.
class TempDirTest : public ::testing::Test {
protected:
    TempDir temp;
};

} // namespace testing_support
