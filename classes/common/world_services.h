#pragma once

#include <memory>
#include <string>
#include <unordered_map>

// What the file helpers use of the world: the loaded world's map from a file
// name to the name of the world's own file. The world publishes it when its
// load completes and withdraws it before it goes. A reader on any thread
// keeps the snapshot it got alive for as long as it looks into it, so an
// unload never frees a map under a thread that resolves a name.

using WorldFileOverrides = std::unordered_map<std::string, std::string>;

// Replaces the published map; null withdraws it. The map must not change
// once published.
void PublishWorldFileOverrides(std::shared_ptr<const WorldFileOverrides> overrides);
// The published map, null when none is.
std::shared_ptr<const WorldFileOverrides> GetWorldFileOverrides();

// True, with the replacement, when the name has an override.
bool FindWorldFileOverride(const std::string& name, std::string& replacement);
