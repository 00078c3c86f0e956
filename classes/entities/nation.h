#pragma once

#include "classes/common/sprite_shader.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tinyxml2 {
class XMLElement;
}

// One nation of "worlds/Nations.xml": who it counts as friends and the
// frames of its emblems. The emblem images are made on first use and belong
// to the record; a copy starts without them.
class Nation {
public:
    // What GetRelation answers.
    static constexpr std::int32_t kRelationFoe = 1;
    static constexpr std::int32_t kRelationFriend = 2;

    Nation() = default;
    Nation(const Nation& other);
    Nation& operator=(const Nation& other);
    Nation(Nation&&) = default;
    Nation& operator=(Nation&&) = default;

    // Friend for the nation's own id and for every friend position, else
    // foe.
    std::int32_t GetRelation(std::int32_t nationIndex) const;
    // The base, government and leader images; null when the nation names no
    // frames. The image may hold no frame when the frames do not exist.
    SpriteShader* GetShader();
    SpriteShader* GetGovShader();
    SpriteShader* GetLeaderShader();
    // The frame name of the big emblem; "" without a shader name.
    std::string GetBigShaderName() const;
    // Forgets the cached images; the next request makes them again.
    void ReleaseTextures();
    // Whether any of the three images is made and kept.
    bool HoldsImages() const { return shader_ || govShader_ || leaderShader_; }

    std::int32_t id = 0;
    std::string name;
    // Positions in the nation table of the friend nations.
    std::vector<std::int32_t> friends;
    std::string fullName;
    // Frame names of the base image, separated by ";".
    std::string shaderName;

private:
    SpriteShader* MakeShader(std::unique_ptr<SpriteShader>& cache, const std::string& frames);

    std::unique_ptr<SpriteShader> shader_;
    std::unique_ptr<SpriteShader> govShader_;
    std::unique_ptr<SpriteShader> leaderShader_;
};

// The world manager's nation table, addressed by position.
class NationList {
public:
    // Replaces the table by the "Nation" children of a "NationList" element,
    // in document order; friends are resolved by name in a second pass, to
    // the first nation of that name, and unknown names are skipped.
    void Load(const tinyxml2::XMLElement& nationList);
    // The nation at a position; null for a negative one or one past the end.
    Nation* GetNation(std::int32_t index);
    const Nation* GetNation(std::int32_t index) const;
    std::size_t Size() const { return nations_.size(); }
    // Drops every nation's cached images (the resource reload).
    void ReleaseNationTextures();
    void Clear() { nations_.clear(); }

private:
    std::vector<Nation> nations_;
};
