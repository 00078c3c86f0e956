#pragma once

#include "classes/vantor/renderer/model_cache.h"

#include <cstdint>

// GL buffer objects of model surfaces: the main thread's half of a model
// load, and their release.

// Bytes a read model waits with for its upload: frame-0 positions, normals,
// tangents and texture coordinates (each when present), indices and strip.
std::uint64_t ModelUploadBytes(const ModelRecord& model);

// One static buffer per array the surface has: positions (frame 0 only),
// normals, tangents, texture coordinates, indices and the strip. The CPU
// copies of normals and tangents go afterwards unless `keepNormals` (the
// normals debug view draws from them). Both buffer targets end unbound.
void r_UploadSurface(ModelSurface& surface, bool keepNormals);

// Deletes the surface's six buffers (0 names are skipped) and zeroes them.
void r_DeleteSurfaceBuffers(ModelSurface& surface);
