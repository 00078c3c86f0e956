#pragma once

#include <cstdint>
#include <string>

namespace engine::experimental {

// Reads a sound file as interleaved little-endian PCM. Positions and counts
// are frames: one sample for each channel. One thread uses a decoder at a time.
class AudioDecoder {
public:
    AudioDecoder() = default;
    AudioDecoder(const AudioDecoder&) = delete;
    AudioDecoder& operator=(const AudioDecoder&) = delete;

    virtual bool open(const std::string& path) = 0;
    virtual bool isOpened() const;
    virtual void close() = 0;
    // Reads up to frameCount frames; fewer (down to 0) at the end or on an error.
    virtual uint32_t read(uint32_t frameCount, char* destination) = 0;
    // Reads until frameCount frames are in or the file ends, and zeroes the
    // rest of the destination. Returns the frames really read.
    virtual uint32_t readFixedFrames(uint32_t frameCount, char* destination);
    virtual bool seek(uint32_t frame) = 0;
    // The current frame, or a negative library code when that is unknown.
    virtual int64_t tell() const = 0;
    virtual uint32_t getTotalFrames() const;
    virtual uint32_t getBytesPerFrame() const;
    virtual uint32_t getSampleRate() const;
    virtual uint32_t getChannelCount() const;
    virtual ~AudioDecoder() = default;

protected:
    bool isOpened_ = false;
    uint32_t totalFrames_ = 0;
    uint32_t bytesPerFrame_ = 0;
    uint32_t sampleRate_ = 0;
    uint32_t channelCount_ = 0;
};

} // namespace engine::experimental
