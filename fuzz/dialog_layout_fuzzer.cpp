// Feeds arbitrary bytes to the dialog system twice: as the layout file of a
// dialog named like the bytes' first element, opened and closed again, and
// as layout text built under an open dialog, once as a server's text and
// once as the game's own. The opened dialog's items are then worked: drags
// over the screen, an update step, hovers reported to every tooltip, every
// slider placed, every model view drawn into a recording scene, and every
// item given a wheel turn and Enter (lists scroll, fields let go).

#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_item.h"
#include "classes/client/dialogsystem/dialogitems/dialog_slider.h"
#include "classes/client/dialogsystem/dialogitems/model_view_scene.h"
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

// Presses, drags and releases from points picked by the input's bytes.
void dragAcross(DialogSystem& dialogs, const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t kDrags = 4;
    constexpr std::int32_t kStep = 7;
    for (std::size_t i = 0; i < kDrags && size > 0; ++i) {
        const std::uint8_t a = data[(i * 2) % size];
        const std::uint8_t b = data[(i * 2 + 1) % size];
        dialogs.OnMouseMove(a * kStep % 820 - 10, b * kStep % 620 - 10);
        dialogs.OnMouseButton(0, true);
        dialogs.OnMouseMove(b * kStep % 900 - 50, a * kStep % 700 - 50);
        dialogs.OnMouseButton(0, false);
    }
}

// The item kinds' own operations on every item that is still there.
void workItems(DialogSystem& dialogs, std::uint8_t pick) {
    constexpr std::int32_t kKeyEnter = 164;
    std::vector<std::int32_t> ids;
    for (const auto& item : dialogs.GetItems()) {
        ids.push_back(item->Id);
    }
    for (std::int32_t id : ids) {
        DialogItem* item = dialogs.FindItem(id);
        if (item == nullptr || item->HasFlag(DialogItemFlag::Deleted)) {
            continue;
        }
        const std::uint32_t code = item->GetType();
        if (code == DialogClass::ToolTips) {
            const std::int32_t hovered = ids[pick % ids.size()];
            item->Worker(item, DialogMessage::ChildNotify, DialogMessage::MouseEnter, hovered);
            item->Worker(item, DialogMessage::ChildNotify, DialogMessage::MouseEnter, hovered);
            item->Worker(item, DialogMessage::ChildNotify, DialogMessage::MouseLeave, hovered);
        } else if (DialogClass::IsSlider(code)) {
            static_cast<DialogSlider*>(item)->SetPosition(static_cast<float>(pick) / 200.0f);
        } else if (code == DialogClass::Model && item->WorkerShow != nullptr) {
            item->WorkerShow(item);
        }
        dialogs.CallWorker(id, DialogMessage::WheelUp, 0, 0);
        dialogs.CallWorker(id, DialogMessage::KeyDown, kKeyEnter, 0);
    }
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
        RecordingModelViewScene scene;
        SetModelViewScene(&scene);
        dragAcross(dialogs, data, size);
        dialogs.Update();
        workItems(dialogs, size > 0 ? data[size / 2] : 0);
        SetModelViewScene(nullptr);
        dialogs.OpenDialog(first->Name());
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
