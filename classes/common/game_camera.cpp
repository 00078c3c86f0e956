/*
 * Builds the camera's axes, turns window pixels into points on a horizontal plane, and keeps the
 * process-wide camera distance. The distance and its optional services live in one static state;
 * the setters ask the services for bounds and pass each accepted value to the store. Without
 * services the default bounds apply and nothing is stored.
 */
#include "classes/common/game_camera.h"

#include <cmath>
#include <utility>

namespace {

const engine::Vec3 kWorldUp{0.0f, 0.0f, 1.0f};

struct CameraDistanceState {
    CameraDistanceServices services;
    float distance = kDefaultCameraDistance;
};

CameraDistanceState& State() {
    static CameraDistanceState state;
    return state;
}

engine::Vec3 Scaled(const engine::Vec3& v, float s) {
    return {v.x * s, v.y * s, v.z * s};
}

engine::Vec3 Sum(const engine::Vec3& a, const engine::Vec3& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

} // namespace

void NormalizeIfLong(engine::Vec3& v) {
    const float length = v.length();
    if (length >= engine::kMathTolerance) {
        v = Scaled(v, 1.0f / length);
    }
}

// With the eye at the origin and the target at (10, 0, 0), right becomes (0, -1, 0) and up (0, 0,
// 1). The target must not be straight above or below the eye: right and up would be zero vectors.
void GameCamera::LookAt(const engine::Vec3& target) {
    forward = {target.x - eye.x, target.y - eye.y, target.z - eye.z};
    right = forward.cross(kWorldUp);
    up = right.cross(forward);
    NormalizeIfLong(forward);
    NormalizeIfLong(right);
    NormalizeIfLong(up);
}

// Forward keeps its direction; up and right are turned to fit it.
void GameCamera::Orthonormalize() {
    up = right.cross(forward);
    right = forward.cross(up);
    forward = up.cross(right);
    NormalizeIfLong(up);
    NormalizeIfLong(right);
    NormalizeIfLong(forward);
}

bool GameCamera::ScreenToPlane(int w, int h, float x, float y, float z, float aspect, engine::Vec3& point,
                               engine::Vec3* direction) const {
    constexpr float kDegreesToRadians = 0.017453292f;
    const float t = std::tan(fieldOfView * 0.5f * kDegreesToRadians);
    const int hx = w / 2;
    const int hy = h / 2;
    const float sx = hx != 0 ? (x - static_cast<float>(hx)) * t * aspect / static_cast<float>(hx) : 0.0f;
    const float sy = hy != 0 ? (static_cast<float>(hy) - y) * t / static_cast<float>(hy) : 0.0f;
    // The ray is not normalised: its forward part is 1. In an 800 x 600 window pixel (400, 300)
    // gives forward itself, and (400, 0) at 60 degrees adds about 0.577 of up.
    const engine::Vec3 ray = Sum(Sum(Scaled(right, sx), forward), Scaled(up, sy));
    if (direction != nullptr) {
        *direction = ray;
    }
    if (std::fabs(ray.z) < engine::kMathTolerance) {
        point = eye;
        return false;
    }
    point = Sum(eye, Scaled(ray, (z - eye.z) / ray.z));
    return true;
}

void SetCameraDistanceServices(CameraDistanceServices services) {
    State().services = std::move(services);
}

const CameraDistanceServices& GetCameraDistanceServices() {
    return State().services;
}

float GetCameraDistance() {
    return State().distance;
}

float GetCameraDistanceMin() {
    const auto& minimum = State().services.minimum;
    return minimum ? minimum() : kDefaultCameraDistanceMin;
}

float GetCameraDistanceMax() {
    const auto& maximum = State().services.maximum;
    return maximum ? maximum() : kDefaultCameraDistanceMax;
}

namespace {

void TakeCameraDistance(float d) {
    State().distance = d;
    if (State().services.store) {
        State().services.store(d);
    }
}

} // namespace

bool SetCameraDistance(float d) {
    // Written as a negated comparison so that NaN is refused too. There is no lower bound here.
    if (!(d < GetCameraDistanceMax())) {
        return false;
    }
    TakeCameraDistance(d);
    return true;
}

bool SetCameraDistanceInRange(float d) {
    if (!(d > GetCameraDistanceMin() && d < GetCameraDistanceMax())) {
        return false;
    }
    TakeCameraDistance(d);
    return true;
}

void ResetCameraDistance(float d) {
    State().distance = d;
}
