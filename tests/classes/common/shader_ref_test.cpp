/*
 * Checks a value that refers to a shader by handle, to a texture by address and generation, or to
 * nothing. Input that names no shader or texture gives the empty reference.
 */
#include "classes/common/shader_ref.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(ShaderRefTest, OnlyHandlesOfTheShaderTableAreShaders) {
    struct Case {
        std::int32_t handle;
        bool isShader;
    };
    // Valid handles run from 1 to 3071, and the cases lie on both sides of each end. A handle
    // outside is not clamped: 3072 gives no shader and reads back as 0.
    const Case cases[] = {{-1, false}, {0, false}, {1, true}, {3071, true}, {3072, false}, {1 << 20, false}};
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.handle);
        const ShaderRef ref = ShaderRef::shader(testCase.handle);
        EXPECT_EQ(ref.isShader(), testCase.isShader);
        EXPECT_EQ(ref.isNone(), !testCase.isShader);
        EXPECT_EQ(ref.handle(), testCase.isShader ? testCase.handle : 0);
        EXPECT_EQ(ref.texturePointer(), nullptr);
    }
}

TEST(ShaderRefTest, TextureIsCurrentOnlyUnderItsGeneration) {
    // Only the address is kept; the reference never touches the texture.
    auto* texture = reinterpret_cast<engine::Texture2D*>(std::uintptr_t{0x1000});
    const ShaderRef ref = ShaderRef::texture(texture, 7);
    EXPECT_TRUE(ref.isTexture());
    EXPECT_EQ(ref.handle(), 0);
    EXPECT_EQ(ref.texturePointer(), texture);
    EXPECT_TRUE(ref.isCurrentTexture(7));
    EXPECT_FALSE(ref.isCurrentTexture(8));
    EXPECT_FALSE(ShaderRef::shader(7).isCurrentTexture(0));

    EXPECT_TRUE(ShaderRef::texture(nullptr, 7).isNone());
    // The generation takes part in equality, so the same address under a new generation is a
    // different reference.
    EXPECT_NE(ShaderRef::texture(texture, 7), ShaderRef::texture(texture, 8));
    EXPECT_EQ(ShaderRef::texture(nullptr, 3), ShaderRef());
}

} // namespace
