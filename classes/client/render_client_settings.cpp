/*
 * Copies the options and two separately queried switches into the render layer's shared state
 * record, so that render code can read them without holding the options. Each publish is a
 * snapshot: an option changed later reaches the record only through another publish.
 */
#include "classes/client/render_client_settings.h"

#include "classes/client/client_options.h"
#include "classes/common/client_services.h"
#include "classes/render/render_client_state.h"

void PublishRenderClientSettings(const ClientOptions& options) {
    RenderClientState& state = GetRenderClientState();
    state.clientExists = true;
    state.antialiasingLevel = options.antialiasingLevel;
    state.anisotropyLevel = options.anisotropyLevel;
    // The renderer keeps the values it started with until the next start.
    state.lightingDisabled = options.lightingDisabledInEffect;
    state.normalMapsDisabled = options.normalMapsOffInEffect;
    state.graphicsQuality = options.graphicsQualityInEffect;
    state.shadowQuality = options.shadowQualityInEffect;
    state.waitSkipped = IsWaitSkipped();
    state.dxt5nmNormals = UseDxt5nmNormals();
    state.shadowsOff = options.shadowsOff;
    state.shaderGamma = options.shaderGamma;
    state.showAttackRadius = options.showAttackRadius;
    state.gpuMemoryCacheLimit = options.gpuMemoryCacheLimit;
    state.renderRange = options.renderRange;
    state.renderRangeActive = options.renderRangeActive;
    state.lightScale = options.lightScale;
}

void WithdrawRenderClientSettings() {
    // Clears only the existence flag; the copied values stay as last published.
    GetRenderClientState().clientExists = false;
}
