#pragma once

#include <functional>
#include <list>
#include <string>

namespace engine {
class Sprite;
} // namespace engine

// The game's sprite sheets: texture atlases described by property lists,
// listed in "textures/atlas/SpriteSheet.xml", loaded asynchronously during
// start-up; and sprites made by name from a sheet frame, a cached texture or
// a texture file.
class SpriteSheetManager {
public:
    static constexpr const char* kListFileName = "textures/atlas/SpriteSheet.xml";

    struct Sheet {
        std::string plist;       // name below the prefix + ".plist"
        std::string texturePath; // the texture file found for the name
        bool loaded = false;
    };

    // Made on first use; deleted when the main scene leaves.
    static SpriteSheetManager* getInstance();
    static void destroyInstance();

    // Reads the sheet list: false when the file is missing or malformed or
    // has no "SpriteSheets" element. Sheets whose texture is missing are left
    // out.
    bool LoadList(const std::string& fileName);
    // Starts the asynchronous load of every listed sheet, in list order.
    // With no sheet to wait for (sheets disabled or none listed) the start
    // continues at once.
    void LoadAsync();
    // The completion of one sheet's load, on the main thread. A failure is
    // fatal (the game data is damaged). When no sheet is left pending the
    // start continues.
    void afterAsyncLoad(Sheet* sheet, bool success);

    // What runs once the last sheet has arrived: the client's start moves on
    // to its started state.
    void SetAllLoadedHandler(std::function<void()> handler) { allLoaded_ = std::move(handler); }

    // An autoreleased sprite: the sheet frame of that name (while sheets are
    // enabled), else the cached texture of that name, else the texture file;
    // null when there is none.
    engine::Sprite* CreateSprite(const std::string& name);

    bool IsEnabled() const { return enabled_; }
    const std::list<Sheet>& GetSheets() const { return sheets_; }
    std::list<Sheet>& GetSheets() { return sheets_; }

    SpriteSheetManager(const SpriteSheetManager&) = delete;
    SpriteSheetManager& operator=(const SpriteSheetManager&) = delete;

private:
    SpriteSheetManager() = default;
    ~SpriteSheetManager() = default;

    bool AnyPending() const;
    void ContinueStart();

    // A list keeps every record's address while completions hold it.
    std::list<Sheet> sheets_;
    bool enabled_ = true;
    std::function<void()> allLoaded_;
};
