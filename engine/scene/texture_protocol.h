#pragma once

#include "engine/renderer/render_types.h"

namespace engine {

class Texture2D;

// A node that blends its pixels with a blend function of its own.
class BlendProtocol {
public:
    virtual ~BlendProtocol();

    virtual void setBlendFunc(const BlendFunc& blendFunc) = 0;
    virtual const BlendFunc& getBlendFunc() const = 0;
};

// A node that draws one texture.
class TextureProtocol : public BlendProtocol {
public:
    ~TextureProtocol() override;

    virtual Texture2D* getTexture() const = 0;
    virtual void setTexture(Texture2D* texture) = 0;
};

} // namespace engine
