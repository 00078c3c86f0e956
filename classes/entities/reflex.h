#pragma once

#include "engine/core/vec.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

class Person;

enum ReflexKind : std::int32_t {
    kReflexNone = 0,
    kReflexStand = 1,
    kReflexIdle = 2,
    kReflexMove = 3,
    kReflexShoot = 5,
    kReflexDying = 6,
    kReflexWalkPause = 7,
};

// What a person is doing this very step: nine 32-bit words, word 0 the kind,
// the others by kind:
//   move:       1-3 target, 4 acceleration per step, 5 current speed
//   shoot:      1 weapon prototype id, 2-4 target, 5-7 muzzle offset in the
//               shooter's frame, 8 byte 0 first weapon side, byte 1 no robot
//               search
//   walk pause: 6 the step at which the pause ends (0: no end)
struct Reflex {
    static constexpr std::size_t kWordCount = 9;
    enum Word : std::size_t {
        kKind = 0,
        kTargetX = 1,
        kTargetY = 2,
        kTargetZ = 3,
        kAccel = 4,
        kSpeed = 5,
        kWeapon = 1,
        kShotTargetX = 2,
        kMuzzleX = 5,
        kShotFlags = 8,
        kPauseEnd = 6,
    };
    static constexpr std::uint32_t kFirstSide = 0x1;
    static constexpr std::uint32_t kNoRobotSearch = 0x100;

    std::array<std::uint32_t, kWordCount> words{};

    std::int32_t Kind() const { return Int(kKind); }
    std::int32_t Int(std::size_t word) const { return static_cast<std::int32_t>(words[word]); }
    void SetInt(std::size_t word, std::int32_t value) { words[word] = static_cast<std::uint32_t>(value); }
    float Float(std::size_t word) const { return std::bit_cast<float>(words[word]); }
    void SetFloat(std::size_t word, float value) { words[word] = std::bit_cast<std::uint32_t>(value); }
    engine::Vec3 Vec(std::size_t first) const { return {Float(first), Float(first + 1), Float(first + 2)}; }
    void SetVec(std::size_t first, const engine::Vec3& v) {
        SetFloat(first, v.x);
        SetFloat(first + 1, v.y);
        SetFloat(first + 2, v.z);
    }
    bool operator==(const Reflex&) const = default;

    // A reflex of the kind with every other word 0.
    static Reflex OfKind(std::int32_t kind);
    static Reflex Move(const engine::Vec3& target, float accel, float speed);
    static Reflex Shoot(std::int32_t weapon, const engine::Vec3& target, const engine::Vec3& muzzle, bool firstSide,
                        bool noRobotSearch);

    // One world step of the person's reflex.
    static void Work(Person& person);
};

// Where a ray from `origin` leaves (or, from outside, enters) the
// axis-aligned box between corners a and b. Zero direction components are
// replaced by a tiny step first, in the caller's vector too.
engine::Vec3 RayBoxExit(const engine::Vec3& origin, engine::Vec3& direction, const engine::Vec3& a,
                        const engine::Vec3& b);
// The planar direction from one point to another, normalised unless it is
// next to nothing.
engine::Vec3 DirectionXY(const engine::Vec3& from, const engine::Vec3& to);
