/*
 * Builds shader programs from a table of built-in sources and hands them out by name from one
 * shared map. A lookup tries the map first and falls back to building a built-in program, while
 * bulk loading fills only the names still absent from the map. Both paths compile, link, look up
 * the uniforms and then register the result. The light macros are kept in the cache, so programs
 * built late match those built early; a config event refreshes them and rebuilds the lit programs
 * already in the map.
 */
#include "engine/renderer/gl_program_cache.h"

#include "engine/core/event_bus.h"
#include "engine/core/event_listener_custom.h"
#include "engine/core/log.h"
#include "engine/frame/director.h"
#include "engine/platform/configuration.h"
#include "engine/renderer/builtin_shaders.h"
#include "engine/renderer/gl_program.h"
#include "engine/renderer/gl_state_cache.h"

#include <cstdio>

namespace engine {

namespace {

GLProgramCache* programCacheInstance = nullptr;

// The listener of "config_file_loaded" is served before node listeners.
constexpr std::int32_t kConfigListenerPriority = -1;

constexpr const char* kNormalMappingMacro = "\n#define USE_NORMAL_MAPPING 1 \n";
// Attribute name of the uniform-colour program's position, kept for callers
// that bind it by this name.
constexpr const char* kLegacyPositionAttrib = "aVertex";

// The lit programs, rebuilt together when the light limits change.
constexpr int kLightProgramTypes[] = {
    GLProgramCache::TYPE_3D_POSITION_NORMAL,
    GLProgramCache::TYPE_3D_POSITION_NORMAL_TEXTURE,
    GLProgramCache::TYPE_3D_SKIN_POSITION_NORMAL_TEXTURE,
    GLProgramCache::TYPE_3D_POSITION_BUMPED_NORMAL_TEXTURE,
    GLProgramCache::TYPE_3D_SKIN_POSITION_BUMPED_NORMAL_TEXTURE,
};

// The built-in type of a name, -1 for a name that is none.
int builtinTypeOf(const std::string& name) {
    // Filled once, on the first call. Every type below kBuiltinProgramCount needs a name in the
    // source table, because a null name cannot become a std::string key.
    static const std::unordered_map<std::string, int> types = [] {
        std::unordered_map<std::string, int> byName;
        for (int type = 0; type < GLProgramCache::kBuiltinProgramCount; ++type) {
            byName.emplace(GLProgramCache::getBuiltinProgramName(type), type);
        }
        return byName;
    }();
    auto found = types.find(name);
    return found == types.end() ? -1 : found->second;
}

// Until the director's first frame is on the screen, built-in programs wait
// until someone asks for them (see the class comment).
bool firstFrameStillToCome() {
    // Asks only for an existing director, so the check never creates one. Without a director the
    // answer is false and the cache builds everything at once.
    const Director* director = Director::getInstanceIfExists();
    return director != nullptr && !director->hasPresentedFrame();
}

} // namespace

GLProgramCache* GLProgramCache::getInstance() {
    if (programCacheInstance == nullptr) {
        programCacheInstance = new GLProgramCache();
        // Must come before any build, since buildBuiltinProgram reads lightMacros_ for the lit
        // programs.
        programCacheInstance->lightMacros_ = programCacheInstance->getShaderMacrosForLight();
        if (!firstFrameStillToCome()) {
            programCacheInstance->loadDefaultPrograms();
        }
        programCacheInstance->registerConfigListener();
    }
    return programCacheInstance;
}

GLProgramCache* GLProgramCache::getInstanceIfExists() {
    return programCacheInstance;
}

void GLProgramCache::destroyInstance() {
    if (programCacheInstance != nullptr) {
        programCacheInstance->release();
        programCacheInstance = nullptr;
    }
}

const char* GLProgramCache::getBuiltinProgramName(int type) {
    const builtin_shaders::ProgramSource* source = builtin_shaders::programSource(type);
    return source == nullptr ? nullptr : source->name;
}

GLProgramCache::~GLProgramCache() {
    if (configListener_ != nullptr) {
        // The listener's lambda holds this cache's raw pointer, so it has to leave the event bus
        // before the cache is gone. Teardown does not create a director just to unregister.
        Director* director = Director::getInstanceIfExists();
        if (director != nullptr && director->getEventBus() != nullptr) {
            director->getEventBus()->removeEventListener(configListener_);
        }
        configListener_->release();
    }
    for (auto& entry : programs_) {
        entry.second->release();
    }
    programs_.clear();
}

void GLProgramCache::registerConfigListener() {
    EventBus* dispatcher = Director::getInstance()->getEventBus();
    if (dispatcher == nullptr) {
        return;
    }
    configListener_ =
        EventListenerCustom::create(kConfigFileLoadedEvent, [this](EventCustom*) { reloadLightPrograms(); });
    if (configListener_ == nullptr) {
        return;
    }
    // The cache's own reference, given back in the destructor.
    configListener_->retain();
    dispatcher->addEventListenerWithPriority(configListener_, kConfigListenerPriority);
}

GLProgram* GLProgramCache::getProgram(const std::string& name) {
    auto found = programs_.find(name);
    if (found != programs_.end()) {
        return found->second;
    }
    const int type = builtinTypeOf(name);
    if (type < 0) {
        return nullptr;
    }
    GLProgram* program = buildBuiltinProgram(type);
    // Building made the program current. Forgetting that keeps the caller's
    // next useProgram reaching GL, as when every program was built up front.
    GLStateCache::forgetProgram();
    return program;
}

void GLProgramCache::addProgram(GLProgram* program, const std::string& name) {
    // One lookup serves both cases: a new name is inserted, while a taken name leaves the entry
    // untouched and reports inserted as false, so the old program can be released before it is
    // replaced.
    auto [entry, inserted] = programs_.try_emplace(name, program);
    if (!inserted && entry->second != program) {
        entry->second->release();
        entry->second = program;
    }
}

void GLProgramCache::loadDefaultPrograms() {
    for (int type = 0; type < kBuiltinProgramCount; ++type) {
        // Tests the map rather than builtinBuilt_, so a program that was added under a built-in
        // name is kept and not replaced.
        if (programs_.find(getBuiltinProgramName(type)) == programs_.end()) {
            buildBuiltinProgram(type);
        }
    }
}

void GLProgramCache::loadRemainingPrograms() {
    loadDefaultPrograms();
    GLStateCache::forgetProgram();
}

bool GLProgramCache::isBuiltinProgramBuilt(int type) const {
    // The range check comes first because bitset::test throws for a position outside the set, and
    // a type of -1 would turn into a huge one.
    return type >= 0 && type < kBuiltinProgramCount && builtinBuilt_.test(static_cast<std::size_t>(type));
}

GLProgram* GLProgramCache::buildBuiltinProgram(int type) {
    auto* program = new GLProgram();
    loadBuiltinProgram(program, type, lightMacros_);
    // The map takes over the reference from new. A program whose link failed is registered too, so
    // later requests return it instead of compiling again.
    addProgram(program, getBuiltinProgramName(type));
    builtinBuilt_.set(static_cast<std::size_t>(type));
    return program;
}

// Formats the macros afresh from the configuration, unlike buildBuiltinProgram, which uses the
// kept ones.
void GLProgramCache::loadDefaultProgram(GLProgram* program, int type) {
    loadBuiltinProgram(program, type, getShaderMacrosForLight());
}

void GLProgramCache::loadBuiltinProgram(GLProgram* program, int type, const std::string& lightMacros) {
    const builtin_shaders::ProgramSource* source = builtin_shaders::programSource(type);
    if (source == nullptr) {
        return;
    }
    if (source->lit) {
        std::string prefix = lightMacros;
        if (source->normalMapping) {
            prefix += kNormalMappingMacro;
        }
        // The macros go ahead of the shader text so that its preprocessor conditions and array
        // sizes can use them. Each macro string starts and ends with a line feed, which keeps
        // every #define on its own line.
        const std::string vertex = prefix + source->vertex;
        const std::string fragment = prefix + source->fragment;
        program->initWithSources(vertex.c_str(), fragment.c_str());
    } else {
        program->initWithSources(source->vertex, source->fragment);
    }
    // GL applies attribute bindings only at the next link, so this has to stand between
    // initWithSources, which creates the program, and link.
    if (type == TYPE_POSITION_U_COLOR) {
        program->bindAttribLocation(kLegacyPositionAttrib, GLProgram::VERTEX_ATTRIB_POSITION);
    }
    if (!program->link()) {
        // A broken built-in program would draw nothing, silently: say which.
        engine::log("GLProgramCache: built-in program %s failed to build\n", source->name);
    }
    program->updateUniforms();
}

void GLProgramCache::reloadLightPrograms() {
    // Refreshed before the loop, so lit programs that are not in the map yet also get the new
    // limits when they are built later.
    lightMacros_ = getShaderMacrosForLight();
    for (int type : kLightProgramTypes) {
        auto found = programs_.find(getBuiltinProgramName(type));
        if (found != programs_.end()) {
            // The same GLProgram object is refilled, so pointers that callers hold stay valid. The
            // reset also drops the cached uniform values, which the newly linked GL program has
            // never received.
            found->second->reset();
            loadBuiltinProgram(found->second, type, lightMacros_);
        }
    }
}

std::string GLProgramCache::getShaderMacrosForLight() const {
    const Configuration* configuration = Configuration::getInstance();
    char text[kLightMacrosBytes];
    // The fixed text is 98 characters and three 32-bit ints add at most 11 each, so the longest
    // result, 131 characters and the terminator, fits the buffer.
    std::snprintf(text, sizeof text,
                  "\n#define MAX_DIRECTIONAL_LIGHT_NUM %d \n\n#define MAX_POINT_LIGHT_NUM %d \n\n#define "
                  "MAX_SPOT_LIGHT_NUM %d \n",
                  configuration->maxDirectionalLights, configuration->maxPointLights, configuration->maxSpotLights);
    return text;
}

} // namespace engine
