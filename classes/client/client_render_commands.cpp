// The render and window console commands: "config" (the off-screen frame
// buffer, the shadow map, a few client options and the window) and
// "renderer" (debug views, shader debug modes, the terrain's mesh and
// layers). Given without words each opens its built-in panel, whose buttons
// queue the same commands. Sections: helpers; the panels; "config";
// "renderer".

#include "classes/client/client.h"
#include "classes/client/client_console_command_set.h"
#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/interface/interface.h"
#include "classes/common/client_services.h"
#include "classes/common/command_buffer.h"
#include "classes/common/program_version.h"
#include "classes/common/string_helper.h"
#include "classes/platforms/platform.h"
#include "classes/render/gl_capabilities.h"
#include "classes/vantor/renderer/frame_buffer_settings.h"
#include "classes/vantor/renderer/shader_program_manager.h"
#include "classes/vantor/renderer/skin_cache.h"
#include "classes/world/world.h"
#include "classes/world/world_manager.h"
#include "engine/frame/director.h"
#include "engine/platform/configuration.h"
#include "engine/platform/gl_view_impl.h"

#include <GLFW/glfw3.h>

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace {

// ----- helpers

constexpr std::int32_t kPanelStatisticsLevel = 5;
// In seconds, so the engine may draw up to 1000 frames a second while the frame-buffer panel is
// open, and the statistics are not held down by the usual frame limit.
constexpr float kPanelAnimationInterval = 0.001f;
// Inclusive upper bound for "config frame size". The number is a scale index, not a factor: the
// panel's "x1.5" sends 2 and its "x2" sends 3.
constexpr std::int32_t kMaxFrameBufferScale = 11;
constexpr std::int32_t kMaxCargoType = 3;
// Shares ClientOptions::antialiasingLevel with the MSAA sample counts 2, 4, 8 and 16, so 0 and 1
// must stay free of any sample count.
constexpr std::int32_t kFxaa = 1;
constexpr std::int32_t kNoAntialiasing = 0;

// The statistics level the frame-buffer panel gives back when it closes.
struct SavedStatistics {
    // Becomes true at the first "config frame" command and stays true, so level holds a real
    // overlay mode from then on.
    bool saved = false;
    std::int32_t level = 0;
};

// Opening and closing the panel are separate console commands, so the level has to outlive a
// single call; the function-local static keeps it for the whole run.
SavedStatistics& savedStatistics() {
    static SavedStatistics statistics;
    return statistics;
}

// Asks for the director only if one exists, so a command run without an engine neither creates one
// nor fails.
void SetAnimationInterval(float seconds) {
    if (engine::Director* director = engine::Director::getInstanceIfExists()) {
        director->setAnimationInterval(seconds);
    }
}

// Null without a world manager, and also when the manager has no current world; callers must test
// the result before touching the terrain or the view.
World* FirstWorld(Client& client) {
    return client.worldManager != nullptr ? client.worldManager->GetCurrentWorld() : nullptr;
}

// An unknown or missing word gives back the current format, so a mistyped command leaves the
// precision as it was. "32" picks the floating-point depth format, unlike the other two.
std::uint32_t DepthFormatOf(const std::string& word, std::uint32_t current) {
    if (word == "16") {
        return gl_format::kDepth16;
    }
    if (word == "24") {
        return gl_format::kDepth24;
    }
    if (word == "32") {
        return gl_format::kDepth32F;
    }
    return current;
}

// Follows the same rule as DepthFormatOf: any word but the two known ones keeps the filter now in
// use.
std::uint32_t FilterOf(const std::string& word, std::uint32_t current) {
    if (word == "linear") {
        return gl_format::kLinear;
    }
    if (word == "nearest") {
        return gl_format::kNearest;
    }
    return current;
}

// ----- the panels

struct PanelButton {
    // The text goes into the panel's markup unescaped, so special characters must already be
    // written as entities, as in "&amp;land".
    const char* text;
    // May hold several commands, each ended by a semicolon; the terrain shader buttons rely on
    // this to run two in order.
    const char* command;
    const char* tip = ""; // none when empty
};

// Captions and tips are tested by reading their first character, so "none" must be an empty string
// and never null. The pointers are not owned; here they point at string literals, which outlive
// the panel's text.
struct PanelGroup {
    const char* caption; // empty: the top row
    std::vector<PanelButton> buttons;
    const char* subCaption = ""; // a second caption line, when not empty
};

// The pitch of a column, not the drawn width: each button is drawn 2 smaller, which leaves the
// gap. Four columns take 148, and with the 8 wide edge on both sides 164, which fits the panels'
// width of 167.
constexpr std::int32_t kPanelButtonW = 37;
constexpr std::int32_t kPanelRowH = 15;
constexpr std::int32_t kPanelButtonsPerRow = 4;
// The frame's edge, and the close button's size and its bars' thickness.
constexpr std::int32_t kPanelEdge = 8;
constexpr std::int32_t kPanelCloseSize = 16;
constexpr std::int32_t kPanelCloseBar = 2;

// Field order matters: the rectangles are filled by position, and PanelText unpacks them by
// position as well.
struct PanelRect {
    std::int32_t x;
    std::int32_t y;
    std::int32_t w;
    std::int32_t h;
};

// The angle is in degrees; it lets one corner image serve all four corners.
void AppendFramePiece(std::string& text, const char* style, std::int32_t angle, const PanelRect& r) {
    StringAppendFormat(text, "<Image Style=\"%s\" Angle=\"%d\" X=\"%d\" Y=\"%d\" W=\"%d\" H=\"%d\"/>", style, angle,
                       r.x, r.y, r.w, r.h);
}

// The back, the four edges and the four turned corners, in an item that
// neither takes the mouse nor draws of itself.
void AppendPanelFrame(std::string& text, const PanelRect& p) {
    // The pieces repeat the panel's own x and y instead of starting from 0, so positions of nested
    // items are in the same space as the panel's position.
    const std::int32_t e = kPanelEdge;
    StringAppendFormat(text, "<Item Name=\"Frame\" X=\"%d\" Y=\"%d\" W=\"%d\" H=\"%d\" ENB=\"0\" VIS=\"0\">", p.x, p.y,
                       p.w, p.h);
    AppendFramePiece(text, "frame_clear_back", 0, p);
    // Edges are shortened by one edge width at both ends to leave room for the corners. For the
    // panel at 32, 146 with size 167 x 335, the left edge starts at y 154 and is 319 high.
    AppendFramePiece(text, "frame_clear_vertical_left", 0, {p.x, p.y + e, e, p.h - 2 * e});
    AppendFramePiece(text, "frame_clear_horizontal_top", 0, {p.x + e, p.y, p.w - 2 * e, e});
    AppendFramePiece(text, "frame_clear_horizontal_bottom", 0, {p.x + e, p.y + p.h - e, p.w - 2 * e, e});
    AppendFramePiece(text, "frame_clear_vertical_right", 0, {p.x + p.w - e, p.y + e, e, p.h - 2 * e});
    // The corner image is drawn for the top left; going round clockwise from there, each next
    // corner adds 90 degrees.
    AppendFramePiece(text, "frame_clear_corner", 0, {p.x, p.y, e, e});
    AppendFramePiece(text, "frame_clear_corner", 90, {p.x + p.w - e, p.y, e, e});
    AppendFramePiece(text, "frame_clear_corner", 180, {p.x + p.w - e, p.y + p.h - e, e, e});
    AppendFramePiece(text, "frame_clear_corner", 270, {p.x, p.y + p.h - e, e, e});
    text += "</Item>";
}

// A cross of two bars at the top right; the bars leave the click to the
// button.
void AppendPanelClose(std::string& text, const PanelRect& p, const char* tip, const char* command) {
    // Set in from the right and top by the frame's edge. For x 32 and width 167 this gives 32 +
    // 167 - 8 - 16 = 175.
    const std::int32_t x = p.x + p.w - kPanelEdge - kPanelCloseSize;
    const std::int32_t y = p.y + kPanelEdge;
    StringAppendFormat(text, "<Button Name=\"Close\" X=\"%d\" Y=\"%d\" W=\"%d\" H=\"%d\" Info=\"%s\" Command=\"%s\">",
                       x, y, kPanelCloseSize, kPanelCloseSize, tip, command);
    // Centres the thin bar in the button's height: with y 154 it is 154 + (16 - 2) / 2 = 161. Both
    // bars share this rectangle and differ in angle alone, which makes the cross.
    const std::int32_t barY = y + (kPanelCloseSize - kPanelCloseBar) / 2;
    for (const std::int32_t angle : {45, 135}) {
        StringAppendFormat(text,
                           "<Image Style=\"clear_icon\" Angle=\"%d\" X=\"%d\" Y=\"%d\" W=\"%d\" H=\"%d\" ENB=\"0\"/>",
                           angle, x, barY, kPanelCloseSize, kPanelCloseBar);
    }
    text += "</Button>";
}

// A movable panel in its frame: its groups' captions and buttons row by
// row, and a close button at the top right.
std::string PanelText(const char* name, const PanelRect& panel, const std::vector<PanelGroup>& groups,
                      const char* closeTip, const char* closeCommand, const char* buttonStyle) {
    // Builds the markup top to bottom with one running row position. The panel's height is not
    // worked out from the groups, so whoever adds rows must check that they still fit the given
    // rectangle.
    const auto [x, y, w, h] = panel;
    std::string text;
    StringFormat(text, "<Item Name=\"%s\" X=\"%d\" Y=\"%d\" W=\"%d\" H=\"%d\" Move=\"1\">", name, x, y, w, h);
    AppendPanelFrame(text, panel);
    AppendPanelClose(text, panel, closeTip, closeCommand);
    // The first row starts below the close button, so a full-width caption or fourth column cannot
    // lie under it: 146 + 8 + 16 = 170 for both panels.
    std::int32_t row = y + kPanelEdge + kPanelCloseSize;
    for (const PanelGroup& group : groups) {
        // The second caption gets a row of its own below the first; an empty one takes no space,
        // so a group without captions starts directly with its buttons.
        for (const char* caption : {group.caption, group.subCaption}) {
            if (*caption != '\0') {
                StringAppendFormat(text,
                                   "<Text X=\"%d\" Y=\"%d\" W=\"%d\" H=\"%d\" Style=\"checkbox_inset\" Text=\"%s\"/>",
                                   x + kPanelEdge, row, w - 2 * kPanelEdge, kPanelRowH, caption);
                row += kPanelRowH;
            }
        }
        for (std::size_t i = 0; i < group.buttons.size(); ++i) {
            // Moves down only before the fifth, ninth and so on. The test for 0 keeps the first
            // button on the current row, and a group of exactly eight takes two rows with no blank
            // one after.
            if (i != 0 && i % kPanelButtonsPerRow == 0) {
                row += kPanelRowH;
            }
            const auto column = static_cast<std::int32_t>(i % kPanelButtonsPerRow);
            const PanelButton& button = group.buttons[i];
            StringAppendFormat(text,
                               "<Button X=\"%d\" Y=\"%d\" W=\"%d\" H=\"%d\" Style=\"%s\" Text=\"%s\" Command=\"%s\"",
                               x + kPanelEdge + column * kPanelButtonW, row, kPanelButtonW - 2, kPanelRowH - 2,
                               buttonStyle, button.text, button.command);
            // The button tag is still open here, so the tip can be added as one more attribute
            // before it is closed below.
            if (*button.tip != '\0') {
                StringAppendFormat(text, " Info=\"%s\"", button.tip);
            }
            text += "/>";
        }
        // Leaves the group's last, perhaps partly filled, button row, so the next group starts on
        // a fresh one.
        row += kPanelRowH;
    }
    return text + "</Item>";
}

std::string FrameBufferPanel() {
    // Each command comes back through Config or another console command, so the words here must
    // match those the handlers compare. The size numbers are scale indices: 0 to 7 for "none" to
    // x6 down, 8 to 10 for the x2, x4 and x8 upscales.
    const std::vector<PanelGroup> groups = {
        {"", {{"get system info", "config frame info;"}}},
        {"frame down scale:",
         {{"none", "config frame size 0;"},
          {"x1", "config frame size 1;"},
          {"x1.5", "config frame size 2;"},
          {"x2", "config frame size 3;"},
          {"x3", "config frame size 4;"},
          {"x4", "config frame size 5;"},
          {"x5", "config frame size 6;"},
          {"x6", "config frame size 7;"}}},
        {"msaa:",
         {{"x2", "config frame filter msaa 2;"},
          {"x4", "config frame filter msaa 4;"},
          {"x8", "config frame filter msaa 8;"},
          {"x16", "config frame filter msaa 16;"},
          {"none", "config frame filter none;"},
          {"fxaa", "config frame filter fxaa;"}}},
        {"depth:",
         {{"16", "config frame precision 16;"},
          {"24", "config frame precision 24;"},
          {"32", "config frame precision 32;"}}},
        {"shadow:",
         {{"linear", "config frame shadow filter linear;"},
          {"nearest", "config frame shadow filter nearest;"},
          {"image2d", "config frame shadow copy image2d;"},
          {"blit", "config frame shadow copy blit;"},
          {"shader", "config frame shadow copy shader;"},
          {"16", "config frame shadow precision 16;"},
          {"24", "config frame shadow precision 24;"},
          {"32", "config frame shadow precision 32;"}}},
        {"visible:",
         {{"ui", "show_interface 1;"},
          {"-ui", "show_interface 0;"},
          {"land", "show_interface 2;"},
          {"-land", "show_interface 3;"},
          {"pass", "show_interface 4;"},
          {"-pass", "show_interface 5;"},
          {"activ", "show_interface 6;"},
          {"-activ", "show_interface 7;"},
          {"sky", "show_interface 8;"},
          {"-sky", "show_interface 9;"},
          {"none", "show_interface 10;"},
          {"-none", "show_interface 11;"}}},
        {"frame up scale(SSAA):",
         {{"x2", "config frame size 8;"}, {"x4", "config frame size 9;"}, {"x8", "config frame size 10;"}}},
    };
    // The groups take 18 rows, so they end at 170 + 18 * 15 = 440, above the bottom edge at 473.
    // The close command first lets ConfigFrame give back the statistics level and the frame
    // interval.
    return PanelText("FrameBuffer", {32, 146, 167, 335}, groups, "close frame setting",
                     "config frame close;ddgm FrameBuffer;", "in_no_set");
}

std::string RendererPanel() {
    // The terrain shader buttons send two commands: the first toggles a mode, the second forces
    // the terrain flag on so that the terrain's programs are reloaded with it. A second click
    // turns the mode off but leaves the flag on.
    const std::vector<PanelGroup> groups = {
        {"", {{"depth prepass", "renderer terrain depth-prepass;"}}},
        {"show debug:",
         {{"pos", "renderer debug terrain-position;"},
          {"norm", "renderer debug terrain-normal;"},
          {"sun", "renderer debug sun;;"},
          {"sunv", "renderer debug light-matrix;"},
          {"sun2v", "renderer debug light-low-matrix;"},
          {"shad", "renderer debug shadow;"},
          {"shad2", "renderer debug shadowlow;"},
          {"night", "renderer debug light-off;"},
          {"norm", "renderer debug normal;"},
          {"frust", "renderer debug frustum;", "Показать пирамиду видимости{nl}Для фиксации Ctrl + S"},
          {"bbox", "renderer debug bbox;"},
          {"wasd", "renderer debug wasd;"},
          {"sh-side", "renderer debug shadow-front;"},
          {"a-map", "renderer debug screenshot-map-matrix;"}},
         "land:"},
        {"terrain shader debug:",
         {{"-norm", "renderer shader terrain-normal;renderer shader terrain 1;"},
          {"-pbr", "renderer terrain reload change-pbr;"},
          {"color", "renderer shader terrain-layers-color;renderer shader terrain 1;"},
          {"layer1", "renderer shader terrain-layer1;renderer shader terrain 1;"},
          {"layer2", "renderer shader terrain-layer2;renderer shader terrain 1;"},
          {"layer3", "renderer shader terrain-layer3;renderer shader terrain 1;"}}},
        {"shader debug:",
         {{"all", "renderer shader standart;"},
          {"text", "renderer shader texture;"},
          {"diff", "renderer shader diffuse;"},
          {"color", "renderer shader color;"},
          {"&amp;land", "renderer shader terrain;"},
          {"spec", "renderer shader specular;"},
          {"normM", "renderer shader normalm;"},
          {"norm", "renderer shader normal;"},
          {"shad12", "renderer shader shadowall;"},
          {"shad1", "renderer shader shadow;"},
          {"shad2", "renderer shader shadowlow;"},
          {"shad+s", "renderer shader shadowdiff;"},
          {"emiss", "renderer shader emission;"}}},
        {"landscape scale:",
         {{"x1", "renderer terrain scale 1;"},
          {"x4", "renderer terrain scale 2;"},
          {"x8", "renderer terrain scale 3;"},
          {"x16", "renderer terrain scale 4;"}}},
        {"PBR debug:",
         {{"base", "renderer shader pbr_base;"},
          {"metal", "renderer shader pbr_metallic;"},
          {"roughn", "renderer shader pbr_roughness;"},
          {"ao", "renderer shader pbr_ao;"},
          {"distr", "renderer shader specular_distribution;"},
          {"shadow", "renderer shader specular_geometric_shadow;"},
          {"fresnel", "renderer shader specular_fresnel;"},
          {"spec", "renderer shader specular_all_function;"}}},
    };
    // The groups fill 20 rows, ending at 170 + 20 * 15 = 470, just above the bottom edge at 473.
    // One more row needs a taller rectangle.
    return PanelText("Renderer", {32, 146, 167, 335}, groups, "close renderer setting", "ddgm Renderer;", "in_no_set");
}

// ----- "config"

void ShowSystemInfo(Client& client) {
    Tarnhold::Platform* platform = Tarnhold::Platform::getInstance();
    std::string text;
    StringFormat(text, "Client %d.%d.%d", kProgramVersionMajor, kProgramVersionMinor, kProgramVersionBuild);
    StringAppendFormat(text, "   OS %d.%d", 3, platform->getOSVersion());
    StringAppendFormat(text, "   OpenGL %.2f GLSL %.2f\n", static_cast<double>(gl_GetVersion()),
                       static_cast<double>(gl_GetShadingLanguageVersion()));
    StringAppendFormat(text, "   Resolution %dx%d\n", client.GetWindowWidth(), client.GetWindowHeight());
    text += engine::Configuration::getInstance()->entryLines();
    text += "\n\n";
    MessageBoxRequest request;
    request.kind = MessageBoxRequest::kNotice;
    request.text = text;
    request.dialogName = "System info";
    MessageBoxRequest::Show(*client.dialogSystem, request);
}

void ConfigFilter(ClientOptions& options, FrameBufferSettings& frame) {
    const std::string& kind = cmd_Argv(3);
    const std::string& value = cmd_Argv(4);
    if (kind == "fxaa") {
        options.antialiasingLevel = kFxaa;
        // FXAA works on a finished image, so it needs an off-screen buffer to read from. Scale 0
        // is the panel's "none", hence the step to 1; a scale already chosen is kept.
        if (options.frameBufferScale == 0) {
            options.frameBufferScale = 1;
        }
    } else if (kind == "msaa") {
        // Checked as text before the conversion, so values such as "3" or "32" never reach the
        // level.
        if (value == "2" || value == "4" || value == "8" || value == "16") {
            options.antialiasingLevel = cmd_ArgvInt(4);
        }
    } else if (kind == "mag") {
        // One word sets one of two filters: "linear" and "nearest" go to the presenting filter,
        // "tlinear" and "tnearest" to the texture filter. The filter that the word does not name
        // keeps its value.
        frame.presentFilter = value == "linear"    ? gl_format::kLinear
                              : value == "nearest" ? gl_format::kNearest
                                                   : frame.presentFilter;
        frame.textureFilter = value == "tlinear"    ? gl_format::kLinear
                              : value == "tnearest" ? gl_format::kNearest
                                                    : frame.textureFilter;
    } else if (kind == "none") {
        options.antialiasingLevel = kNoAntialiasing;
    } else {
        // An unknown kind leaves before the rebuild request, so a typing error does not cost a new
        // frame buffer.
        return;
    }
    frame.rebuild = 1;
}

void ConfigShadow() {
    ShadowMapSettings& shadow = GetShadowMapSettings();
    const std::string& kind = cmd_Argv(3);
    const std::string& value = cmd_Argv(4);
    if (kind == "copy") {
        // Changing the copy mode asks for no rebuild, unlike precision and filter below, which do.
        shadow.copyMode = value == "image2d"  ? shadow_copy::kTexImage2D
                          : value == "blit"   ? shadow_copy::kBlit
                          : value == "shader" ? shadow_copy::kShader
                                              : shadow.copyMode;
    } else if (kind == "precision") {
        shadow.depthFormat = DepthFormatOf(value, shadow.depthFormat);
        shadow.rebuild = 1;
    } else if (kind == "filter") {
        shadow.filter = FilterOf(value, shadow.filter);
        shadow.rebuild = 1;
    }
}

void ConfigFrame(Client& client) {
    ClientOptions& options = client.GetOptions();
    SavedStatistics& saved = savedStatistics();
    // A "close" can arrive before the panel was ever opened; recording the level at the first
    // frame command gives it something valid to restore instead of 0.
    if (!saved.saved) {
        saved.saved = true;
        saved.level = options.overlayMode;
    }
    FrameBufferSettings& frame = GetFrameBufferSettings();
    const std::string& action = cmd_Argv(2);
    if (action.empty()) {
        // Must come before the overlay mode is overwritten on the next line, or closing the panel
        // would restore the panel's own level.
        saved.level = options.overlayMode;
        options.overlayMode = kPanelStatisticsLevel;
        SetAnimationInterval(kPanelAnimationInterval);
        client.dialogSystem->ShowInfoPanel("FrameBuffer", FrameBufferPanel().c_str());
    } else if (action == "close") {
        options.overlayMode = saved.level;
        // The interval is the inverse of the target rate, for example 60 gives about 0.0167
        // seconds. A target below 1, including 0, counts as 1, which avoids a division by zero.
        SetAnimationInterval(1.0f / std::max(GetTargetFps(), 1.0f));
    } else if (action == "info") {
        ShowSystemInfo(client);
    } else if (action == "filter") {
        ConfigFilter(options, frame);
    } else if (action == "size") {
        const std::int32_t scale = cmd_ArgvInt(3);
        // A scale outside 0 to 11 changes nothing and requests no rebuild.
        if (scale >= 0 && scale <= kMaxFrameBufferScale) {
            options.frameBufferScale = scale;
            frame.rebuild = 1;
        }
    } else if (action == "precision") {
        frame.depthFormat = DepthFormatOf(cmd_Argv(3), frame.depthFormat);
        frame.rebuild = 1;
    } else if (action == "shadow") {
        ConfigShadow();
    }
}

void ConfigCargo(Client& client) {
    const std::int32_t type = cmd_ArgvInt(3);
    // The type is accepted only after the word "type" and within 0 to 3; otherwise neither the
    // option nor the dialog is touched.
    if (cmd_Argv(2) != "type" || type < 0 || type > kMaxCargoType) {
        return;
    }
    client.GetOptions().cargoInventoryType = type;
    // An open cargo dialog is closed and opened again so that it is built with the new type. When
    // CloseDialog returns false nothing is opened, so the command does not bring up a dialog by
    // itself.
    if (client.dialogSystem->CloseDialog("InvCargo")) {
        client.dialogSystem->OpenDialog("InvCargo", 0, 0);
    }
}

void ConfigMove(Client& client) {
    const std::string& scheme = cmd_Argv(2);
    // Mouse control is the fallback: any word other than "wasd" and "arrows", or none at all,
    // selects it and reports it.
    const char* key = "interface_change_move_type_mouse";
    std::int32_t control = ClientOptions::kControlMouse;
    if (scheme == "wasd") {
        control = ClientOptions::kControlWasd;
        key = "interface_change_move_type_wasd";
    } else if (scheme == "arrows") {
        control = ClientOptions::kControlArrows;
        key = "interface_change_move_type_arrows";
    }
    client.GetOptions().controlScheme = control;
    // The translated text is passed as an argument, not as the format, so a percent sign in a
    // translation is not read as a conversion.
    client.gameInterface.AddSystemMessage("%s", client.GetText(key).c_str());
}

void ConfigWindow() {
    engine::Director* director = engine::Director::getInstanceIfExists();
    // Full screen and windowed calls exist on the GLFW desktop view; with no director, no view or
    // another kind of view the command does nothing.
    auto* view = director != nullptr ? dynamic_cast<engine::GLViewImpl*>(director->getOpenGLView()) : nullptr;
    if (view == nullptr) {
        return;
    }
    if (cmd_Argv(2) == "fullscreen") {
        int count = 0;
        // The array belongs to GLFW and must not be freed. Index 0 is the primary monitor, and the
        // index is checked against count before it is used.
        GLFWmonitor** monitors = glfwGetMonitors(&count);
        const std::int32_t index = cmd_ArgvInt(3);
        if (monitors == nullptr || index < 0 || index >= count) {
            return;
        }
        // Takes the monitor's current video mode, so going full screen keeps the resolution the
        // desktop already has. GLFW returns null on an error, and then the window stays as it is.
        if (const GLFWvidmode* mode = glfwGetVideoMode(monitors[index])) {
            view->setFullscreen(*mode, monitors[index]);
        }
    } else if (cmd_Argv(2) == "windowed") {
        view->setWindowed(cmd_ArgvInt(3), cmd_ArgvInt(4));
    }
}

// ----- "renderer"

struct DebugEntry {
    // Matched byte for byte with the word after "renderer debug", so it must agree with the
    // panel's commands.
    const char* name;
    // Slot in ClientOptions::debugToggles. It is used without a bounds check and must stay below
    // kDebugToggleCount, which is 16.
    std::size_t index;
    // Other slots switched off whenever this entry is toggled, for views that must not be on
    // together.
    std::array<std::int32_t, 2> cleared; // -1: none
};

// The vertex-normal view and the frozen frustum act when they come on.
constexpr std::size_t kDebugNormalIndex = 8;
// Both special indices repeat the slots of "normal" and "frustum" in the table below; a change
// there must be made here too.
constexpr std::size_t kDebugFrustumIndex = 9;

// The array size must equal the number of rows: a spare element would have a null name, which the
// search compares with a string. Slot 13 is the same one ClientOptions calls
// kDebugTerrainLayersOff.
constexpr std::array<DebugEntry, 14> kDebugEntries = {{
    {"terrain-position", 0, {-1, -1}},
    {"terrain-normal", 1, {-1, -1}},
    {"sun", 2, {-1, -1}},
    {"light-matrix", 3, {4, -1}},
    {"light-low-matrix", 4, {3, -1}},
    {"shadow", 5, {-1, -1}},
    {"shadowlow", 6, {-1, -1}},
    {"light-off", 7, {-1, -1}},
    {"normal", 8, {-1, -1}},
    {"frustum", 9, {-1, -1}},
    {"bbox", 10, {-1, -1}},
    {"wasd", 11, {-1, -1}},
    {"shadow-front", 12, {-1, -1}},
    {"screenshot-map-matrix", 13, {3, 4}},
}};

struct ShaderMode {
    const char* name;
    // Preprocessor define handed to the shader program manager while the mode is on.
    const char* define;
    // Remembers the choice apart from the manager's defines, so that the "terrain" command can
    // take every define out for a moment and put the chosen one back.
    bool on = false;
};

// The list is static and handed out by reference, so a mode switched on by one command is still
// known to the next one.
std::vector<ShaderMode>& ShaderDebugModes() {
    static std::vector<ShaderMode> modes = {
        {"texture", "COMPILE_WITH_DEBUG_TEXTURE"},
        {"color", "COMPILE_WITH_DEBUG_COLOR"},
        {"shadow", "COMPILE_WITH_DEBUG_SHADOW"},
        {"shadowall", "COMPILE_WITH_DEBUG_SHADOW_ALL"},
        {"shadowlow", "COMPILE_WITH_DEBUG_SHADOW_LOW"},
        {"shadowdiff", "COMPILE_WITH_DEBUG_SHADOW_DIFFUSE"},
        {"diffuse", "COMPILE_WITH_DEBUG_DIFFUSE"},
        {"normal", "COMPILE_WITH_DEBUG_NORMAL"},
        {"normalm", "COMPILE_WITH_DEBUG_NORMAL_MAP"},
        {"pbr_base", "COMPILE_WITH_DEBUG_PBR_BASE"},
        {"pbr_metallic", "COMPILE_WITH_DEBUG_PBR_METALLIC"},
        {"pbr_roughness", "COMPILE_WITH_DEBUG_PBR_ROUGHNESS"},
        {"pbr_ao", "COMPILE_WITH_DEBUG_PBR_AO"},
        {"specular", "COMPILE_WITH_DEBUG_SPECULAR"},
        {"specular_distribution", "COMPILE_WITH_DEBUG_SPECULAR_DISTRIBUTION"},
        {"specular_geometric_shadow", "COMPILE_WITH_DEBUG_SPECULAR_GEOMETRIC_SHADOW"},
        {"specular_fresnel", "COMPILE_WITH_DEBUG_SPECULAR_FRESNEL"},
        {"specular_all_function", "COMPILE_WITH_DEBUG_SPECULAR_ALL_FUNCTION"},
        {"emission", "COMPILE_WITH_DEBUG_EMISSION"},
        {"terrain-normal", "COMPILE_WITH_DEBUG_TERRAIN_DISABLE_NORMAL"},
        {"terrain-layers-color", "COMPILE_WITH_DEBUG_LAYERS_COLOR"},
        {"terrain-layer1", "COMPILE_WITH_DEBUG_LAYER1"},
        {"terrain-layer2", "COMPILE_WITH_DEBUG_LAYER2"},
        {"terrain-layer3", "COMPILE_WITH_DEBUG_LAYER3"},
    };
    return modes;
}

// Tells whether the terrain's programs are compiled with the debug defines; off at start, so a
// shader mode does not reach the terrain until asked.
bool& TerrainDebug() {
    static bool on = false;
    return on;
}

void RendererTerrain(Client& client) {
    World* world = FirstWorld(client);
    if (world == nullptr) {
        return;
    }
    Terrain& terrain = world->terrain;
    const std::string& action = cmd_Argv(2);
    if (action == "scale") {
        // Values below 1 are raised to 1. The panel sends the steps 1 to 4 for x1, x4, x8 and x16,
        // so this is a step number and not the factor.
        terrain.scale = std::max(cmd_ArgvInt(3), 1);
        terrain.BuildScaledIndices(true);
    } else if (action == "reload") {
        // A missing layer number is passed as -1, told apart from an explicit 0 by testing the
        // word itself. The panel's "reload change-pbr" therefore passes -1 and an empty last word.
        terrain.ReloadLayer(cmd_Argv(3), cmd_Argv(4).empty() ? -1 : cmd_ArgvInt(4), cmd_Argv(5));
    } else if (action == "depth-prepass") {
        constexpr float kDepthPrepassNation = 3.0f;
        constexpr std::uint32_t kNationParam = 0x20000000u;
        constexpr std::int32_t kDepthPrepassModes = 3;
        Entity* robot = client.gameInterface.GetHolder();
        // The mode changes only while the player has a robot whose parameter equals 3; otherwise
        // the terrain is left alone.
        if (robot == nullptr || robot->GetParam(kNationParam) != kDepthPrepassNation) {
            return;
        }
        // Steps through 0, 1, 2 and back to 0, since (2 + 1) % 3 is 0.
        terrain.depthPrepassMode = (terrain.depthPrepassMode + 1) % kDepthPrepassModes;
        // Cleared before the load call so that the resources are made again for the new mode
        // instead of being taken as already loaded.
        terrain.renderResourcesLoaded = false;
        terrain.LoadRenderResources();
        client.gameInterface.AddRobotMessage("Изменен режим depth prepass: %d", terrain.depthPrepassMode);
    }
}

void RendererDebug(Client& client) {
    const std::string& name = cmd_Argv(2);
    const auto entry = std::find_if(kDebugEntries.begin(), kDebugEntries.end(),
                                    [&name](const DebugEntry& e) { return name == e.name; });
    if (entry == kDebugEntries.end()) {
        return;
    }
    auto& flags = client.GetOptions().debugToggles;
    // The new state is the opposite of the stored one. It is worked out before the write so that
    // the special cases below run only when a view comes on.
    const bool on = flags[entry->index] == 0;
    if (on && entry->index == kDebugNormalIndex) {
        // While normals are drawn, skinned vertices are not cached: what
        // the cache holds would be drawn without its normals.
        r_FreeSkinCache();
    }
    if (on && entry->index == kDebugFrustumIndex) {
        if (World* world = FirstWorld(client)) {
            // Stores the view volume of this moment, so the drawn frustum can stay put while the
            // camera moves on.
            world->view.frozen = world->view.volume;
        }
    }
    flags[entry->index] = on ? 1 : 0;
    // Runs on switching off as well as on. Toggling "screenshot-map-matrix" flips slot 13 and
    // clears 3 and 4, while "light-matrix" and "light-low-matrix" clear each other.
    for (std::int32_t cleared : entry->cleared) {
        if (cleared >= 0) {
            flags[static_cast<std::size_t>(cleared)] = 0;
        }
    }
}

void RendererShader(Client& client) {
    ShaderProgramManager& programs = GetShaderProgramManager();
    std::vector<ShaderMode>& modes = ShaderDebugModes();
    const std::string& name = cmd_Argv(2);
    World* world = FirstWorld(client);
    // Drops every debug mode but leaves the terrain flag alone; if that flag is on, the reload at
    // the end brings the terrain back without debug defines too.
    if (name == "standart") {
        for (ShaderMode& mode : modes) {
            mode.on = false;
            programs.RemoveDefine(mode.define, false);
        }
        programs.RebuildDefines();
    } else if (name == "terrain") {
        bool& terrainDebug = TerrainDebug();
        // Without a further word the flag flips, as the panel's "&amp;land" button does; with one,
        // 0 turns it off and any other number on.
        terrainDebug = cmd_Argv(3).empty() ? !terrainDebug : cmd_ArgvInt(3) != 0;
        if (!terrainDebug) {
            // The terrain compiles without the debug defines, the others
            // keep theirs.
            for (const ShaderMode& mode : modes) {
                // Taken out in one pass with a single rebuild after it. The mode's own on flag is
                // not touched here, because the loop further down needs it.
                programs.RemoveDefine(mode.define, false);
            }
            programs.RebuildDefines();
            if (world != nullptr) {
                // Must run while the debug defines are out; after they are set again the terrain
                // would be compiled with them.
                world->terrain.ReloadShaderPrograms();
            }
            for (const ShaderMode& mode : modes) {
                if (mode.on) {
                    programs.SetDefine(mode.define, false);
                }
            }
            programs.RebuildDefines();
        }
    } else {
        for (ShaderMode& mode : modes) {
            // At most one mode stays on. With "shadow" on, "renderer shader diffuse" first
            // switches "shadow" off and then toggles "diffuse" on; naming "shadow" again skips it
            // here and turns it off below.
            if (mode.on && name != mode.name) {
                mode.on = false;
                programs.RemoveDefine(mode.define, false);
            }
        }
        const auto mode =
            std::find_if(modes.begin(), modes.end(), [&name](const ShaderMode& m) { return name == m.name; });
        if (mode != modes.end()) {
            mode->on = !mode->on;
            if (mode->on) {
                programs.SetDefine(mode->define, true);
            } else {
                programs.RemoveDefine(mode->define, true);
            }
        }
    }
    // Reached from every branch, after the defines have settled, so programs are not kept from the
    // earlier set of defines.
    programs.FlushPrograms();
    // The terrain is reloaded separately and only while its flag is on. While the flag is off,
    // changing a mode leaves the terrain's programs as they are.
    if (TerrainDebug() && world != nullptr) {
        world->terrain.ReloadShaderPrograms();
    }
}

} // namespace

namespace console_commands {

void Config(Client& client) {
    // The frame-buffer panel opens on "config frame" with no further word. "config" alone, or with
    // an unknown word, matches no branch and changes nothing.
    const std::string& group = cmd_Argv(1);
    if (group == "frame") {
        ConfigFrame(client);
    } else if (group == "cargo") {
        ConfigCargo(client);
    } else if (group == "move") {
        ConfigMove(client);
    } else if (group == "window") {
        ConfigWindow();
    } else if (group == "attack_radius") {
        client.GetOptions().showAttackRadius = cmd_ArgvInt(2) != 0;
    }
}

void Renderer(Client& client) {
    // Word 1 picks the handler, and the handlers read on from word 2. The panel opens only when no
    // word is given; an unknown one is ignored.
    const std::string& group = cmd_Argv(1);
    if (group == "terrain") {
        RendererTerrain(client);
    } else if (group == "debug") {
        RendererDebug(client);
    } else if (group == "shader") {
        RendererShader(client);
    } else if (group.empty()) {
        client.dialogSystem->ShowInfoPanel("Renderer", RendererPanel().c_str());
    }
}

} // namespace console_commands
