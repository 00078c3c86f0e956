/*
 * Holds two replaceable callables, one that makes the game's scene and one that starts a process,
 * and calls whichever is installed. Without a factory the scene is null; without a starter the
 * call goes to os::startProcess.
 */
#include "classes/update/update_launch.h"

#include "engine/core/log.h"
#include "os/process.h"

#include <utility>

namespace {

// Built on first use, so a factory can be installed even during static initialisation.
GameSceneFactory& gameSceneFactory() {
    static GameSceneFactory factory;
    return factory;
}

RestartStarter& restartStarter() {
    static RestartStarter starter;
    return starter;
}

} // namespace

void SetGameSceneFactory(GameSceneFactory factory) {
    gameSceneFactory() = std::move(factory);
}

engine::Scene* MakeGameScene() {
    if (const GameSceneFactory& factory = gameSceneFactory()) {
        return factory();
    }
    engine::log("Update scene: no game scene in this build");
    return nullptr;
}

void SetRestartStarterForTesting(RestartStarter starter) {
    restartStarter() = std::move(starter);
}

int StartProgramAgain(const std::string& program, const std::vector<std::string>& arguments) {
    if (const RestartStarter& starter = restartStarter()) {
        return starter(program, arguments);
    }
    return os::startProcess(program, arguments);
}
