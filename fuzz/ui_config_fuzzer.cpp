// Feeds arbitrary bytes to the interface configuration's load in one of five
// roles: as "ui/ui.xml", a dialog group file, a rectangle file, a font file
// or the language file, the other four files staying valid. The input's
// length picks the role, so that every seed is taken whole and mutations
// move it between the roles. The group file names itself, so a group read
// from the bytes may too. Every style read is then applied to an item of
// each kind it may style.

#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_button.h"
#include "classes/client/dialogsystem/dialogitems/dialog_image.h"
#include "classes/client/dialogsystem/dialogitems/dialog_list.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text_field.h"
#include "classes/client/dialogsystem/dialogitems/item_styles.h"
#include "engine/platform/file_utils.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

char configFolder[] = "/tmp/ui-config-fuzz-XXXXXX";

struct ConfigFile {
    const char* name; // below the folder
    const char* validText;
};
constexpr ConfigFile kFiles[] = {
    {"ui/ui.xml", "<Dialogs RootDir=\"f/\"><GroupDialogs Name=\"G\"><NameFileInfo Value=\"group.xml\"/></GroupDialogs>"
                  "</Dialogs><RectangleFiles><Resource Name=\"rects.xml\"/></RectangleFiles><Shaders><Resource "
                  "Name=\"a\" OffsetRect=\"0 0 4 4\"/></Shaders><ShadersWinter><Resource Idx=\"1\" Name=\"b\"/>"
                  "</ShadersWinter><Sounds><Resource Name=\"s\"/></Sounds><Fonts><Resource Name=\"f/fonts.xml\"/>"
                  "</Fonts><Styles><Buttons><Style Name=\"B\" Normal=\"1;2\" NormalARGB=\"128 255 255 255\" "
                  "Flash=\"1\" ColorARGB=\"255 255 0 0\" FontSet=\"S\"/></Buttons><Images><Style Name=\"I\" "
                  "Sprite=\"1\"/></Images><Texts><Style Name=\"T\" PlaceHolder=\"1\"/></Texts><TextFields>"
                  "<Style Name=\"F\" FontSet=\"S\" ColorHolderARGB=\"300 1 2 3\"/></TextFields></Styles>"},
    {"f/group.xml", "<Dialogs><GroupDialogs Name=\"Again\"><NameFileInfo Value=\"group.xml\"/></GroupDialogs>"
                    "</Dialogs><DialogsInfo><D Id=\"5\" AutoLoad=\"1\"><NameFileDialog Value=\"group.xml\"/>"
                    "</D></DialogsInfo>"},
    {"f/rects.xml", "<Rectangles><Rect Name=\"R\" X=\"1\" Y=\"2\" W=\"3\" H=\"4\"/></Rectangles>"},
    // A TrueType file name: the system's font lookup is not what is fuzzed.
    {"f/fonts.xml", "<Fonts><Font Name=\"x.ttf\"/></Fonts><FontSet><Set Name=\"S\"><sd Font=\"0\" Size=\"9\"/>"
                    "</Set></FontSet>"},
    {"ui/localization/en.xml", "<Localization><Text Key=\"k\" Value=\"v\"/></Localization>"},
};
constexpr const char* kFolders[] = {"ui", "ui/localization", "f"};

bool writeFile(const std::string& path, const void* data, std::size_t size) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    const bool written = std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}

void writeValid(const std::string& folder, const ConfigFile& file) {
    writeFile(folder + file.name, file.validText, std::char_traits<char>::length(file.validText));
}

// The run leaves no folder behind.
void removeConfigFolder() {
    const std::string folder = std::string(configFolder) + "/";
    for (const ConfigFile& file : kFiles) {
        std::remove((folder + file.name).c_str());
    }
    rmdir((folder + "ui/localization").c_str());
    rmdir((folder + "ui").c_str());
    rmdir((folder + "f").c_str());
    rmdir(configFolder);
}

// A folder of this process with the valid files, searched alone.
const std::string& workFolder() {
    static const std::string folder = [] {
        const char* made = mkdtemp(configFolder);
        if (made == nullptr) {
            std::abort();
        }
        std::atexit(removeConfigFolder);
        const std::string path = std::string(made) + "/";
        for (const char* sub : kFolders) {
            mkdir((path + sub).c_str(), 0755);
        }
        for (const ConfigFile& file : kFiles) {
            writeValid(path, file);
        }
        engine::FileUtils::getInstance()->setSearchPaths({path});
        return path;
    }();
    return folder;
}

template <typename Item, typename Map>
void applyEach(DialogSystem& dialogs, const Map& styles) {
    std::vector<std::string> names;
    for (const auto& entry : styles) {
        names.push_back(entry.first);
    }
    for (const std::string& name : names) {
        Item item(&dialogs);
        item.W = 40;
        item.H = 20;
        dialogs.ApplyStyle(dialogs.GetStyleTable(), &item, name);
    }
}

void applyStyles(DialogSystem& dialogs) {
    ItemStyleTable& table = dialogs.GetStyleTable();
    applyEach<DialogButton>(dialogs, table.buttons);
    applyEach<DialogImage>(dialogs, table.images);
    applyEach<DialogList>(dialogs, table.images);
    applyEach<DialogText>(dialogs, table.texts);
    applyEach<DialogTextField>(dialogs, table.textFields);
}

void loadAndRead(const std::string& folder) {
    DialogSystem dialogs;
    DialogClientServices client;
    client.getLanguageCode = [] { return std::string("en"); };
    client.isUiEditorMode = [] { return false; };
    client.isWinterSeason = [] { return true; };
    dialogs.SetClientServices(client);
    if (!dialogs.LoadConfig(folder + kFiles[0].name)) {
        return;
    }
    dialogs.SetWindowSize(1920.0f, 1080.0f);
    dialogs.FindFontSet("S");
    dialogs.FindRect("R");
    dialogs.GetShaderRecord(1);
    dialogs.ReloadLocalization();
    dialogs.GetLocalizationTable().Find("k");
    applyStyles(dialogs);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& folder = workFolder();
    const ConfigFile& file = kFiles[size % std::size(kFiles)];
    writeFile(folder + file.name, data, size);
    loadAndRead(folder);
    writeValid(folder, file);
    return 0;
}
