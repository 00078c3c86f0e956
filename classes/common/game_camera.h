#pragma once

#include "engine/core/vec.h"

#include <functional>

// The player camera as the interface, the camera clips and the world read
// it: fifteen floats, in this order.
struct GameCamera {
    static constexpr float kDefaultFirstValue = 79.2f;
    static constexpr float kDefaultFieldOfView = 60.0f; // degrees, vertical

    float firstValue = kDefaultFirstValue;
    float fieldOfView = kDefaultFieldOfView;
    engine::Vec3 eye;
    engine::Vec3 right{0.0f, -1.0f, 0.0f};
    engine::Vec3 forward{1.0f, 0.0f, 0.0f};
    engine::Vec3 up{0.0f, 0.0f, 1.0f};
    // Vertical speed of the eye, kept by the height smoothing.
    float verticalSpeed = 0.0f;

    // Points the camera from its eye at `target`: forward toward it, right
    // level, up the cross of the two.
    void LookAt(const engine::Vec3& target);
    // Makes the three axes perpendicular unit vectors again.
    void Orthonormalize();
    // The point where the ray from the eye through the window pixel (x, y)
    // of a w x h window meets the horizontal plane at height z; `aspect` is
    // the render view's width / height. The ray's direction goes to
    // `direction` when asked for. False when the ray runs parallel to the
    // plane (the point is then the eye).
    bool ScreenToPlane(int w, int h, float x, float y, float z, float aspect, engine::Vec3& point,
                       engine::Vec3* direction = nullptr) const;
};

// Normalises `v` when its length is at least engine::kMathTolerance.
void NormalizeIfLong(engine::Vec3& v);

// The process-wide camera distance: how far the eye stands behind its
// target. The client tells the bounds (the world manager's) and where the
// chosen distance is kept (the option "CameraZ").
struct CameraDistanceServices {
    std::function<float()> minimum;
    std::function<float()> maximum;
    std::function<void(float distance)> store;
};
// Installs them; empty functions put the defaults back (300 and 3000,
// stored nowhere).
void SetCameraDistanceServices(CameraDistanceServices services);
const CameraDistanceServices& GetCameraDistanceServices();

constexpr float kDefaultCameraDistanceMin = 300.0f;
constexpr float kDefaultCameraDistanceMax = 3000.0f;
constexpr float kDefaultCameraDistance = 1000.0f;

float GetCameraDistance();
float GetCameraDistanceMin();
float GetCameraDistanceMax();
// Takes `d` (and stores it) only below the maximum; true when taken.
bool SetCameraDistance(float d);
// Takes `d` (and stores it) only strictly between the minimum and the
// maximum; true when taken.
bool SetCameraDistanceInRange(float d);
// Sets the distance without bounds or store (start-up, tests).
void ResetCameraDistance(float d = kDefaultCameraDistance);
