#include "classes/client/client.h"

#include "classes/common/runtime_assert.h"
#include "classes/common/sound_system.h"
#include "classes/common/sprite_sheet_manager.h"
#include "engine/audio/audio_engine.h"
#include "engine/core/log.h"
#include "engine/platform/user_default.h"

#include <new>

namespace {

constexpr const char* kDisableSoundKey = "DisableSound";

Client* clientInstance = nullptr;

ClientFactory& clientFactory() {
    static ClientFactory factory;
    return factory;
}

bool soundDisabled() {
    engine::UserDefault* settings = engine::UserDefault::getInstance();
    return settings != nullptr && settings->getBool(kDisableSoundKey, false);
}

} // namespace

Client::Client() : dialogSystem(std::make_unique<DialogSystem>()) {}

Client::~Client() = default;

bool Client::Init() {
    if (!SpriteSheetManager::getInstance()->LoadList(SpriteSheetManager::kListFileName)) {
        engine::log("No sprite-sheet list \"%s\": sprites come from single textures",
                    SpriteSheetManager::kListFileName);
    }
    return true;
}

void Client::InitAsync() {
    if (!Init()) {
        RuntimeAssert(kFatalInitClient, __FILE__, __LINE__, "Client::InitAsync");
    }
    startState.store(kInitialized);
}

void Client::AfterInitAsync() {
    SoundSystem* sound = SoundSystem::getInstance();
    sound->audioAvailable = !soundDisabled() && engine::experimental::AudioEngine::lazyInit();
    startState.store(kStarted);
}

void Client::Update(float /*deltaSeconds*/) {}

void Client::Draw() {}

Client* GetClient() {
    return clientInstance;
}

void SetClientFactory(ClientFactory factory) {
    clientFactory() = std::move(factory);
}

Client* CreateClient() {
    const ClientFactory& factory = clientFactory();
    clientInstance = factory ? factory() : new (std::nothrow) Client();
    return clientInstance;
}

void ShutdownClient() {
    delete clientInstance;
    clientInstance = nullptr;
}
