/*
 * Reads the nation table from XML, tells friend from foe and hands out emblem images that are made
 * on demand. Load fills the table in two passes, first the records, then the friend links between
 * them. Each record owns up to three cached images, built by one shared helper from its shader
 * name. They stay until ReleaseTextures or an assignment drops them, after which the next request
 * builds them again.
 */
#include "classes/entities/nation.h"

#include <algorithm>
#include <cstdio>
#include <tinyxml2.h>

// The image caches start out null: each record owns its images alone, and the copy makes its own
// when first asked.
Nation::Nation(const Nation& other)
    : id(other.id), name(other.name), friends(other.friends), fullName(other.fullName), shaderName(other.shaderName) {}

Nation& Nation::operator=(const Nation& other) {
    if (this != &other) {
        id = other.id;
        name = other.name;
        friends = other.friends;
        fullName = other.fullName;
        shaderName = other.shaderName;
        // The cached images were built from the old shader name. Without this the getters would go
        // on returning them, since a filled cache is answered before the name is looked at.
        ReleaseTextures();
    }
    return *this;
}

// The answer is one-sided: a nation listed here as a friend may itself list no one and answer foe.
std::int32_t Nation::GetRelation(std::int32_t nationIndex) const {
    if (nationIndex == id || std::find(friends.begin(), friends.end(), nationIndex) != friends.end()) {
        return kRelationFriend;
    }
    return kRelationFoe;
}

// The test is on shaderName and not on frames, because callers append a suffix and "_gov" alone
// would not be empty.
SpriteShader* Nation::MakeShader(std::unique_ptr<SpriteShader>& cache, const std::string& frames) {
    if (cache) {
        return cache.get();
    }
    if (shaderName.empty()) {
        return nullptr;
    }
    cache = std::make_unique<SpriteShader>();
    cache->Load(frames);
    return cache.get();
}

SpriteShader* Nation::GetShader() {
    return MakeShader(shader_, shaderName);
}

SpriteShader* Nation::GetGovShader() {
    return MakeShader(govShader_, shaderName + "_gov");
}

SpriteShader* Nation::GetLeaderShader() {
    return MakeShader(leaderShader_, shaderName + "_leader");
}

std::string Nation::GetBigShaderName() const {
    return shaderName.empty() ? std::string() : shaderName + "_big";
}

void Nation::ReleaseTextures() {
    shader_.reset();
    govShader_.reset();
    leaderShader_.reset();
}

namespace {

std::string AttributeText(const tinyxml2::XMLElement& element, const char* name) {
    const char* value = element.Attribute(name);
    return value != nullptr ? std::string(value) : std::string();
}

} // namespace

void NationList::Load(const tinyxml2::XMLElement& nationList) {
    nations_.clear();
    // Carried from element to element: the Ids "3", none, "x", "5" give 3, 3, 3, 5.
    std::int32_t id = 0;
    for (const tinyxml2::XMLElement* element = nationList.FirstChildElement("Nation"); element != nullptr;
         element = element->NextSiblingElement("Nation")) {
        // A nation without an id keeps the one before it.
        if (const char* text = element->Attribute("Id")) {
            int value = 0;
            if (std::sscanf(text, "%d", &value) == 1) {
                id = value;
            }
        }
        Nation nation;
        nation.id = id;
        nation.name = AttributeText(*element, "Name");
        nation.shaderName = AttributeText(*element, "Shader");
        nation.fullName = AttributeText(*element, "FullName");
        nations_.push_back(std::move(nation));
    }
    // Friends need the full table, since an entry may name a nation further down. The position
    // advances in the loop header, so it stays in step with nations_ even when an element has no
    // friend list.
    std::size_t position = 0;
    for (const tinyxml2::XMLElement* element = nationList.FirstChildElement("Nation"); element != nullptr;
         element = element->NextSiblingElement("Nation"), ++position) {
        const tinyxml2::XMLElement* friendList = element->FirstChildElement("FriendList");
        if (friendList == nullptr) {
            continue;
        }
        for (const tinyxml2::XMLElement* entry = friendList->FirstChildElement("Friend"); entry != nullptr;
             entry = entry->NextSiblingElement("Friend")) {
            const std::string friendName = AttributeText(*entry, "Name");
            const auto found = std::find_if(nations_.begin(), nations_.end(),
                                            [&](const Nation& nation) { return nation.name == friendName; });
            if (found != nations_.end()) {
                nations_[position].friends.push_back(static_cast<std::int32_t>(found - nations_.begin()));
            }
        }
    }
}

Nation* NationList::GetNation(std::int32_t index) {
    if (index < 0 || static_cast<std::size_t>(index) >= nations_.size()) {
        return nullptr;
    }
    return &nations_[static_cast<std::size_t>(index)];
}

const Nation* NationList::GetNation(std::int32_t index) const {
    return const_cast<NationList*>(this)->GetNation(index);
}

void NationList::ReleaseNationTextures() {
    for (Nation& nation : nations_) {
        nation.ReleaseTextures();
    }
}
