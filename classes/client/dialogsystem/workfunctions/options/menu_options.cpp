// Sections: the tables; the controls; small steps; opening; the
// once-a-second step; steppers; switches; terrain switches; movement and
// reinstall; sliders; the work function.
#include "classes/client/dialogsystem/workfunctions/options/menu_options.h"

#include "classes/client/client.h"
#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_button.h"
#include "classes/client/dialogsystem/dialogitems/dialog_slider.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text.h"
#include "classes/client/render_client_settings.h"
#include "classes/common/client_services.h"
#include "classes/common/game_camera.h"
#include "classes/common/sound_system.h"
#include "classes/common/step_timer.h"
#include "classes/platforms/platform.h"
#include "classes/render/gl_capabilities.h"
#include "classes/vantor/renderer/frame_buffer_settings.h"
#include "classes/vantor/renderer/shader_program_manager.h"
#include "engine/frame/director.h"
#include "engine/platform/file_utils.h"
#include "engine/platform/gl_view_impl.h"
#include "net/peer.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string_view>

namespace options_menu {

// The order matters: BuildResolutionChoices keeps it for the stepper and inserts a size of the
// user's own before the first entry that is wider or higher.
const std::array<std::pair<std::int32_t, std::int32_t>, kResolutionCount> kResolutions = {{
    {640, 480},   {800, 480},   {800, 600},   {854, 480},    {1024, 600},   {1024, 768},  {1152, 864},  {1200, 600},
    {1280, 720},  {1280, 768},  {1280, 1024}, {1440, 900},   {1400, 1050},  {1536, 960},  {1536, 1024}, {1600, 900},
    {1600, 1024}, {1600, 1200}, {1680, 1050}, {1920, 1080},  {1920, 1200},  {2048, 1152}, {2048, 1536}, {2560, 1440},
    {2560, 1600}, {2560, 2048}, {3200, 2048}, {3200, 2400},  {3840, 2400},  {4096, 2160}, {5120, 4096}, {6400, 4096},
    {6400, 4800}, {7680, 4320}, {7680, 4800}, {10240, 5760}, {11520, 6480},
}};

// Offers the table's sizes that are no wider than the screen, plus the stored size when the table
// lacks it, and gives the stored size's index. Height does not limit the choice. With a screen
// 1024 wide, six sizes remain; a stored 900x600 is put before 1024x600 and gets index 4.
ResolutionChoices BuildResolutionChoices(std::int32_t screenWidth, std::int32_t width, std::int32_t height) {
    ResolutionChoices made;
    for (const auto& choice : kResolutions) {
        if (choice.first <= screenWidth) {
            made.choices.push_back(choice);
        }
    }
    // With fewer than two sizes left the stored one is not added, and the index is 0 even for an
    // empty list, so users of the index have to check it against the list.
    if (made.choices.size() < 2) {
        made.index = 0;
        return made;
    }
    const std::pair<std::int32_t, std::int32_t> stored{width, height};
    const auto equal = std::find(made.choices.begin(), made.choices.end(), stored);
    if (equal != made.choices.end()) {
        made.index = static_cast<std::int32_t>(equal - made.choices.begin());
        return made;
    }
    const auto larger = std::find_if(made.choices.begin(), made.choices.end(), [&](const auto& choice) {
        return choice.first > width || choice.second > height;
    });
    // The index is taken before the insertion, which invalidates the iterator. When nothing is
    // larger the iterator is the end, and the stored size goes last.
    made.index = static_cast<std::int32_t>(larger - made.choices.begin());
    made.choices.insert(larger, stored);
    return made;
}

// The highest level the steppers reach.
constexpr std::int32_t kMaxLevel = 16;

// Levels run 0, 1, 2, 4, 8, 16. Zero needs its own case because doubling would leave it at zero;
// an uneven stored level such as 12 is cut to 16.
std::int32_t StepLevelUp(std::int32_t level) {
    if (level > kMaxLevel - 1) {
        return level;
    }
    return level == 0 ? 1 : std::min(level * 2, kMaxLevel);
}

// The way back: 16, 8, 4, 2, 1, 0. A level between the steps is halved with the fraction dropped,
// so 5 goes to 2.
std::int32_t StepLevelDown(std::int32_t level) {
    if (level < 1) {
        return level;
    }
    return level == 1 ? 0 : level / 2;
}

// The one place that builds this path, so the check on opening and the switch's own handler look
// at the same file. No separator is added between the writable path and the name.
std::string ReinstallMarkerPath() {
    return engine::FileUtils::getInstance()->getWritablePath() + ".app-data-reinstall";
}

} // namespace options_menu

namespace {

using options_menu::kResolutions;

// ----- the controls, in the order they are looked up

enum Control : std::size_t {
    // The values index both kControlNames and OptionsState::controls, so a new control needs its
    // name at the same position there. The run from ControlSound to ControlDistanceCamera must
    // hold the sliders and nothing else, because Hook picks the event by that range.
    ResolutionInc,
    ResolutionDec,
    Resolution,
    LanguageInc,
    LanguageDec,
    Language,
    AntialiasingInc,
    AntialiasingDec,
    Antialiasing,
    ShadowInc,
    ShadowDec,
    Shadow,
    QualityGraphicsInc,
    QualityGraphicsDec,
    QualityGraphics,
    AnisotropyingInc,
    AnisotropyingDec,
    Anisotropying,
    ControlSound,
    ControlMusic,
    ControlDistanceView,
    ControlDistanceViewActive,
    ControlGamma,
    ControlDistanceCamera,
    WindowMode,
    NeedRestart,
    Ping,
    DisableSound,
    DisableColor,
    DisableDetail,
    DisableEffect,
    DisableSnow,
    DisableLight,
    ControlWASD,
    DisableNormal,
    TerrainLayers,
    TerrainNormal,
    TerrainPbr,
    EnableDebug,
    DisableVSync,
    UseMinFps,
    ReInstall,
    ReInstallInfo,
    MoveTypeControl,
    MoveTypeSpeed,
    // Must stay last: it is the size of both arrays, not a control.
    kControlCount,
};

// Child names by Control value. A name too many does not compile, but a missing one leaves a null
// pointer at the end, which Open would pass to FindChild.
constexpr std::array<const char*, kControlCount> kControlNames = {
    "ResolutionInc",
    "ResolutionDec",
    "Resolution",
    "LanguageInc",
    "LanguageDec",
    "Language",
    "AntialiasingInc",
    "AntialiasingDec",
    "Antialiasing",
    "ShadowInc",
    "ShadowDec",
    "Shadow",
    "QualityGraphicsInc",
    "QualityGraphicsDec",
    "QualityGraphics",
    "AnisotropyingInc",
    "AnisotropyingDec",
    "Anisotropying",
    "ControlSound",
    "ControlMusic",
    "ControlDistanceView",
    "ControlDistanceViewActive",
    "ControlGamma",
    "ControlDistanceCamera",
    "WindowMode",
    "NeedRestart",
    "Ping",
    "DisableSound",
    "DisableColor",
    "DisableDetail",
    "DisableEffect",
    "DisableSnow",
    "DisableLight",
    "ControlWASD",
    "DisableNormal",
    "TerrainLayers",
    "TerrainNormal",
    "TerrainPbr",
    "EnableDebug",
    "DisableVSync",
    "UseMinFps",
    "ReInstall",
    "ReInstallInfo",
    "MoveTypeControl",
    "MoveTypeSpeed",
};

// Upper ends for StepQuality; the lower end is 0 for both qualities.
constexpr std::int32_t kMaxShadowQuality = 8;
constexpr std::int32_t kMaxGraphicsQuality = 4;
constexpr float kPercent = 100.0f;
// The gamma bounds with the lights off and on.
constexpr float kGammaLightsOff = 0.4f;
constexpr float kGammaLightsOn = 0.7f;
constexpr const char* kReinstallMarkerText = "Yes";

// There is one options dialog at a time.
struct OptionsState {
    // Pointers to items of the open dialog, null for a control it lacks. They are filled on Create
    // and cleared on Destroy, so nothing may keep one beyond that.
    std::array<DialogItem*, kControlCount> controls{};
    // The entry in use is not kept here: the UserData of the Resolution and Language items holds
    // the index into these lists.
    std::vector<std::pair<std::int32_t, std::int32_t>> resolutions;
    std::vector<std::pair<std::string, std::string>> languages;
    // Slider positions waiting for EverySecond to copy them into the options. OpenSliders has to
    // fill them first, or the zeros here would be taken for a change.
    float pendingViewDistance = 0.0f;
    float pendingActiveViewDistance = 0.0f;
    StepTimer timer;
};

// Built on the first call and kept until the program ends, so the lists and pending values outlive
// a closed dialog; Open replaces them.
OptionsState& State() {
    static OptionsState state;
    return state;
}

// Null before the dialog opens, after it is destroyed and for a control the panel lacks, so
// callers test the result. kControlCount itself is out of range.
DialogItem* Item(Control control) {
    return State().controls[control];
}

// Points at the client's own options, so a write through it changes them at once. Null without a
// client.
ClientOptions* Options() {
    Client* client = GetClient();
    return client != nullptr ? &client->GetOptions() : nullptr;
}

// ----- small steps

void SetText(Control control, const std::string& text) {
    // An item that is missing or is not a text is passed over in silence, which lets a dialog
    // leave out controls.
    DialogText* asText = Item(control) != nullptr ? Item(control)->AsText() : nullptr;
    if (asText != nullptr) {
        asText->SetText(text.c_str(), text.size());
        asText->RebuildText(true);
    }
}

// UserData is where the steppers keep their current index or level; it has to be set along with
// the shown text, or the next step starts from a wrong value.
void SetUserValue(Control control, std::int32_t value) {
    if (Item(control) != nullptr) {
        Item(control)->UserData = value;
    }
}

void SetCheck(Control control, bool on) {
    DialogButton* button = Item(control) != nullptr ? Item(control)->AsButton() : nullptr;
    if (button == nullptr) {
        return;
    }
    if (on) {
        button->SetChecked();
    } else {
        button->SetUnchecked();
    }
}

// Moves a slider's knob without the change hook.
void SetSliderDirectly(Control control, float fraction) {
    // Used when the code, not the user, moves the knob. With the hook in place the move would come
    // back through OnSlider, which writes the option again and, for gamma, publishes it.
    auto* slider = dynamic_cast<DialogSlider*>(Item(control));
    if (slider == nullptr) {
        return;
    }
    const DialogHookFunctor* hook = nullptr;
    if (slider->HasExData() && slider->GetExData().hooks) {
        const auto at = slider->GetExData().hooks->find(DialogHook::SliderChange);
        hook = at != slider->GetExData().hooks->end() ? &at->second : nullptr;
    }
    // Copied before the hook is cleared, because the pointer leads into the slider's own table,
    // which the clearing changes.
    DialogHookFunctor kept = hook != nullptr ? *hook : DialogHookFunctor{};
    if (hook != nullptr) {
        slider->SetHookEventFunc(DialogHook::SliderChange, nullptr);
    }
    slider->SetPosition(std::clamp(fraction, 0.0f, 1.0f));
    // Put back after the move, so that later drags by the user reach OnSlider again. Without an
    // earlier hook there is nothing to restore.
    if (kept) {
        slider->SetHookEventFunc(DialogHook::SliderChange, std::move(kept));
    }
}

void ShowRestartNotice() {
    // The two notices exclude each other: the reinstall one goes before the restart one appears.
    SetItemVisible(Item(ReInstallInfo), false);
    SetItemVisible(Item(NeedRestart), true);
}

// Without a client the key itself is returned, so a control shows something like
// "options_shadow_3" instead of staying empty.
std::string Text(const std::string& key) {
    Client* client = GetClient();
    return client != nullptr ? client->GetText(key) : key;
}

// The format must take exactly one int, as nothing checks it here; text beyond 63 characters is
// cut off. Do not pass localized text as the format.
std::string Format(const char* format, std::int32_t value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string Format2(const char* format, std::int32_t a, std::int32_t b) {
    char text[64];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

// The ping line's format comes from the text files: only a format of two
// integers and then one floating-point value is used as one; any other
// text falls back to the built-in line, so that a wrong text cannot make
// the formatting read what was never passed.
constexpr const char* kBuiltInPingFormat = "%d / %d ms, %.1f fps";

// Walks the placeholders and compares them in turn with int, int, real. "%d / %d ms, %.1f fps"
// passes with three found; "%s" fails at its letter, and "%d ms" fails at the end with one found.
bool IsPingFormat(const std::string& format) {
    static constexpr char kExpected[] = {'i', 'i', 'f'};
    std::size_t found = 0;
    for (std::size_t at = 0; at < format.size(); ++at) {
        if (format[at] != '%') {
            continue;
        }
        ++at;
        // "%%" prints a percent sign and takes no argument, so it does not count.
        if (at < format.size() && format[at] == '%') {
            continue;
        }
        // Flags, width and precision are skipped. A '*' is not, since it would take an argument of
        // its own; it is then read as the conversion and rejected, as is a length letter such as
        // the l in "%ld".
        while (at < format.size() && std::string_view("-+ #0").find(format[at]) != std::string_view::npos) {
            ++at;
        }
        while (at < format.size() && (std::isdigit(static_cast<unsigned char>(format[at])) || format[at] == '.')) {
            ++at;
        }
        // Rejects a placeholder cut off by the end of the text and a fourth one, for which no
        // argument is passed. The count test also keeps the index into kExpected in range.
        if (at >= format.size() || found >= std::size(kExpected)) {
            return false;
        }
        const char conversion = format[at];
        const bool integer = conversion == 'd' || conversion == 'i';
        const bool real = std::string_view("fFeEgG").find(conversion) != std::string_view::npos;
        if ((kExpected[found] == 'i' && !integer) || (kExpected[found] == 'f' && !real)) {
            return false;
        }
        ++found;
    }
    // Too few placeholders fail too, so an accepted format shows all three values.
    return found == std::size(kExpected);
}

// Level 1 stands for Fxaa and not for one sample; from 2 on the number is the sample count shown,
// so 4 gives "Msaa 4x".
std::string AntialiasingText(std::int32_t level) {
    if (level == 0) {
        return "None";
    }
    return level == 1 ? "Fxaa" : Format("Msaa %dx", level);
}

void Publish() {
    if (ClientOptions* options = Options()) {
        PublishRenderClientSettings(*options);
    }
}

void SwapIntervalFromOptions(const ClientOptions& options) {
    // An interval of 1 makes each buffer swap wait for the display's refresh, 0 does not wait.
    engine::setSwapInterval(options.vsyncDisabled ? 0 : 1);
}

// ----- opening

void ShowResolution() {
    // Reads the index from the item, so both UserData and the list must be up to date before this
    // is called.
    const std::int32_t index = Item(Resolution) != nullptr ? Item(Resolution)->UserData : 0;
    const auto& choices = State().resolutions;
    // Covers an empty list, where index 0 has no entry: the line is then blank.
    if (index >= 0 && static_cast<std::size_t>(index) < choices.size()) {
        SetText(Resolution, Format2("%dx%d", choices[static_cast<std::size_t>(index)].first,
                                    choices[static_cast<std::size_t>(index)].second));
    } else {
        SetText(Resolution, "");
    }
}

void OpenLanguages(const ClientOptions& options) {
    auto& languages = State().languages;
    // Rebuilt at each opening, which drops a code appended the last time.
    languages = {{"ru", "Русский"}, {"en", "English"}};
    auto at = std::find_if(languages.begin(), languages.end(),
                           [&](const auto& entry) { return entry.first == options.languageCode; });
    // A stored code outside the list is added under its own name, so the index is valid and the
    // setting survives opening the menu: "de" becomes entry 2 and is shown as "de".
    if (at == languages.end()) {
        languages.emplace_back(options.languageCode, options.languageCode);
        // Taken anew because the insertion may have moved the list's storage.
        at = languages.end() - 1;
    }
    SetText(Language, at->second);
    SetUserValue(Language, static_cast<std::int32_t>(at - languages.begin()));
}

void OpenResolutions(const ClientOptions& options) {
    std::int32_t screenWidth = 0;
    std::int32_t screenHeight = 0;
    GetPrimaryScreenSize(screenWidth, screenHeight);
    options_menu::ResolutionChoices made =
        options_menu::BuildResolutionChoices(screenWidth, options.windowWidth, options.windowHeight);
    // The list and the index belong together and are both stored before ShowResolution combines
    // them.
    State().resolutions = std::move(made.choices);
    SetUserValue(Resolution, made.index);
    ShowResolution();
}

// Turns the options into knob positions from 0 to 1, the reverse of OnSlider. Volumes are stored
// as 0 to 100, so 75 becomes 0.75, while the view ranges and gamma are used as they are.
void OpenSliders(const ClientOptions& options) {
    SetSliderDirectly(ControlSound, static_cast<float>(options.soundVolume) / kPercent);
    SetSliderDirectly(ControlMusic, static_cast<float>(options.musicVolume) / kPercent);
    // Made equal to the options, so that the next EverySecond sees no change until a slider is
    // moved.
    State().pendingViewDistance = options.renderRange;
    State().pendingActiveViewDistance = options.renderRangeActive;
    SetSliderDirectly(ControlDistanceView, options.renderRange);
    SetSliderDirectly(ControlDistanceViewActive, options.renderRangeActive);
    const float minimum = GetCameraDistanceMin();
    const float maximum = GetCameraDistanceMax();
    // The camera distance as its share of the allowed range: with bounds 5 and 25, a distance of
    // 10 gives (10 - 5) / 20 = 0.25. Equal bounds would divide by zero, hence the fixed 0.
    SetSliderDirectly(ControlDistanceCamera,
                      maximum > minimum ? (options.cameraDistance - minimum) / (maximum - minimum) : 0.0f);
    SetSliderDirectly(ControlGamma, options.shaderGamma);
}

void OpenSwitches(const ClientOptions& options) {
    SetCheck(DisableLight, options.lightingDisabled);
    SetCheck(ControlWASD, options.controlScheme == ClientOptions::kControlWasd);
    SetCheck(DisableNormal, options.normal2Disabled);
    SetCheck(TerrainLayers, options.terrainLayers);
    SetCheck(TerrainPbr, options.terrainPbr);
    SetCheck(TerrainNormal, options.terrainNormal);
    SetCheck(WindowMode, options.fullScreen);
    SetCheck(DisableSound, options.soundDisabled);
    SetCheck(DisableColor, options.colorDisabled);
    SetCheck(DisableDetail, options.detailDisabled);
    SetCheck(UseMinFps, options.useMinFps);
    SetCheck(DisableVSync, options.vsyncDisabled);
    SetCheck(DisableEffect, options.effectsDisabled);
    SetCheck(DisableSnow, options.snowDisabled);
    SetCheck(EnableDebug, options.debugEnabled);
    // Two buttons show one option, so they are set to opposite states.
    SetCheck(MoveTypeSpeed, options.moveType);
    SetCheck(MoveTypeControl, !options.moveType);
    // This switch has no option behind it; the marker file's existence is its state.
    SetCheck(ReInstall, engine::FileUtils::getInstance()->fileExists(options_menu::ReinstallMarkerPath()));
}

void RegisterHooks();

// Finds the controls, hooks them up, then shows the current options. The lookup must come first,
// since the later steps reach the controls through State().
void Open(DialogItem* root) {
    ClientOptions* options = Options();
    OptionsState& state = State();
    DialogItem* panel = root->FindChild("Panel");
    for (std::size_t i = 0; i < kControlCount; ++i) {
        // Without the panel each entry becomes null, which also clears pointers of an earlier
        // dialog.
        state.controls[i] = panel != nullptr ? panel->FindChild(kControlNames[i]) : nullptr;
    }
    // Done even without a client: the handlers ask for the options on each event and do nothing
    // while there are none. As the hooks are in place from here on, OpenSliders has to move the
    // knobs around them.
    RegisterHooks();
    if (options == nullptr) {
        return;
    }
    OpenSliders(*options);
    OpenLanguages(*options);
    OpenResolutions(*options);
    SetText(Antialiasing, AntialiasingText(options->antialiasingLevel));
    SetUserValue(Antialiasing, options->antialiasingLevel);
    SetText(Anisotropying, Format("%dx", options->anisotropyLevel));
    SetUserValue(Anisotropying, options->anisotropyLevel);
    // The level picks the text key: 3 looks up "options_shadow_3".
    SetText(Shadow, Text(Format("options_shadow_%d", options->shadowQuality)));
    SetUserValue(Shadow, options->shadowQuality);
    SetText(QualityGraphics, Text(Format("options_quality_graphics_%d", options->graphicsQuality)));
    SetUserValue(QualityGraphics, options->graphicsQuality);
    OpenSwitches(*options);
}

// ----- the once-a-second step

void EverySecond() {
    Client* client = GetClient();
    ClientOptions* options = Options();
    // The order of the tests counts: the clock is read through the client, and the timer is not
    // ticked while client or options are missing.
    if (client == nullptr || options == nullptr || !State().timer.Tick(1, client->NowMs())) {
        return;
    }
    if (DialogText* ping = Item(Ping) != nullptr ? Item(Ping)->AsText() : nullptr) {
        std::int32_t last = 0;
        std::int32_t average = 0;
        // Without a connection both pings stay 0 and the line is still shown. Index 0 of the
        // peer's connections is used as the server.
        if (const net::Peer* peer = client->GetPeer()) {
            const net::SystemAddress server = peer->GetSystemAddressFromIndex(0);
            last = peer->GetLastPing(server);
            average = peer->GetAveragePing(server);
        }
        std::string format = Text("options_ping");
        if (!IsPingFormat(format)) {
            format = kBuiltInPingFormat;
        }
        // The arguments must match what IsPingFormat accepts: two integers, then a double. A
        // change here needs the same change in kExpected and in the built-in format.
        ping->SetTextFormat(format.c_str(), last, average,
                            static_cast<double>(client->GetFrameStatistics().currentFps));
        ping->RebuildText(true);
    }
    // Both view distances are taken over here and not while a slider moves, so a drag from 0.5 to
    // 0.8 with many changes within one period ends in a single Publish. The exact float comparison
    // is enough because the option is a plain copy of the pending value.
    bool changed = false;
    if (options->renderRangeActive != State().pendingActiveViewDistance) {
        options->renderRangeActive = State().pendingActiveViewDistance;
        changed = true;
    }
    if (options->renderRange != State().pendingViewDistance) {
        options->renderRange = State().pendingViewDistance;
        changed = true;
    }
    if (changed) {
        Publish();
    }
}

// ----- steppers

void StepResolution(std::int32_t delta) {
    ClientOptions* options = Options();
    DialogItem* text = Item(Resolution);
    const auto& choices = State().resolutions;
    if (options == nullptr || text == nullptr || choices.empty()) {
        return;
    }
    const std::int32_t last = static_cast<std::int32_t>(choices.size()) - 1;
    // Brings a stale index back into the list before stepping. With six sizes, stepping up from 5
    // stays at 5, as this list does not wrap round.
    const std::int32_t before = std::clamp(text->UserData, 0, last);
    const std::int32_t index = delta > 0 ? std::min(before + 1, last) : std::max(before - 1, 0);
    // Compared with the index as stored, so correcting an out-of-range one counts as a change as
    // well.
    if (index != text->UserData) {
        ShowRestartNotice();
    }
    text->UserData = index;
    options->windowWidth = choices[static_cast<std::size_t>(index)].first;
    options->windowHeight = choices[static_cast<std::size_t>(index)].second;
    // Set with the new size, as in OnWindowMode, whenever the window's form is chosen.
    options->windowPositionReset = true;
    ShowResolution();
}

void StepLanguage(std::int32_t delta) {
    ClientOptions* options = Options();
    DialogItem* text = Item(Language);
    const auto& languages = State().languages;
    if (options == nullptr || text == nullptr || languages.empty()) {
        return;
    }
    const auto count = static_cast<std::int32_t>(languages.size());
    std::int32_t index = text->UserData + delta;
    // Wraps round at both ends: with two languages, up from 1 gives 0 and down from 0 gives 1.
    // This relies on steps of one.
    index = index >= count ? 0 : (index < 0 ? count - 1 : index);
    text->UserData = index;
    ShowRestartNotice();
    SetText(Language, languages[static_cast<std::size_t>(index)].second);
    // The code is stored, not the index, since the index depends on the list built at this
    // opening.
    options->languageCode = languages[static_cast<std::size_t>(index)].first;
}

// A level stepper: the next level, the notice when it may move, then the
// text and the option from `apply`.
template <class Apply>
void StepLevel(Control control, bool up, Apply apply) {
    DialogItem* text = Item(control);
    if (text == nullptr) {
        return;
    }
    const std::int32_t level = text->UserData;
    // Mirrors the limits in StepLevelUp and StepLevelDown: up from 16 and down from 0 change
    // nothing and bring no notice. Change the limits in both places together.
    if (up ? level <= 15 : level >= 1) {
        ShowRestartNotice();
    }
    text->UserData = up ? options_menu::StepLevelUp(level) : options_menu::StepLevelDown(level);
    // Receives the level after the step, and runs at the ends of the scale too.
    apply(text->UserData);
}

void StepAntialiasing(bool up) {
    StepLevel(Antialiasing, up, [](std::int32_t level) {
        SetText(Antialiasing, AntialiasingText(level));
        if (ClientOptions* options = Options()) {
            options->antialiasingLevel = level;
        }
        // The new level is in the options before the rebuild is asked for and the settings are
        // published, so Publish hands on the new value.
        GetFrameBufferSettings().rebuild = 1;
        Publish();
    });
}

// Stores the level without publishing it. Level 0 has no name of its own here and reads "0x".
void StepAnisotropy(bool up) {
    StepLevel(Anisotropying, up, [](std::int32_t level) {
        SetText(Anisotropying, Format("%dx", level));
        if (ClientOptions* options = Options()) {
            options->anisotropyLevel = level;
        }
    });
}

// One stepper for both quality settings: the member pointer says which option to write, and
// keyFormat, which must take one int, gives the text key for the new value.
void StepQuality(Control control, std::int32_t delta, std::int32_t maximum, const char* keyFormat,
                 std::int32_t ClientOptions::*field) {
    DialogItem* text = Item(control);
    ClientOptions* options = Options();
    if (text == nullptr || options == nullptr) {
        return;
    }
    // Stops at the ends: shadow quality 8 plus 1 is cut back to 8, equals the old value and brings
    // no notice.
    const std::int32_t value = std::clamp(text->UserData + delta, 0, maximum);
    if (value != text->UserData) {
        ShowRestartNotice();
    }
    text->UserData = value;
    SetText(control, Text(Format(keyFormat, value)));
    options->*field = value;
}

// ----- switches

void ApplyGammaBound() {
    ClientOptions* options = Options();
    if (options == nullptr) {
        return;
    }
    const float before = options->shaderGamma;
    // With the lights off 0.4 is an upper bound, with them on 0.7 is a lower one. Gamma 0.5 drops
    // to 0.4 when the lights go off and rises to 0.7 when they come on; the earlier 0.5 is not
    // remembered.
    if (options->lightingDisabled && options->shaderGamma > kGammaLightsOff) {
        options->shaderGamma = kGammaLightsOff;
    } else if (!options->lightingDisabled && options->shaderGamma < kGammaLightsOn) {
        options->shaderGamma = kGammaLightsOn;
    }
    if (options->shaderGamma != before) {
        // The knob follows the corrected value without its hook, as the publishing below covers
        // the change.
        SetSliderDirectly(ControlGamma, options->shaderGamma);
    }
    // Done even when gamma stayed the same, because the switches that call this have changed
    // another option. Publishing comes before ApplyGamma, as in OnSlider.
    Publish();
    GetShaderProgramManager().ApplyGamma();
}

// Toggles the option behind a switch and makes the switch follow it.
void Toggle(Control control, bool& setting) {
    // The reference leads into the client's options, so the setting flips even if the control is
    // missing. The check is set from the setting, not from the button's own state.
    setting = !setting;
    SetCheck(control, setting);
}

void OnWindowMode() {
    // Not tested for null here: the handler must be called through WithOptions. The same holds for
    // OnUseMinFps, OnControlWasd and the terrain handlers.
    ClientOptions* options = Options();
    Toggle(WindowMode, options->fullScreen);
    ShowRestartNotice();
    if (Item(DisableVSync) != nullptr) {
        // Full screen turns vertical sync on and window mode turns it off, replacing the user's
        // choice, but only in a dialog that has the switch. The swap interval changes at once,
        // while the mode change brings the restart notice.
        options->vsyncDisabled = !options->fullScreen;
        SetCheck(DisableVSync, options->vsyncDisabled);
        SwapIntervalFromOptions(*options);
    }
    options->windowPositionReset = true;
}

void OnUseMinFps() {
    ClientOptions* options = Options();
    Toggle(UseMinFps, options->useMinFps);
    // Asked for after the toggle. The director wants seconds per frame, so 60 frames become 1/60;
    // a rate of zero or less leaves its interval as it was and avoids dividing by zero.
    const float fps = GetTargetFps();
    if (fps > 0.0f) {
        // The director restarts a running frame loop with the new pace.
        engine::Director::getInstance()->setAnimationInterval(1.0f / fps);
    }
}

void OnControlWasd() {
    ClientOptions* options = Options();
    // Any scheme other than WASD counts as the other side, so the first click leads to WASD and
    // the next to the mouse.
    options->controlScheme = options->controlScheme == ClientOptions::kControlWasd ? ClientOptions::kControlMouse
                                                                                   : ClientOptions::kControlWasd;
    SetCheck(ControlWASD, options->controlScheme == ClientOptions::kControlWasd);
}

// ----- terrain switches

void OnTerrainLayers() {
    ClientOptions* options = Options();
    // Switching on needs 3D textures; switching off works without them. Where they are missing,
    // the option stays off and SetCheck clears the button.
    options->terrainLayers = !options->terrainLayers && gl_HasTexture3D();
    const bool on = options->terrainLayers;
    SetCheck(TerrainLayers, on);
    // Normal maps and PBR follow the layers both ways, so one click turns all three on or off. An
    // option whose control the dialog lacks is not touched.
    if (Item(TerrainNormal) != nullptr) {
        SetCheck(TerrainNormal, on);
        options->terrainNormal = on;
    }
    if (Item(TerrainPbr) != nullptr) {
        SetCheck(TerrainPbr, on);
        options->terrainPbr = on;
    }
    ShowRestartNotice();
}

bool NormalMapsBlocked(const ClientOptions& options) {
    // Lighting is judged by the value in effect, not by lightingDisabled, which the DisableLight
    // switch toggles; the layers are judged by the option as it stands now.
    return options.lightingDisabledInEffect || options.normalMapsOffInEffect || !options.terrainLayers;
}

void OnTerrainNormal() {
    ClientOptions* options = Options();
    // The block matters for switching on; an option that is on can be switched off regardless.
    options->terrainNormal = !options->terrainNormal && !NormalMapsBlocked(*options);
    SetCheck(TerrainNormal, options->terrainNormal);
    // PBR follows in both directions, since OnTerrainPbr accepts it only together with normal
    // maps.
    if (Item(TerrainPbr) != nullptr) {
        SetCheck(TerrainPbr, options->terrainNormal);
        options->terrainPbr = options->terrainNormal;
    }
    ShowRestartNotice();
}

void OnTerrainPbr() {
    ClientOptions* options = Options();
    // Unlike its neighbours this changes no other option: with normal maps off the click has no
    // effect instead of turning them on.
    options->terrainPbr = !options->terrainPbr && !NormalMapsBlocked(*options) && options->terrainNormal;
    SetCheck(TerrainPbr, options->terrainPbr);
    ShowRestartNotice();
}

// ----- movement and reinstall

void OnMoveType(bool speed) {
    Client* client = GetClient();
    if (client == nullptr) {
        return;
    }
    // The interface makes the change, and the buttons are then set from the option read back, so
    // they show what was really stored. Clicking the active one again keeps it checked.
    client->GetInterface().SetMoveType(speed);
    SetCheck(MoveTypeSpeed, client->GetOptions().moveType);
    SetCheck(MoveTypeControl, !client->GetOptions().moveType);
}

void OnReinstall() {
    engine::FileUtils* files = engine::FileUtils::getInstance();
    const std::string marker = options_menu::ReinstallMarkerPath();
    // Both notices go first, whichever was showing; the reinstall one comes back below only when
    // the marker is written.
    SetItemVisible(Item(ReInstallInfo), false);
    SetItemVisible(Item(NeedRestart), false);
    // The file decides the direction: if it is there, this click withdraws the request by removing
    // it.
    if (files->fileExists(marker)) {
        SetCheck(ReInstall, false);
        files->removeFile(marker);
        return;
    }
    SetCheck(ReInstall, true);
    // The check on opening and the one above look at whether the file exists, not at its text.
    files->writeStringToFile(kReinstallMarkerText, marker);
    SetItemVisible(Item(ReInstallInfo), true);
}

// ----- sliders

void OnSlider(Control control, float position) {
    ClientOptions* options = Options();
    if (options == nullptr) {
        return;
    }
    // Positions run from 0 to 1. Sound, music, gamma and camera act at once; the two view
    // distances wait for EverySecond.
    switch (control) {
    case ControlSound:
        // The fraction is dropped, not rounded: 0.756 is stored as 75.
        options->soundVolume = static_cast<std::int32_t>(position * kPercent);
        SoundSystem::getInstance()->ApplyMusicVolume();
        break;
    case ControlMusic:
        options->musicVolume = static_cast<std::int32_t>(position * kPercent);
        SoundSystem::getInstance()->ApplyMusicVolume();
        break;
    case ControlDistanceView:
        State().pendingViewDistance = position;
        break;
    case ControlDistanceViewActive:
        State().pendingActiveViewDistance = position;
        break;
    case ControlGamma:
        options->shaderGamma = position;
        Publish();
        GetShaderProgramManager().ApplyGamma();
        break;
    case ControlDistanceCamera: {
        const float minimum = GetCameraDistanceMin();
        const float maximum = GetCameraDistanceMax();
        const float distance = minimum + (maximum - minimum) * position;
        // With bounds 5 and 25, position 0.25 gives 5 + 20 * 0.25 = 10. The option is written only
        // if the camera accepts the distance, so the two do not drift apart; the tests are strict,
        // so a distance equal to a bound is not passed on.
        if (minimum < distance && distance < maximum && SetCameraDistanceInRange(distance)) {
            options->cameraDistance = distance;
        }
        break;
    }
    default:
        break;
    }
}

// ----- hooks

template <Control C>
void Slide(DialogItem* item, std::int32_t) {
    // The control is a template argument because the hook is a plain function that can carry no
    // data. The position is read from the slider itself, and the hook's number is ignored.
    if (const auto* slider = dynamic_cast<const DialogSlider*>(item)) {
        OnSlider(C, slider->GetPosition());
    }
}

void Hook(Control control, DialogHookFunction function) {
    if (DialogItem* item = Item(control)) {
        // The Control range decides the event: sliders report a change of position, the rest a
        // click. A slider placed outside the range in the enum would wait for clicks.
        item->SetHookEvent(control >= ControlSound && control <= ControlDistanceCamera ? DialogHook::SliderChange
                                                                                       : DialogHook::ButtonClick,
                           function);
    }
}

// Guards the handlers that use the options without a test: with no client the step is skipped. It
// takes a plain function pointer, so the lambdas passed in cannot capture anything.
void WithOptions(void (*step)(ClientOptions&)) {
    if (ClientOptions* options = Options()) {
        step(*options);
    }
}

// Called by Open after the lookup; Hook passes over controls the dialog lacks. Handlers that need
// a restart to take effect show the notice, while those for colour, detail and effects just flip
// their option.
void RegisterHooks() {
    Hook(ResolutionInc, [](DialogItem*, std::int32_t) { StepResolution(1); });
    Hook(ResolutionDec, [](DialogItem*, std::int32_t) { StepResolution(-1); });
    Hook(LanguageInc, [](DialogItem*, std::int32_t) { StepLanguage(1); });
    Hook(LanguageDec, [](DialogItem*, std::int32_t) { StepLanguage(-1); });
    Hook(AntialiasingInc, [](DialogItem*, std::int32_t) { StepAntialiasing(true); });
    Hook(AntialiasingDec, [](DialogItem*, std::int32_t) { StepAntialiasing(false); });
    Hook(AnisotropyingInc, [](DialogItem*, std::int32_t) { StepAnisotropy(true); });
    Hook(AnisotropyingDec, [](DialogItem*, std::int32_t) { StepAnisotropy(false); });
    Hook(ShadowInc, [](DialogItem*, std::int32_t) {
        StepQuality(Shadow, 1, kMaxShadowQuality, "options_shadow_%d", &ClientOptions::shadowQuality);
    });
    Hook(ShadowDec, [](DialogItem*, std::int32_t) {
        StepQuality(Shadow, -1, kMaxShadowQuality, "options_shadow_%d", &ClientOptions::shadowQuality);
    });
    Hook(QualityGraphicsInc, [](DialogItem*, std::int32_t) {
        StepQuality(QualityGraphics, 1, kMaxGraphicsQuality, "options_quality_graphics_%d",
                    &ClientOptions::graphicsQuality);
    });
    Hook(QualityGraphicsDec, [](DialogItem*, std::int32_t) {
        StepQuality(QualityGraphics, -1, kMaxGraphicsQuality, "options_quality_graphics_%d",
                    &ClientOptions::graphicsQuality);
    });
    Hook(WindowMode, [](DialogItem*, std::int32_t) { WithOptions([](ClientOptions&) { OnWindowMode(); }); });
    Hook(DisableSound, [](DialogItem*, std::int32_t) {
        WithOptions([](ClientOptions& o) {
            Toggle(DisableSound, o.soundDisabled);
            ShowRestartNotice();
        });
    });
    Hook(DisableColor, [](DialogItem*, std::int32_t) {
        WithOptions([](ClientOptions& o) { Toggle(DisableColor, o.colorDisabled); });
    });
    Hook(DisableDetail, [](DialogItem*, std::int32_t) {
        WithOptions([](ClientOptions& o) { Toggle(DisableDetail, o.detailDisabled); });
    });
    Hook(DisableEffect, [](DialogItem*, std::int32_t) {
        WithOptions([](ClientOptions& o) { Toggle(DisableEffect, o.effectsDisabled); });
    });
    Hook(DisableSnow, [](DialogItem*, std::int32_t) {
        WithOptions([](ClientOptions& o) {
            Toggle(DisableSnow, o.snowDisabled);
            ShowRestartNotice();
        });
    });
    Hook(EnableDebug, [](DialogItem*, std::int32_t) {
        WithOptions([](ClientOptions& o) {
            Toggle(EnableDebug, o.debugEnabled);
            ShowRestartNotice();
        });
    });
    Hook(DisableVSync, [](DialogItem*, std::int32_t) {
        WithOptions([](ClientOptions& o) {
            Toggle(DisableVSync, o.vsyncDisabled);
            // Applied right after the toggle, so no restart notice is needed.
            SwapIntervalFromOptions(o);
        });
    });
    Hook(UseMinFps, [](DialogItem*, std::int32_t) { WithOptions([](ClientOptions&) { OnUseMinFps(); }); });
    Hook(DisableLight, [](DialogItem*, std::int32_t) {
        WithOptions([](ClientOptions& o) {
            Toggle(DisableLight, o.lightingDisabled);
            ShowRestartNotice();
            // Comes after the toggle, because the gamma bound depends on the new lightingDisabled;
            // it also publishes the options.
            ApplyGammaBound();
        });
    });
    Hook(DisableNormal, [](DialogItem*, std::int32_t) {
        WithOptions([](ClientOptions& o) {
            Toggle(DisableNormal, o.normal2Disabled);
            ShowRestartNotice();
            // The bound looks at lightingDisabled alone, so this toggle does not move it, but the
            // call publishes the changed option too.
            ApplyGammaBound();
        });
    });
    Hook(ControlWASD, [](DialogItem*, std::int32_t) { WithOptions([](ClientOptions&) { OnControlWasd(); }); });
    Hook(TerrainLayers, [](DialogItem*, std::int32_t) { WithOptions([](ClientOptions&) { OnTerrainLayers(); }); });
    Hook(TerrainNormal, [](DialogItem*, std::int32_t) { WithOptions([](ClientOptions&) { OnTerrainNormal(); }); });
    Hook(TerrainPbr, [](DialogItem*, std::int32_t) { WithOptions([](ClientOptions&) { OnTerrainPbr(); }); });
    // The two buttons call one handler with opposite values and need no WithOptions, as OnMoveType
    // tests the client itself.
    Hook(MoveTypeControl, [](DialogItem*, std::int32_t) { OnMoveType(false); });
    Hook(MoveTypeSpeed, [](DialogItem*, std::int32_t) { OnMoveType(true); });
    Hook(ReInstall, [](DialogItem*, std::int32_t) { OnReinstall(); });
    // Each slider gets its own instance of Slide, which tells OnSlider where the position came
    // from.
    Hook(ControlSound, &Slide<ControlSound>);
    Hook(ControlMusic, &Slide<ControlMusic>);
    Hook(ControlDistanceView, &Slide<ControlDistanceView>);
    Hook(ControlDistanceViewActive, &Slide<ControlDistanceViewActive>);
    Hook(ControlGamma, &Slide<ControlGamma>);
    Hook(ControlDistanceCamera, &Slide<ControlDistanceCamera>);
}

} // namespace

// Ties the dialog's life to the shared state: Create fills it, Update runs the timed step, Destroy
// drops the item pointers. Clicks and drags do not pass through this switch but through the hooks
// set in Open. Apart from tooltip requests, messages go on to the default worker after the work
// here.
std::int32_t Menu_Options(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2) {
    switch (message) {
    case DialogMessage::Create:
        if (item != nullptr) {
            Open(item);
        }
        break;
    case DialogMessage::Update:
        EverySecond();
        break;
    case DialogMessage::ToolTipsRequest:
        // Answered with 0 directly, so the default worker does not see the request.
        return 0;
    case DialogMessage::Destroy:
        // The items go away with the dialog; cleared pointers make a later SetText, SetCheck or
        // EverySecond pass them over instead of touching dead items.
        State().controls = {};
        break;
    default:
        break;
    }
    return DialogItem::DefaultWorker(item, message, param1, param2);
}

void RegisterOptionsWorkFunctions(DialogSystem& system) {
    system.AddWorkFunction("Menu_Options", &Menu_Options);
}
