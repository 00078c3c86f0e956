#pragma once

#include "engine/renderer/render_types.h"

#include <string>

// A colour as "r,g,b,a": an expectation that reads as the numbers it checks.
inline std::string rgba(const engine::Color4B& colour) {
    return std::to_string(colour.r) + "," + std::to_string(colour.g) + "," + std::to_string(colour.b) + "," +
           std::to_string(colour.a);
}
