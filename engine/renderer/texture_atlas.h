#pragma once

#include "engine/core/ref.h"
#include "engine/renderer/render_types.h"

#include <cstdint>
#include <string>

namespace engine {

class Texture2D;

// An array of textured quads that share one texture, with the matching index
// array and GL buffers; draws its first N quads with one glDrawElements call.
// Sprite batches and atlas nodes keep their quads here and update single
// entries; the caller makes the program current and sets the blend function
// before a draw. Main thread only.
class TextureAtlas : public Ref {
public:
    // Six 16-bit indices a quad reach every vertex only while the quads have
    // at most 65,536 vertices between them: larger capacities are refused.
    static constexpr std::int32_t kMaxQuads = 16384;
    static constexpr std::int32_t kIndicesPerQuad = 6;

    TextureAtlas() = default;
    ~TextureAtlas() override;

    // Takes the texture (retained; may be null) and room for `capacity`
    // quads, all zero; a capacity of 0 is valid and draws nothing. False when
    // the capacity is negative or above kMaxQuads, or memory runs out.
    bool initWithTexture(Texture2D* texture, std::int32_t capacity);

    // Stores the quad at `index` (below the capacity); the quad count rises
    // to index + 1 when it is lower. An index out of range is refused.
    void updateQuad(const TexturedQuad& quad, std::int32_t index);
    // Moves the quads from `index` on up by one and stores the quad there.
    // Needs room for one more quad (grow with setCapacity first) and an index
    // of at most the quad count; otherwise it is refused.
    void insertQuad(const TexturedQuad& quad, std::int32_t index);
    // Changes the room, keeping the quads that still fit. False when the
    // capacity is refused (negative or above kMaxQuads; the atlas is then
    // unchanged) or memory runs out (the atlas is then empty with capacity 0).
    bool setCapacity(std::int32_t capacity);
    // Draws quads 0 to count - 1 (at most the capacity) with the atlas's
    // texture on unit 0 and its alpha texture, when it has one, on unit 1.
    void drawQuads(std::int32_t count);

    virtual std::string description() const;

    std::int32_t getTotalQuads() const { return totalQuads_; }
    // Forgets every quad and keeps the room (a label refills its atlases
    // on every layout).
    void removeAllQuads() { totalQuads_ = 0; }
    std::int32_t getCapacity() const { return capacity_; }
    Texture2D* getTexture() const { return texture_; }
    // Retains the new texture and releases the old one.
    void setTexture(Texture2D* texture);
    TexturedQuad* getQuads() const { return quads_; }
    // Whether the quads changed since they were last uploaded; callers that
    // write into getQuads() directly set it.
    bool isDirty() const { return dirty_; }
    void setDirty(bool dirty) { dirty_ = dirty; }
    // Keeps the first `count` quads (callers that remove quads by moving
    // them within getQuads()); a count outside 0 to the current one is ignored.
    void setTotalQuads(std::int32_t count) {
        if (count >= 0 && count <= totalQuads_) {
            totalQuads_ = count;
            dirty_ = true;
        }
    }

private:
    void fillIndices();
    void setupVertexArray();
    void specifyBuffers();
    void uploadQuadsIfDirty();
    void bindTextures() const;
    void drawElements(std::int32_t count) const;
    void releaseStorage();
    void releaseGlObjects();

    std::uint16_t* indices_ = nullptr;
    std::uint32_t vertexArray_ = 0;
    std::uint32_t vertexBuffer_ = 0;
    std::uint32_t indexBuffer_ = 0;
    bool dirty_ = false;
    std::int32_t totalQuads_ = 0;
    std::int32_t capacity_ = 0;
    Texture2D* texture_ = nullptr;
    TexturedQuad* quads_ = nullptr;
};

} // namespace engine
