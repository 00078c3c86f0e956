/*
 * Supplies what the concrete decoders share: getters for the fields that their open() fills in,
 * and a loop over their read().
 */
#include "engine/audio/audio_decoder.h"

#include <cstring>

namespace engine::experimental {

bool AudioDecoder::isOpened() const {
    return isOpened_;
}

uint32_t AudioDecoder::readFixedFrames(uint32_t frameCount, char* destination) {
    uint32_t done = 0;
    while (done < frameCount) {
        // A read may return less than asked before the file ends, so only 0 stops the loop. With
        // 4-byte frames and 100 done, the next read writes at byte 400.
        uint32_t got = read(frameCount - done, destination + std::size_t{done} * bytesPerFrame_);
        if (got == 0) {
            break;
        }
        done += got;
    }
    if (done < frameCount) {
        std::memset(destination + std::size_t{done} * bytesPerFrame_, 0,
                    std::size_t{frameCount - done} * bytesPerFrame_);
    }
    return done;
}

uint32_t AudioDecoder::getTotalFrames() const {
    return totalFrames_;
}
uint32_t AudioDecoder::getBytesPerFrame() const {
    return bytesPerFrame_;
}
uint32_t AudioDecoder::getSampleRate() const {
    return sampleRate_;
}
uint32_t AudioDecoder::getChannelCount() const {
    return channelCount_;
}

} // namespace engine::experimental
