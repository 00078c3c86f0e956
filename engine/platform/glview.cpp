#include "engine/platform/glview.h"

#include "engine/scene/camera.h"

#include <cmath>
#include <limits>

namespace engine {

GLView::GLView() = default;

GLView::~GLView() = default;

void GLView::setFrameSize(float width, float height) {
    frameSize_ = Vec2(width, height);
    constexpr float kUnset = std::numeric_limits<float>::epsilon();
    if (std::abs(designResolutionSize_.x) < kUnset && std::abs(designResolutionSize_.y) < kUnset) {
        designResolutionSize_ = frameSize_;
    }
}

void GLView::setViewPortInPoints(float x, float y, float width, float height) {
    Camera::defaultViewport[0] = x * scaleX_ + viewPortRect_[0];
    Camera::defaultViewport[1] = y * scaleY_ + viewPortRect_[1];
    Camera::defaultViewport[2] = width * scaleX_;
    Camera::defaultViewport[3] = height * scaleY_;
}

void GLView::setViewName(const std::string& name) { viewName_ = name; }

} // namespace engine
