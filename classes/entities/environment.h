#pragma once

#include <cstdint>

class NetBitStream;

// A world-wide condition that the server sets: the night values or the sky
// box. The world manager keeps one of each and lets them act once per world
// step, after a world has loaded, and once per rendered frame.
class Environment {
public:
    enum Type : std::int32_t { kBase = 0, kNight = 1, kSkyBox = 2 };

    Environment() = default;
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;
    virtual ~Environment() = default;

    virtual std::int32_t GetType() const { return kBase; }
    virtual void OnFrame() {}
    virtual void OnStep() {}
    virtual void OnWorldLoaded() {}
    // Reads the environment's own state from a server record; the stream's
    // failed flag tells whether the record was whole.
    virtual bool ReadBits(NetBitStream& stream);
};

// The night values: three floats the server sends as the bits of 32-bit
// integers.
class NightEnvironment : public Environment {
public:
    static constexpr float kDefaultHour = 12.0f;
    static constexpr float kDefaultNight = 0.95f;

    std::int32_t GetType() const override { return kNight; }
    // All three values or none.
    bool ReadBits(NetBitStream& stream) override;

    float hour = kDefaultHour;
    std::int32_t value = 0;
    float night1 = kDefaultNight;
    float night2 = kDefaultNight;
    float night3 = kDefaultNight;
};

// The sky box the server chose. A record waits until the next world step or
// the end of the next world load, and only the last one received applies.
class SkyBoxEnvironment : public Environment {
public:
    std::int32_t GetType() const override { return kSkyBox; }
    void OnStep() override { Apply(); }
    void OnWorldLoaded() override { Apply(); }
    // A bit into `enabled`, an int32 into `skyBox`; then it is pending.
    bool ReadBits(NetBitStream& stream) override;

    std::uint8_t enabled = 1;
    std::int32_t skyBox = 0;
    std::uint8_t pending = 0;

private:
    void Apply();
};
