#pragma once

#include <functional>
#include <string>
#include <unordered_map>

// What the file helpers use of the world: the first loaded world's map from
// a file name to the name of the world's own file. The world manager
// installs the source when it loads worlds; without one there are no
// overrides.

using WorldFileOverrides = std::unordered_map<std::string, std::string>;
// Returns the current map, or null when no world is loaded. Called from any
// thread that resolves files.
using WorldFileOverrideSource = std::function<const WorldFileOverrides*()>;

void SetWorldFileOverrideSource(WorldFileOverrideSource source);

// True, with the replacement, when the name has an override.
bool FindWorldFileOverride(const std::string& name, std::string& replacement);
