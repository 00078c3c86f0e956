#pragma once

#include <functional>
#include <string>
#include <vector>

namespace engine {
class Scene;
}

// What the update scene's end takes from outside: the game's scene it hands
// over to, and the start of the program again after a first setup. Each is
// replaceable for tests. Main thread only.

// Makes the game's scene, not yet initialised (null when it cannot be made).
// The game installs it at start; without one the scene stays.
using GameSceneFactory = std::function<engine::Scene*()>;
void SetGameSceneFactory(GameSceneFactory factory);
engine::Scene* MakeGameScene();

// The switch the program is started with again after a first setup.
constexpr const char* kAfterSetupSwitch = "-afterSetup";

// Starts the program: path and argument vector (program first); returns a
// process id, or a value of 0 or less when it could not start. By default
// os::startProcess.
using RestartStarter = std::function<int(const std::string& program, const std::vector<std::string>& arguments)>;
void SetRestartStarterForTesting(RestartStarter starter);
int StartProgramAgain(const std::string& program, const std::vector<std::string>& arguments);
