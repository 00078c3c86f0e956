/*
 * Keeps a borrowed pointer to the render settings and hands out an empty set while none is
 * installed.
 */
#include "classes/entities/item_render_settings.h"

namespace {

const ItemRenderSettings* g_settings = nullptr;

} // namespace

void SetItemRenderSettings(const ItemRenderSettings* settings) {
    g_settings = settings;
}

const ItemRenderSettings& GetItemRenderSettings() {
    static const ItemRenderSettings kNone;
    return g_settings != nullptr ? *g_settings : kNone;
}
