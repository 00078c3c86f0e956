#pragma once

// The camera clip file (".kq-camera.xml"): an XML document whose root
// "CameraKQ" names the world it was made in and whose "Points" hold one
// "Point" per path point, its vectors as "X", "Y", "Z" attributes. Reals
// are written with six significant digits.

#include "classes/client/interface/camera_clip.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class Client;

inline constexpr const char* kClipFileExtension = ".kq-camera.xml";

// The largest clip file read: a clip of thousands of points is a few
// megabytes; a larger file is not read.
inline constexpr std::size_t kClipFileMaxBytes = 16 * 1024 * 1024;

enum class ClipFileResult {
    Loaded,
    Empty,      // no bytes
    Unparsable, // not XML
    NotAClip,   // no "CameraKQ" root or no "Points" under it
};

// What a read found besides the points.
struct ClipFileInfo {
    std::optional<std::int32_t> worldId;
    std::optional<std::string> worldName;
    std::size_t loaded = 0;
    std::size_t dropped = 0; // points without one of their four vectors
};

// The bytes of a clip file (a full path), at most kClipFileMaxBytes; empty
// when the file is missing, larger or unreadable.
std::string ReadClipFileBytes(const std::string& path);
// Reads a clip file's bytes. Only a loaded file replaces `points`; a
// rejected one leaves them as they were.
ClipFileResult ParseClipFile(std::string_view bytes, std::vector<CameraClipPoint>& points, ClipFileInfo& info);
// The document text of a path made in a world.
std::string FormatClipFile(const std::vector<CameraClipPoint>& points, const std::string& worldName,
                           std::int32_t worldId);
// The name a path is saved under: ".kq-camera.xml" appended unless the name
// holds it already.
std::string ClipFileName(const std::string& name);
// Writes the document to a temporary name beside `path` and renames it into
// place, so that a failed write leaves the old file whole.
bool WriteClipFile(const std::string& path, const std::string& document);

// The platform's file chooser for clip files, in the writable folder: a
// chosen file is read into the clip's path (open) or written from it (save).
// An answer that comes after the clip went is dropped.
void OpenClipFileDialog(CameraClip& clip, Client& client, bool save);
