// The dialog system's configuration: "ui/ui.xml" and the files it names,
// the localisation, and the small services that read the loaded lists.
// Sections: helpers, loading, groups, rectangles, fonts, localisation,
// sounds, lookups, picture sizes.
#include "classes/client/dialogsystem/dialog_system.h"

#include "classes/common/client_services.h"
#include "classes/common/file_helper.h"
#include "classes/common/sound_system.h"
#include "classes/common/sprite_sheet_manager.h"
#include "classes/common/xml_helper.h"
#include "engine/audio/audio_engine.h"
#include "engine/core/log.h"
#include "engine/frame/director.h"
#include "engine/platform/system_font_locator.h"
#include "engine/renderer/texture_2d.h"
#include "engine/renderer/texture_cache.h"
#include "engine/scene/sprite.h"
#include "engine/scene/sprite_frame.h"
#include "engine/scene/sprite_frame_cache.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>

namespace {

// The language file path is this folder, the language code and the extension joined, so code "en"
// gives "ui/localization/en.xml".
constexpr const char* kLocalizationFolder = "ui/localization/";
constexpr const char* kLocalizationExtension = ".xml";
constexpr const char* kFallbackLanguage = "en";
constexpr const char* kTrueTypeExtension = ".ttf";
constexpr std::int32_t kDefaultSoundVolumePercent = 100;
constexpr float kPercent = 100.0f;
// Returned by PlaySound and PlayMusic when the sound list has no entry for the number asked for;
// list numbers start at 1. SoundSystem::kNoSound instead reports that the entry exists but could
// not be played.
constexpr std::int32_t kNoSoundEntry = 0;

// --- helpers

std::string truncated(std::string text, std::size_t maxChars) {
    // The limit counts bytes, and text beyond it is dropped without a log line.
    if (text.size() > maxChars) {
        text.resize(maxChars);
    }
    return text;
}

// A missing element and a missing attribute both give "", so callers can pass the result of
// FirstChildElement straight in without testing it for null.
std::string attributeOf(const tinyxml2::XMLElement* element, const char* name) {
    const char* value = element != nullptr ? element->Attribute(name) : nullptr;
    return value != nullptr ? value : "";
}

// QueryIntAttribute leaves out untouched when the attribute is absent or not a number, so the
// default the caller put there survives.
void readInt(const tinyxml2::XMLElement* element, const char* name, std::int32_t& out) {
    if (element != nullptr) {
        element->QueryIntAttribute(name, &out);
    }
}

// Turns a percentage into the engine's 0 to 1 gain: 35 gives 0.35, 150 is clamped to 1 and -20 to
// 0. The fallback counts only when the client has not set the callback.
float volumeOf(const std::function<std::int32_t()>& source, std::int32_t fallbackPercent) {
    const std::int32_t percent = source ? source() : fallbackPercent;
    return std::clamp(static_cast<float>(percent) / kPercent, 0.0f, 1.0f);
}

// The same file however its path is spelt, so that a group file cannot
// include itself through "./" or "../" either.
std::string canonicalPath(const std::string& path) {
    std::error_code error;
    // The error_code overload reports failure instead of throwing, and weakly_canonical accepts a
    // path whose last parts do not exist. On an error the path is compared as it was spelt.
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(path, error);
    return error ? path : canonical.string();
}

bool endsWith(const std::string& text, const char* ending) {
    const std::string_view suffix(ending);
    // The length test has to come first: for a text shorter than the suffix the unsigned
    // subtraction would wrap round. The comparison is case-sensitive.
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The set must not be null, but the level element may be missing; the FontSet then keeps its
// default values.
FontSet readFontLevel(const tinyxml2::XMLElement* set, const char* level) {
    FontSet found;
    const tinyxml2::XMLElement* element = set->FirstChildElement(level);
    readInt(element, "Font", found.fontIndex);
    readInt(element, "Size", found.size);
    return found;
}

} // namespace

// --- loading

bool DialogSystem::LoadConfig(const std::string& path) {
    // uiDocument_ doubles as the "already loaded" mark. It is set once the main file has parsed,
    // so a call that failed to read that file can be repeated, while one that failed later, for
    // example over a rectangle file, cannot.
    if (uiDocument_) {
        engine::log("DialogSystem: the configuration is read once; \"%s\" ignored", path.c_str());
        return false;
    }
    if (registrar_ != nullptr) {
        registrar_(*this, editorMode());
    }
    auto document = std::make_unique<tinyxml2::XMLDocument>();
    if (!LoadXmlFile(*document, path.c_str())) {
        engine::log("DialogSystem: no readable interface configuration \"%s\"", path.c_str());
        return false;
    }
    // The document is kept as a member because the shader records hold element pointers that
    // pictureSize reads long after loading has ended.
    uiDocument_ = std::move(document);
    // The result is ignored on purpose of the flow: missing texts are logged and the rest of the
    // configuration still loads.
    loadLanguageFile();
    const tinyxml2::XMLElement* dialogs = uiDocument_->FirstChildElement("Dialogs");
    const std::string rootDir = truncated(attributeOf(dialogs, "RootDir"), kMaxConfigPathChars);
    if (rootDir.empty()) {
        engine::log("DialogSystem: \"%s\" has no Dialogs element with a RootDir", path.c_str());
        return false;
    }
    // Must come before the groups and rectangles, since both build their file paths from
    // GetDialogsRootDir().
    SetDialogsRootDir(rootDir);
    LoadDialogGroups(dialogs);
    if (!loadRectangles()) {
        return false;
    }
    shaders_.LoadXml(uiDocument_->FirstChildElement("Shaders"));
    const bool winter = client_.isWinterSeason ? client_.isWinterSeason() : IsWinterSeasonOnce();
    if (winter) {
        // The winter entries go over the normal list before buildShaderRecords copies names and
        // elements out of it; an override applied later would not reach shaderRecords_.
        shaders_.OverrideXml(uiDocument_->FirstChildElement("ShadersWinter"));
    }
    buildShaderRecords();
    models_.LoadXml(uiDocument_->FirstChildElement("Models"));
    sounds_.LoadXml(uiDocument_->FirstChildElement("Sounds"));
    loadFonts();
    if (const tinyxml2::XMLElement* styles = uiDocument_->FirstChildElement("Styles")) {
        LoadStyles(styles);
    }
    return true;
}

// The client's callback takes precedence over the global setting. LoadDialogGroups asks again at
// each nesting level.
bool DialogSystem::editorMode() const {
    return client_.isUiEditorMode ? client_.isUiEditorMode() : IsUiEditorMode();
}

// --- groups

void DialogSystem::LoadDialogGroups(const tinyxml2::XMLElement* dialogs) {
    // Null is a normal case here: a group file that includes no further groups has no Dialogs
    // element.
    if (dialogs == nullptr) {
        return;
    }
    loadGroupFiles(dialogs, "GroupDialogs");
    if (editorMode()) {
        loadGroupFiles(dialogs, "GroupToolsDialogs");
    }
}

// Reads the group files named under one element and recurses through LoadDialogGroups for groups
// nested inside them. A file that cannot be used is logged and skipped, and its siblings still
// load.
void DialogSystem::loadGroupFiles(const tinyxml2::XMLElement* dialogs, const char* childName) {
    for (const tinyxml2::XMLElement* group = dialogs->FirstChildElement(childName); group != nullptr;
         group = group->NextSiblingElement(childName)) {
        const std::string fileName = attributeOf(group->FirstChildElement("NameFileInfo"), "Value");
        // Root and file name are joined with no separator added here, so the root directory has to
        // end with its own slash.
        GroupFileRecord record{truncated(GetDialogsRootDir() + fileName, kMaxConfigPathChars),
                               truncated(attributeOf(group, "Name"), kMaxConfigPathChars)};
        // The record is stored before the file is opened, so skipped files take up an index too.
        groupFiles_.push_back(record);
        // Fixed now because nested groups append their own records during the recursion below. If
        // this group is record 0 and it includes one other, the vector's last index is 1 by the
        // time LoadDialogsInfo runs, yet these dialogs still belong to 0.
        const auto groupIndex = static_cast<std::int32_t>(groupFiles_.size() - 1);
        const std::string found = FindFileInSearchPaths(record.path);
        const std::string identity = canonicalPath(found);
        // groupPath_ holds just the files open on the current branch, not all files read so far. A
        // including B including A is refused, while A including both B and C, with C including B
        // again, is allowed and reads B twice.
        if (!found.empty() && std::find(groupPath_.begin(), groupPath_.end(), identity) != groupPath_.end()) {
            engine::log("DialogSystem: group file \"%s\" includes itself: refused", record.path.c_str());
            continue;
        }
        tinyxml2::XMLDocument file;
        if (!LoadXmlFile(file, found.c_str())) {
            engine::log("DialogSystem: group file \"%s\" missing or malformed: skipped", record.path.c_str());
            continue;
        }
        groupPath_.push_back(identity);
        // Nested groups load before this file's own dialogs. Both calls read elements of the local
        // document, which is destroyed at the end of the iteration, so pointers into it must not
        // be kept.
        LoadDialogGroups(file.FirstChildElement("Dialogs"));
        LoadDialogsInfo(file.FirstChildElement("DialogsInfo"), groupIndex);
        // Must match the push above; a path left behind would make a later, legitimate include of
        // the same file look like a cycle.
        groupPath_.pop_back();
    }
}

// --- rectangles

// A rectangle file that cannot be read fails the whole configuration: items
// would be placed by rectangles that do not exist.
bool DialogSystem::loadRectangles() {
    rectangleFiles_.LoadXml(uiDocument_->FirstChildElement("RectangleFiles"));
    // List entries are numbered from 1 up to and including Count().
    for (std::int32_t n = 1; n <= rectangleFiles_.Count(); ++n) {
        const ResourceListEntry* entry = rectangleFiles_.GetEntry(n);
        const std::string path = truncated(GetDialogsRootDir() + entry->name, kMaxConfigPathChars);
        tinyxml2::XMLDocument file;
        const tinyxml2::XMLElement* rectangles = nullptr;
        if (LoadXmlFile(file, FindFileInSearchPaths(path).c_str())) {
            rectangles = file.FirstChildElement("Rectangles");
        }
        // One test covers a file that did not load and a file without the expected root element,
        // as both leave the pointer null. Rectangles of earlier files stay in rects_ when this
        // fails.
        if (rectangles == nullptr) {
            engine::log("DialogSystem: rectangle file \"%s\" missing, malformed or without Rectangles", path.c_str());
            return false;
        }
        for (const tinyxml2::XMLElement* rect = rectangles->FirstChildElement("Rect"); rect != nullptr;
             rect = rect->NextSiblingElement("Rect")) {
            NamedRect named;
            named.fileIndex = entry->handle;
            // FindRect compares with this shortened name, so a lookup by a name longer than the
            // limit finds nothing.
            named.Name = truncated(attributeOf(rect, "Name"), kMaxRectNameChars);
            readInt(rect, "X", named.X);
            readInt(rect, "Y", named.Y);
            readInt(rect, "W", named.W);
            readInt(rect, "H", named.H);
            rects_.push_back(std::move(named));
        }
    }
    return true;
}

// --- fonts

void DialogSystem::loadFonts() {
    const tinyxml2::XMLElement* fonts = uiDocument_->FirstChildElement("Fonts");
    if (fonts == nullptr) {
        return;
    }
    for (const tinyxml2::XMLElement* resource = fonts->FirstChildElement("Resource"); resource != nullptr;
         resource = resource->NextSiblingElement("Resource")) {
        // Unlike group and rectangle files, font files are looked up by their plain name, without
        // the dialogs root directory.
        const std::string name = attributeOf(resource, "Name");
        tinyxml2::XMLDocument file;
        if (!LoadXmlFile(file, FindFileInSearchPaths(name).c_str())) {
            engine::log("DialogSystem: font file \"%s\" missing or malformed: skipped", name.c_str());
            continue;
        }
        loadFontFile(file);
    }
    // Fonts name families (the desktop's font mapper finds the closest face)
    // or TrueType files of the game data.
    std::optional<engine::SystemFontLocator> locator;
    // Adds one record per font in the order of fonts_, so a font's record sits at the same
    // position as its entry.
    for (const FontEntry& font : fonts_) {
        FontRecord record;
        record.fontId = font.index;
        if (endsWith(font.Name, kTrueTypeExtension)) {
            record.fontFile = font.Name;
        } else {
            // The locator is created at the first font that is named by family and shared by the
            // rest; a list made up of TrueType files does without it.
            if (!locator) {
                locator.emplace();
            }
            engine::SystemFontLocator::FontFile found;
            if (locator->locate(font.Name, found)) {
                record.fontFile = found.path;
            } else {
                engine::log("DialogSystem: no system font for \"%s\"", font.Name.c_str());
            }
        }
        // Stored even when no font file was found, with fontFile left empty, so that the following
        // records keep their positions.
        fontRecords_.push_back(std::move(record));
    }
}

void DialogSystem::loadFontFile(const tinyxml2::XMLDocument& file) {
    if (const tinyxml2::XMLElement* fonts = file.FirstChildElement("Fonts")) {
        for (const tinyxml2::XMLElement* font = fonts->FirstChildElement("Font"); font != nullptr;
             font = font->NextSiblingElement("Font")) {
            FontEntry entry;
            entry.Name = attributeOf(font, "Name");
            readInt(font, "Weight", entry.Weight);
            readInt(font, "Italic", entry.Italic);
            readInt(font, "Underline", entry.Underline);
            readInt(font, "StrikeOut", entry.StrikeOut);
            // Taken before the push, so it equals the entry's position. Numbering runs on across
            // files: after a first file with three fonts, the next file starts at 3.
            entry.index = static_cast<std::int32_t>(fonts_.size());
            fonts_.push_back(std::move(entry));
        }
    }
    if (const tinyxml2::XMLElement* sets = file.FirstChildElement("FontSet")) {
        for (const tinyxml2::XMLElement* set = sets->FirstChildElement("Set"); set != nullptr;
             set = set->NextSiblingElement("Set")) {
            FontSetLevels levels;
            levels.Name = attributeOf(set, "Name");
            levels.sd = readFontLevel(set, "sd");
            levels.hd = readFontLevel(set, "hd");
            levels.fullhd = readFontLevel(set, "fullhd");
            // A later set of the same name replaces the earlier one, also across font files.
            fontSets_.insert_or_assign(levels.Name, levels);
        }
    }
}

// --- localisation

// The player's language, else English (which the client then goes on
// with). A file that does not parse leaves the texts as they are.
bool DialogSystem::loadLanguageFile() {
    std::string code = client_.getLanguageCode ? client_.getLanguageCode() : GetLanguageCode();
    std::string path = FindFileInSearchPaths(kLocalizationFolder + code + kLocalizationExtension);
    // An empty path means the file was not found. A file that exists but does not parse is not
    // replaced by English.
    if (path.empty()) {
        engine::log("DialogSystem: no texts of language \"%s\": English instead", code.c_str());
        code = kFallbackLanguage;
        path = FindFileInSearchPaths(kLocalizationFolder + code + kLocalizationExtension);
        if (client_.setLanguageCode) {
            client_.setLanguageCode(code);
        }
    }
    tinyxml2::XMLDocument file;
    if (!LoadXmlFile(file, path.c_str())) {
        engine::log("DialogSystem: texts of language \"%s\" missing or malformed", code.c_str());
        return false;
    }
    localization_.Load(file);
    labelCache_.LoadGlyphText();
    return true;
}

bool DialogSystem::ReloadLocalization() {
    // The outcome is not passed on: a failed load is logged, the current texts stay, and the
    // caller still gets true.
    loadLanguageFile();
    return true;
}

bool DialogSystem::FindLocalizedText(const std::string& key, std::string& text) const {
    // Tells a missing key from an empty text, and leaves the caller's string untouched when the
    // key is missing.
    if (!localization_.Contains(key)) {
        return false;
    }
    text = localization_.Find(key);
    return true;
}

// --- sounds

std::int32_t DialogSystem::PlaySound(std::int32_t n) {
    const ResourceListEntry* entry = sounds_.GetEntry(n);
    if (entry == nullptr) {
        return kNoSoundEntry;
    }
    SoundSystem* sound = SoundSystem::getInstance();
    // While the sound system is paused, effects are dropped rather than queued, unlike music.
    if (!sound->audioAvailable || sound->paused) {
        return SoundSystem::kNoSound;
    }
    return sound->Play(entry->name, false, volumeOf(client_.getSoundVolume, kDefaultSoundVolumePercent));
}

// Music starts even while the window is in the background, paused at once,
// so that it resumes when the window comes back.
std::int32_t DialogSystem::PlayMusic(std::int32_t n) {
    using engine::experimental::AudioEngine;
    const ResourceListEntry* entry = sounds_.GetEntry(n);
    // Tested before the current track is stopped, so an unknown number leaves the music playing.
    if (entry == nullptr) {
        return kNoSoundEntry;
    }
    SoundSystem* sound = SoundSystem::getInstance();
    if (!sound->audioAvailable) {
        return SoundSystem::kNoSound;
    }
    // One track plays at a time: the old one is stopped and forgotten before the new one starts.
    // If the new path turns out empty, the result is silence.
    if (sound->currentMusic != SoundSystem::kNoMusic) {
        AudioEngine::stop(sound->currentMusic);
        sound->currentMusic = SoundSystem::kNoMusic;
    }
    const std::string path = SoundSystem::SoundPath(entry->name);
    const float volume = volumeOf(client_.getMusicVolume, ClientGetMusicVolume());
    const std::int32_t id = path.empty() ? SoundSystem::kNoSound : AudioEngine::play2d(path, true, volume);
    // Pausing needs a valid id, hence the second test.
    if (sound->paused && id != SoundSystem::kNoSound) {
        AudioEngine::pause(id);
    }
    sound->currentMusic = id;
    return id;
}

// --- lookups

FontSet DialogSystem::FindFontSet(const std::string& name) const {
    // An unknown name gives a default FontSet; the overload below tells that case apart from a set
    // that was found.
    auto found = fontSets_.find(name);
    if (found == fontSets_.end()) {
        return FontSet{};
    }
    // Levels are tested from the highest down, and a height equal to a threshold already belongs
    // to the higher level. The choice is made at lookup, so a changed window height takes effect
    // at the next call.
    if (windowHeight_ >= kFullHdMinHeightPx) {
        return found->second.fullhd;
    }
    return windowHeight_ >= kHdMinHeightPx ? found->second.hd : found->second.sd;
}

bool DialogSystem::FindFontSet(const std::string& name, FontSet& found) const {
    if (fontSets_.count(name) == 0) {
        return false;
    }
    found = FindFontSet(name);
    return true;
}

const NamedRect* DialogSystem::FindRect(const std::string& name) const {
    // A linear search in load order: with duplicate names the first one loaded wins. The pointer
    // refers into rects_ and holds only while that container is not changed.
    auto found =
        std::find_if(rects_.begin(), rects_.end(), [&name](const NamedRect& rect) { return rect.Name == name; });
    return found != rects_.end() ? &*found : nullptr;
}

void DialogSystem::buildShaderRecords() {
    // Clearing first keeps a rebuild from duplicating records. Entry n of the list lands at
    // position n - 1, which GetShaderRecord relies on.
    shaderRecords_.clear();
    for (std::int32_t n = 1; n <= shaders_.Count(); ++n) {
        const ResourceListEntry* entry = shaders_.GetEntry(n);
        shaderRecords_.push_back(ShaderRecord{entry->name, entry->element});
    }
}

const ShaderRecord* DialogSystem::GetShaderRecord(std::int32_t oneBasedIndex) const {
    // With three records, 1 to 3 are valid, and 0 and 4 give null. The first test is what stops 0,
    // which would otherwise pass the size test and index before the start.
    if (oneBasedIndex < 1 || static_cast<std::size_t>(oneBasedIndex) > shaderRecords_.size()) {
        return nullptr;
    }
    return &shaderRecords_[static_cast<std::size_t>(oneBasedIndex - 1)];
}

std::size_t DialogSystem::CountWorkFunctions(std::int32_t kind) const {
    switch (kind) {
    case 0:
        return workers_.size();
    case 1:
        return loops_.size();
    case 2:
        return shows_.size();
    default:
        return 0;
    }
}

// --- picture sizes

namespace {

// Tries the sources in turn: the size declared in the configuration, a sprite sheet frame, a
// texture already in the cache, and finally a sprite created just to be measured.
engine::Size pictureSize(const ShaderRecord& record) {
    const char* offsetRect = record.element != nullptr ? record.element->Attribute("OffsetRect") : nullptr;
    float left = 0.0f;
    float top = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    // All four numbers are required, though left and top are read only to get past them. "10 20 64
    // 32" gives 64 by 32; "10 20 64" yields three values and falls through to the picture itself.
    if (offsetRect != nullptr && std::sscanf(offsetRect, "%f %f %f %f", &left, &top, &width, &height) == 4) {
        return engine::Size(width, height);
    }
    SpriteSheetManager* sheets = SpriteSheetManager::getInstance();
    if (sheets->IsEnabled()) {
        if (engine::SpriteFrame* frame = engine::SpriteFrameCache::getInstance()->getSpriteFrameByName(record.name)) {
            return frame->getRect().size;
        }
    }
    engine::Director* director = engine::Director::getInstanceIfExists();
    if (director != nullptr && director->getTextureCache() != nullptr) {
        if (engine::Texture2D* texture = director->getTextureCache()->getTextureForKey(record.name)) {
            const float scale = director->getContentScaleFactor();
            // Converts pixels to the engine's units: 256 pixels at a content scale of 2 give 128.
            return engine::Size(static_cast<float>(texture->getPixelsWide()) / scale,
                                static_cast<float>(texture->getPixelsHigh()) / scale);
        }
    }
    engine::Sprite* sprite = sheets->CreateSprite(record.name);
    return sprite != nullptr ? sprite->getContentSize() : engine::Size();
}

} // namespace

engine::Size ShaderVariant::GetSize() {
    // Zero in both fields means the size is not known yet. The first successful lookup is stored
    // in them, so later calls skip the search; a picture that measured zero, or an index without a
    // record, is looked up again next time. A variant with just one side set is returned as it is.
    if (width == 0.0f && height == 0.0f) {
        if (const ShaderRecord* record = GetDialogServices().GetShaderRecord(shaderIndex)) {
            const engine::Size size = pictureSize(*record);
            width = size.width;
            height = size.height;
        }
    }
    return engine::Size(width, height);
}
