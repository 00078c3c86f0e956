/*
 * Builds tiny dialog layouts on disk, loads them into a dialog system and logs the messages their
 * items receive. InstallRecordingDialogs writes one XML file per name plus an index table held in
 * memory, and ties the layouts to RecordWorker. That worker appends to one process-wide list,
 * which MessagesOf filters. The search paths are process-wide too, so an install is to be followed
 * by RestoreSearchPaths before the next one.
 */
#include "tests/support/recording_dialogs.h"

#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_item.h"
#include "engine/platform/file_utils.h"

#include <tinyxml2.h>

#include <filesystem>
#include <fstream>

namespace testing_support {

namespace {

constexpr std::int32_t kFirstRootId = 1000;
constexpr std::int32_t kRootIdStep = 1000;
constexpr const char* kWorker = "Test_RecordDialog";

// Holds a single set of paths: a second install before the restore would overwrite it with the
// first install's folder.
std::vector<std::string>& SavedSearchPaths() {
    static std::vector<std::string> saved;
    return saved;
}

// The dialogs that MessageBoxRequest::Show opens with the request.
bool IsMessageBox(const std::string& name) {
    // Matches by substring, so any name containing one of the three parts counts.
    return name.find("MsgSmall") != std::string::npos || name.find("MsgMiddle") != std::string::npos ||
           name.find("MsgBig") != std::string::npos;
}

// Opening data is copied by value and on Create alone, so a test can still read it later without
// relying on the dialog system's pointer.
std::int32_t RecordWorker(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2) {
    RecordedDialogMessage record{item->GetName(), message, param1, param2, {}, {}};
    const DialogSystem* system = item->GetDialogSystem();
    const std::string* text = system != nullptr ? system->OpeningRecord<const std::string>() : nullptr;
    if (message == DialogMessage::Create && text != nullptr && item->GetName() == "Disconnect") {
        record.text = *text;
    }
    const MessageBoxRequest* request = system != nullptr ? system->OpeningRecord<const MessageBoxRequest>() : nullptr;
    if (message == DialogMessage::Create && request != nullptr && IsMessageBox(item->GetName())) {
        record.request = *request;
    }
    // Recorded before the default handling runs, so messages that handling sends to recorded items
    // come later in the list.
    RecordedDialogMessages().push_back(record);
    return DialogItem::DefaultWorker(item, message, param1, param2);
}

void WriteText(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // The temporary stream closes at the end of this statement, so the file is complete before
    // anything loads it.
    std::ofstream(path, std::ios::binary) << text;
}

} // namespace

std::vector<RecordedDialogMessage>& RecordedDialogMessages() {
    static std::vector<RecordedDialogMessage> messages;
    return messages;
}

std::vector<RecordedDialogMessage> MessagesOf(const std::string& dialog, std::uint32_t message) {
    std::vector<RecordedDialogMessage> found;
    for (const RecordedDialogMessage& record : RecordedDialogMessages()) {
        if (record.dialog == dialog && record.message == message) {
            found.push_back(record);
        }
    }
    return found;
}

// Each name serves as XML element, file name and item name without escaping, so it must be valid
// as all three. For {"A", "B"} the table lists A with id 1000 and B with id 2000, pointing at
// A.xml and B.xml.
void InstallRecordingDialogs(DialogSystem& dialogs, const std::string& folder, const std::vector<std::string>& names) {
    std::string table = "<DialogsInfo>";
    std::int32_t id = kFirstRootId;
    for (const std::string& name : names) {
        const std::string ids = std::to_string(id);
        table += "<" + name + " Id=\"" + ids + "\"><NameFileDialog Value=\"" + name + ".xml\"/></" + name + ">";
        WriteText(folder + "/ui/" + name + ".xml", "<" + name + " Id=\"" + ids + "\" Name=\"" + name +
                                                       "\" X=\"0\" Y=\"0\" W=\"10\" H=\"10\" Worker=\"" + kWorker +
                                                       "\"/>");
        id += kRootIdStep;
    }
    table += "</DialogsInfo>";
    SavedSearchPaths() = engine::FileUtils::getInstance()->getGivenSearchPaths();
    engine::FileUtils::getInstance()->setSearchPaths({folder + "/"});
    dialogs.SetDialogsRootDir("ui/");
    dialogs.AddWorkFunction(kWorker, RecordWorker);
    tinyxml2::XMLDocument document;
    document.Parse(table.c_str());
    dialogs.LoadDialogsInfo(document.FirstChildElement("DialogsInfo"), 0);
    // Drops whatever was recorded while loading, or by an earlier test, so the list starts empty.
    RecordedDialogMessages().clear();
}

void RestoreSearchPaths() {
    engine::FileUtils::getInstance()->setSearchPaths(SavedSearchPaths());
}

} // namespace testing_support
