#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

class ShaderProgram;

// The features a surface program is compiled with, made from a 14-bit mask:
// each set bit adds one define to the program's define list.
class ShaderFeatureSet {
public:
    static constexpr std::uint32_t kMaskBits = 14;
    static constexpr std::uint32_t kMaskCount = 1u << kMaskBits;

    // Mask bits by feature.
    static constexpr std::uint32_t kDetail = 1u << 0;
    static constexpr std::uint32_t kBlend = 1u << 1;
    static constexpr std::uint32_t kUvTransformation = 1u << 2;
    static constexpr std::uint32_t kColor = 1u << 3;
    static constexpr std::uint32_t kWithoutFog = 1u << 4;
    static constexpr std::uint32_t kNormalMapping = 1u << 5;
    static constexpr std::uint32_t kLandscape = 1u << 6;
    static constexpr std::uint32_t kEmission = 1u << 7;
    static constexpr std::uint32_t kUniformParams = 1u << 8;
    static constexpr std::uint32_t kSpecular = 1u << 9;
    static constexpr std::uint32_t kSpecularShininess = 1u << 10;
    static constexpr std::uint32_t kOcclusion = 1u << 11;
    static constexpr std::uint32_t kMaskPbr = 1u << 12;
    static constexpr std::uint32_t kSettingColors = 1u << 13;

    // Bits above the 14 are ignored.
    explicit ShaderFeatureSet(std::uint32_t mask);

    bool Has(std::uint32_t bit) const { return (mask_ & bit) != 0; }
    std::uint32_t Mask() const { return mask_; }

    // Appends the defines of the set bits in their fixed order, then the
    // DXT5nm normal-map define when normal mapping is on and the normal maps
    // are DXT5nm-packed on a GPU with S3TC (read from the engine
    // configuration and the render layer's client state).
    void AppendDefines(std::string& defines) const;
    // The same with the two facts given.
    void AppendDefines(std::string& defines, bool supportsS3tc, bool dxt5nmNormals) const;

private:
    std::uint32_t mask_ = 0;
};

// What the surface drawing has learnt about the program of a feature mask.
enum class FeatureSlotState : std::uint8_t {
    NotBuilt, // nothing asked yet
    Built,    // the slot's program is the one to use
    Failed,   // the program could not be obtained; do not ask again
};

struct FeatureSlot {
    FeatureSlotState state = FeatureSlotState::NotBuilt;
    ShaderProgram* program = nullptr; // set only when Built; owned by the manager
};

// Surface programs by feature mask, one slot per mask, found without hashing.
// A slot points at a record of the program manager, which outlives it; the
// manager clears every slot of a record it removes.
class ShaderFeatureCache {
public:
    // Masks above the 14 bits use their low 14 bits.
    const FeatureSlot& Get(std::uint32_t mask) const { return slots_[mask & (ShaderFeatureSet::kMaskCount - 1)]; }
    void SetBuilt(std::uint32_t mask, ShaderProgram* program);
    void SetFailed(std::uint32_t mask);
    // Puts every slot holding the program back to NotBuilt.
    void Forget(const ShaderProgram* program);
    void Clear();

private:
    std::array<FeatureSlot, ShaderFeatureSet::kMaskCount> slots_{};
};
