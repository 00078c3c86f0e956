/*
 * Checks who owns the bytes behind engine::Data: copy() fills a buffer of its own, a move hands
 * the buffer over and leaves the source null, copy construction duplicates, and fastSet() adopts
 * the buffer it is given. Comparing pointers tells a handed-over buffer from a duplicated one,
 * which equal contents alone could not.
 */
#include "engine/core/data.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

const std::uint8_t kBytes[] = {1, 2, 3, 4};

TEST(DataTest, CopyOwnsItsBytes) {
    engine::Data data;
    EXPECT_TRUE(data.isNull());
    EXPECT_EQ(data.copy(kBytes, 4), 4);
    EXPECT_NE(data.getBytes(), kBytes);
    EXPECT_EQ(std::memcmp(data.getBytes(), kBytes, 4), 0);
    // A zero or negative length returns 0 and leaves the earlier four bytes in place.
    EXPECT_EQ(data.copy(kBytes, 0), 0);
    EXPECT_EQ(data.copy(kBytes, -3), 0);
    EXPECT_EQ(data.getSize(), 4);
}

TEST(DataTest, CopyOfItsOwnBytesCanOnlyShorten) {
    engine::Data data;
    data.copy(kBytes, 4);
    std::uint8_t* own = data.getBytes();
    EXPECT_EQ(data.copy(own, 2), 2);
    EXPECT_EQ(data.getBytes(), own);
    // Only 2 bytes are held by now, so a request for 100 is cut to 2.
    EXPECT_EQ(data.copy(own, 100), 2);
}

TEST(DataTest, MoveLeavesTheSourceEmpty) {
    engine::Data source;
    source.copy(kBytes, 4);
    std::uint8_t* bytes = source.getBytes();
    engine::Data target;
    target.copy(kBytes, 2);
    target = std::move(source);
    EXPECT_EQ(target.getBytes(), bytes);
    EXPECT_EQ(target.getSize(), 4);
    EXPECT_TRUE(source.isNull()); // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(source.getBytes(), nullptr);
    engine::Data constructed(std::move(target));
    EXPECT_EQ(constructed.getBytes(), bytes);
    EXPECT_TRUE(target.isNull()); // NOLINT(bugprone-use-after-move)
}

TEST(DataTest, CopyConstructionDuplicates) {
    engine::Data source;
    source.copy(kBytes, 4);
    engine::Data copy(source);
    EXPECT_NE(copy.getBytes(), source.getBytes());
    EXPECT_EQ(std::memcmp(copy.getBytes(), kBytes, 4), 0);
}

TEST(DataTest, FastSetTakesOverAMallocBuffer) {
    // Not freed by the test, because data owns the block once fastSet() has taken it.
    auto* buffer = static_cast<std::uint8_t*>(std::malloc(8));
    engine::Data data;
    data.copy(kBytes, 4);
    data.fastSet(buffer, 8);
    EXPECT_EQ(data.getBytes(), buffer);
    EXPECT_EQ(data.getSize(), 8);
    data.clear();
    EXPECT_TRUE(data.isNull());
    EXPECT_TRUE(engine::Data::Null.isNull());
}

} // namespace
