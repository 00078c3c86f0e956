// Feeds arbitrary bytes to the dialog system twice: as the layout file of a
// dialog named like the bytes' first element, opened, its items driven for
// a step and closed again, and as layout text built under an open dialog,
// once as a server's text and once as the game's own.

#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_item.h"
#include "classes/common/command_buffer.h"
#include "engine/platform/file_utils.h"

#include <tinyxml2.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

char layoutFolder[] = "/tmp/dialog-layout-fuzz-XXXXXX";
constexpr const char* kLayoutFile = "layout.xml";
constexpr const char* kHostLayoutFile = "host.xml";
constexpr const char* kHostLayout =
    "<Host Id=\"100\" W=\"800\" H=\"600\"><Item Name=\"Anchor\" W=\"1\" H=\"1\"/></Host>";

// The run leaves no folder behind.
void removeLayoutFolder() {
    std::remove((std::string(layoutFolder) + "/" + kLayoutFile).c_str());
    std::remove((std::string(layoutFolder) + "/" + kHostLayoutFile).c_str());
    rmdir(layoutFolder);
}

bool writeFile(const std::string& path, const void* data, std::size_t size) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    const bool written = std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}

// A folder of this process for the layout files, searched alone.
const std::string& workFolder() {
    static const std::string folder = [] {
        const char* made = mkdtemp(layoutFolder);
        std::string path = made != nullptr ? std::string(made) + "/" : std::string("/tmp/");
        if (made != nullptr) {
            std::atexit(removeLayoutFolder);
        }
        writeFile(path + kHostLayoutFile, kHostLayout, std::char_traits<char>::length(kHostLayout));
        engine::FileUtils::getInstance()->setSearchPaths({path});
        return path;
    }();
    return folder;
}

// The dialog table of one dialog of `name` in kLayoutFile, and the host.
void declareDialogs(DialogSystem& dialogs, const char* name) {
    tinyxml2::XMLDocument group;
    tinyxml2::XMLElement* info = group.NewElement("DialogsInfo");
    group.InsertEndChild(info);
    tinyxml2::XMLElement* host = group.NewElement("Host");
    host->SetAttribute("Id", 100);
    host->InsertNewChildElement("NameFileDialog")->SetAttribute("Value", kHostLayoutFile);
    info->InsertEndChild(host);
    if (name != nullptr && std::string(name) != "Host") {
        tinyxml2::XMLElement* entry = group.NewElement(name);
        entry->SetAttribute("Id", 1000);
        entry->InsertNewChildElement("NameFileDialog")->SetAttribute("Value", kLayoutFile);
        info->InsertEndChild(entry);
    }
    dialogs.LoadDialogsInfo(info, 0);
}

// Every item of the open dialogs turns the wheel up and is sent Enter, then
// one update step runs their loops: lists scroll, fields leave their focus.
void driveItems(DialogSystem& dialogs) {
    constexpr std::int32_t kKeyEnter = 164;
    std::vector<std::int32_t> ids;
    for (const auto& item : dialogs.GetItems()) {
        ids.push_back(item->Id);
    }
    for (const std::int32_t id : ids) {
        dialogs.CallWorker(id, DialogMessage::WheelUp, 0, 0);
        dialogs.CallWorker(id, DialogMessage::KeyDown, kKeyEnter, 0);
    }
    dialogs.Update();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& folder = workFolder();
    if (!writeFile(folder + kLayoutFile, data, size)) {
        return 0;
    }
    const std::string text(reinterpret_cast<const char*>(data), size);
    tinyxml2::XMLDocument probe;
    probe.Parse(text.c_str());
    const tinyxml2::XMLElement* first = probe.FirstChildElement();

    DialogSystem dialogs;
    dialogs.SetDialogsRootDir("");
    declareDialogs(dialogs, first != nullptr ? first->Name() : nullptr);
    if (first != nullptr) {
        dialogs.OpenDialog(first->Name());
        dialogs.OpenDialog(first->Name());
        driveItems(dialogs);
    }
    dialogs.OpenDialog("Host");
    if (DialogItem* anchor = dialogs.FindItemByPath("Host::Anchor")) {
        dialogs.OpenDialogFromText(anchor, text.c_str(), true, DialogTextOrigin::Server);
    }
    if (DialogItem* anchor = dialogs.FindItemByPath("Host::Anchor")) {
        dialogs.OpenDialogFromText(anchor, text.c_str(), false, DialogTextOrigin::Local);
    }
    dialogs.RemoveDeletedItems();
    dialogs.CloseAllDialogs();
    cmd_ExecuteQueued();
    return 0;
}
