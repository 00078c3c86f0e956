/*
 * Decodes MP3 files to PCM through an mpg123 handle. The constructor has the library set up; open
 * then creates the handle, reads and pins the format, scans for the length and only at the end
 * marks the decoder opened. read, seek and tell give up early without that mark. A failed open
 * deletes the handle itself, because close acts only on an opened decoder.
 */
#include "engine/audio/audio_decoder_mp3.h"

#include "engine/audio/audio_log.h"
#include "engine/platform/file_utils.h"

#include <cstdio>
#include <mpg123.h>
#include <mutex>

namespace engine::experimental {

namespace {

constexpr uint32_t kBytesPerSample = 2;

struct LibrarySetUp {
    std::mutex mutex;
    bool done = false;
};

// A function-local static is built on first use, and the language makes that thread-safe, so the
// mutex exists before any caller locks it.
LibrarySetUp& librarySetUp() {
    static LibrarySetUp setUp;
    return setUp;
}

// Only signed 16-bit output, at every rate and channel layout mpg123 knows.
void allowSigned16Only(mpg123_handle* handle) {
    mpg123_format_none(handle);
    const long* rates = nullptr;
    std::size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (std::size_t i = 0; i < rateCount; ++i) {
        mpg123_format(handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    }
}

} // namespace

bool AudioDecoderMp3::setUpLibrary() {
    LibrarySetUp& setUp = librarySetUp();
    std::lock_guard<std::mutex> lock(setUp.mutex);
    if (setUp.done) {
        return true;
    }
    int result = mpg123_init();
    if (result != MPG123_OK) {
        audioLog("E/AudioDecoderMp3 (51): Basic setup goes wrong: %s", mpg123_plain_strerror(result));
        return false;
    }
    // Set only after success, so a failed set-up is tried again when the next decoder is
    // constructed.
    setUp.done = true;
    return true;
}

void AudioDecoderMp3::forgetLibrarySetUp() {
    LibrarySetUp& setUp = librarySetUp();
    std::lock_guard<std::mutex> lock(setUp.mutex);
    // Only the flag changes. No mpg123 call is made, so handles that are still open are not
    // touched.
    setUp.done = false;
}

AudioDecoderMp3::AudioDecoderMp3() {
    setUpLibrary();
}

AudioDecoderMp3::~AudioDecoderMp3() {
    close();
}

bool AudioDecoderMp3::open(const std::string& path) {
    std::string fullPath = FileUtils::getInstance()->fullPathForFilename(path);
    if (!openHandle(FileUtils::getInstance()->toFopenPath(fullPath))) {
        return false;
    }
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    if (mpg123_getformat(handle_, &rate, &channels, &encoding) != MPG123_OK) {
        audioLog("E/AudioDecoderMp3 (98): Trouble with mpg123: %s\n", mpg123_strerror(handle_));
        deleteHandle();
        return false;
    }
    // Zero channels would also make bytesPerFrame_ zero, and read divides by it.
    if (encoding != MPG123_ENC_SIGNED_16 || channels <= 0 || rate <= 0) {
        audioLog("E/AudioDecoderMp3 (115): Bad encoding: 0x%x!\n", static_cast<unsigned>(encoding));
        deleteHandle();
        return false;
    }
    channelCount_ = static_cast<uint32_t>(channels);
    sampleRate_ = static_cast<uint32_t>(rate);
    bytesPerFrame_ = channelCount_ * kBytesPerSample;
    // From here on only the format just found is allowed, so mpg123 cannot change rate or channel
    // count in mid-file and bytesPerFrame_ stays right. A stereo frame takes 2 * 2 = 4 bytes.
    mpg123_format_none(handle_);
    mpg123_format(handle_, rate, channels, encoding);

    // Without a full scan mpg123 may only estimate the length; the scan makes it exact at the cost
    // of going through the whole file.
    mpg123_scan(handle_);
    off_t length = mpg123_length(handle_);
    if (length < 0 || length > static_cast<off_t>(UINT32_MAX)) {
        audioLog("E/AudioDecoderMp3 (98): Trouble with mpg123: %s\n", mpg123_strerror(handle_));
        deleteHandle();
        return false;
    }
    totalFrames_ = static_cast<uint32_t>(length);
    isOpened_ = true;
    return true;
}

bool AudioDecoderMp3::openHandle(const std::string& fopenPath) {
    int error = MPG123_OK;
    handle_ = mpg123_new(nullptr, &error);
    if (handle_ == nullptr) {
        audioLog("E/AudioDecoderMp3 (91): Basic setup goes wrong: %s", mpg123_plain_strerror(error));
        return false;
    }
    allowSigned16Only(handle_);
    if (mpg123_open(handle_, fopenPath.c_str()) != MPG123_OK) {
        audioLog("E/AudioDecoderMp3 (98): Trouble with mpg123: %s\n", mpg123_strerror(handle_));
        deleteHandle();
        return false;
    }
    return true;
}

void AudioDecoderMp3::deleteHandle() {
    mpg123_close(handle_);
    mpg123_delete(handle_);
    handle_ = nullptr;
}

void AudioDecoderMp3::close() {
    if (isOpened_) {
        deleteHandle();
        isOpened_ = false;
    }
}

uint32_t AudioDecoderMp3::read(uint32_t frameCount, char* destination) {
    if (!isOpened_) {
        return 0;
    }
    std::size_t done = 0;
    int result = mpg123_read(handle_, destination, std::size_t{frameCount} * bytesPerFrame_, &done);
    // Only MPG123_ERR discards the bytes. The end of the file is reported as MPG123_DONE, which
    // can come with a last, short piece: 1000 bytes of stereo still count as 250 frames.
    if (result == MPG123_ERR) {
        audioLog("E/AudioDecoderMp3 (161): Trouble with mpg123: %s\n", mpg123_strerror(handle_));
        return 0;
    }
    return static_cast<uint32_t>(done / bytesPerFrame_);
}

bool AudioDecoderMp3::seek(uint32_t frame) {
    if (!isOpened_) {
        return false;
    }
    off_t reached = mpg123_seek(handle_, static_cast<off_t>(frame), SEEK_SET);
    // The sign test matters where off_t has 32 bits: frame 4294967295 would turn into -1 there and
    // equal the error code.
    return reached >= 0 && reached == static_cast<off_t>(frame);
}

int64_t AudioDecoderMp3::tell() const {
    if (!isOpened_) {
        // MPG123_ERR is -1, so a closed decoder also answers with a negative code.
        return MPG123_ERR;
    }
    return mpg123_tell(handle_);
}

} // namespace engine::experimental
