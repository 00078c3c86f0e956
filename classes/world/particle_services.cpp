/*
 * Plugs the particle functions into the renderer's script hooks, the resource loaders and the
 * scene back-end hooks, and unplugs them again. The loaders and back-end hooks are fetched, edited
 * and stored back, because other code owns members in them.
 */
#include "classes/world/particle_services.h"

#include "classes/vantor/renderer/particle_systems.h"
#include "classes/vantor/renderer/particles.h"
#include "classes/vantor/renderer/render_layer_state.h"
#include "classes/vantor/renderer/scene_backend.h"
#include "classes/world/resource_list.h"

#include <cstdint>
#include <string>
#include <utility>

void InstallParticleServices() {
    r_SetParticleScriptHooks({[](const std::string& text) { ps_ReadScript(text); }, [] { ps_Init(); }});

    ResourceLoaders loaders = GetResourceLoaders();
    loaders.registerParticleScript = [](const std::string& name) { return ps_RegisterScript(name); };
    loaders.freeAllParticleSystems = [] { ps_FreeAllParticleSystems(); };
    SetResourceLoaders(std::move(loaders));

    SceneBackendHooks hooks = r_GetSceneBackendHooks();
    hooks.drawParticleSystem = [](RenderEntity& entity) { ps_DrawParticleSystem(entity); };
    hooks.particleShader = [](const RenderEntity& entity) { return ps_ParticleShaderHandle(entity); };
    r_SetSceneBackendHooks(std::move(hooks));
}

void RemoveParticleServices() {
    // The script hooks are replaced as a whole, so an empty set clears both callbacks without
    // fetching first.
    r_SetParticleScriptHooks({});

    ResourceLoaders loaders = GetResourceLoaders();
    loaders.registerParticleScript = nullptr;
    loaders.freeAllParticleSystems = nullptr;
    SetResourceLoaders(std::move(loaders));

    SceneBackendHooks hooks = r_GetSceneBackendHooks();
    hooks.drawParticleSystem = nullptr;
    hooks.particleShader = nullptr;
    r_SetSceneBackendHooks(std::move(hooks));
}

// Frees particle data but takes out no callback itself; that is the job of RemoveParticleServices.
void ReleaseParticleResources() {
    ps_FreeAllParticleSystems();
    ps_FreeScripts();
    ps_FreeSharedData();
}
