#include "engine/platform/glview.h"

#include <cmath>
#include <limits>

namespace engine {

GLView::GLView() = default;

GLView::~GLView() = default;

void GLView::setFrameSize(float width, float height) {
    frameSize_ = Size(width, height);
    constexpr float kUnset = std::numeric_limits<float>::epsilon();
    if (std::abs(designResolutionSize_.width) < kUnset && std::abs(designResolutionSize_.height) < kUnset) {
        designResolutionSize_ = frameSize_;
    }
}

// The cameras do not keep a default viewport yet, so there is nothing to set.
void GLView::setViewPortInPoints(float /*x*/, float /*y*/, float /*width*/, float /*height*/) {}

void GLView::setViewName(const std::string& name) {
    viewName_ = name;
}

} // namespace engine
