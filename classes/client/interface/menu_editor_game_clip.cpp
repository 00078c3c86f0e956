/*
 * Fills the text fields of the camera path editor's panel from the point being edited and turns
 * Enter in a field into a console command line. One table ties a field's name to its command
 * prefix and to the value it displays. The dialog's worker finds the panel and binds the hooks on
 * Create; on Update it compares the clip's edit index with the one last shown and rewrites the
 * fields when the two differ. The panel id and that index sit in one state for the process, which
 * Create resets.
 */
#include "classes/client/interface/menu_editor_game_clip.h"

#include "classes/client/client.h"
#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_codes.h"
#include "classes/client/dialogsystem/dialogitems/dialog_item.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text_field.h"
#include "classes/client/interface/camera_clip.h"

#include <array>
#include <string>

namespace {

// What a field shows of the edited point.
enum class Shows { EditIndex, Speed, Sound, Music, Range, TextTime, Text, Command, Nothing };

struct EditorField {
    const char* name;
    const char* prefix;
    Shows shows;
};

// The two "All" fields are bound for Enter like the others, but Shows::Nothing keeps Refresh from
// writing them, so what was typed there stays.
constexpr std::array<EditorField, 10> kFields = {{
    {"EditFrame", "/camera edit frame", Shows::EditIndex},
    {"Speed", "/camera edit speed", Shows::Speed},
    {"SpeedAll", "/camera edit speed-all", Shows::Nothing},
    {"Sound", "/camera edit sound", Shows::Sound},
    {"Music", "/camera edit music", Shows::Music},
    {"Range", "/camera edit range", Shows::Range},
    {"RangeAll", "/camera edit range-all", Shows::Nothing},
    {"TextTime", "/camera edit text-time", Shows::TextTime},
    {"Text", "/camera edit text", Shows::Text},
    {"Command", "/camera edit command", Shows::Command},
}};

// The editor's panel and the edit index it shows, for the process.
struct EditorState {
    // 0 means no panel was found, and Refresh then does nothing.
    std::int32_t panelId = 0;
    // Starts at -1 so that an edit index of 0 or more is drawn by the first Refresh; while the
    // clip's index is -1 the fields stay as they were created.
    std::int32_t shownIndex = -1;
};

EditorState& editor() {
    static EditorState state;
    return state;
}

// Gives null both for a missing child and for a child that is no text field, so a panel without
// some of the table's names still works.
DialogTextField* FieldUnder(DialogItem& panel, const char* name) {
    DialogItem* item = panel.FindChild(name);
    return item != nullptr ? item->AsTextField() : nullptr;
}

// Without a point the fields get the values of a default-constructed one, while the index is shown
// as it is.
void ShowPoint(DialogTextField& field, Shows shows, std::int32_t index, const CameraClipPoint* point) {
    const CameraClipPoint empty;
    const CameraClipPoint& p = point != nullptr ? *point : empty;
    switch (shows) {
    case Shows::EditIndex:
        field.SetTextFormat("%d", index);
        break;
    case Shows::Speed:
        field.SetTextFormat("%d", p.speed);
        break;
    case Shows::Sound:
        field.SetTextFormat("%d", p.sound);
        break;
    case Shows::Music:
        field.SetTextFormat("%d", p.music);
        break;
    case Shows::Range:
        // Rounded for display: a range of 12.6 shows as "13", and a text time of 2.34 below shows
        // as "2.3".
        field.SetTextFormat("%.0f", static_cast<double>(p.range));
        break;
    case Shows::TextTime:
        field.SetTextFormat("%.1f", static_cast<double>(p.textTime));
        break;
    case Shows::Text:
        field.SetTextFormat("%s", p.text.c_str());
        break;
    case Shows::Command:
        field.SetTextFormat("%s", p.command.c_str());
        break;
    case Shows::Nothing:
        break;
    }
}

void Refresh(DialogSystem& dialogs, const CameraClip& clip) {
    EditorState& state = editor();
    const std::int32_t index = clip.GetEditIndex();
    DialogItem* panel = state.panelId != 0 ? dialogs.FindItem(state.panelId) : nullptr;
    // With an unchanged index nothing is written, so text being typed is not overwritten on each
    // Update.
    if (panel == nullptr || index == state.shownIndex) {
        return;
    }
    state.shownIndex = index;
    const auto& points = clip.GetPoints();
    // With three points, index 2 gives the last one, while 3 and -1 give null and so the empty
    // values.
    const CameraClipPoint* point = index >= 0 && index < static_cast<std::int32_t>(points.size())
                                       ? &points[static_cast<std::size_t>(index)]
                                       : nullptr;
    for (const EditorField& field : kFields) {
        if (DialogTextField* text = FieldUnder(*panel, field.name)) {
            ShowPoint(*text, field.shows, index, point);
        }
    }
}

void RunField(const char* prefix, DialogItem* item) {
    Client* client = GetClient();
    DialogTextField* field = item != nullptr ? item->AsTextField() : nullptr;
    if (client == nullptr) {
        return;
    }
    // "/camera edit speed" with "40" in the field gives "/camera edit speed 40"; an empty field
    // leaves the prefix and its trailing space.
    const std::string line = std::string(prefix) + " " + (field != nullptr ? field->GetText() : std::string());
    client->commandManager.ProcessCommand(client->gameInterface.GetHolder(), line.c_str());
}

void BindFields(DialogItem& panel) {
    for (const EditorField& field : kFields) {
        if (DialogTextField* text = FieldUnder(panel, field.name)) {
            // Capturing the bare pointer is enough: the prefix is a string literal and lasts as
            // long as the program.
            text->SetHookEventFunc(DialogHook::TextFieldEnter,
                                   [prefix = field.prefix](DialogItem* item, std::int32_t) { RunField(prefix, item); });
        }
    }
}

} // namespace

std::int32_t Menu_EditorGameClip(DialogItem* item, std::uint32_t message, std::intptr_t param1, std::intptr_t param2) {
    Client* client = GetClient();
    if (client != nullptr && item != nullptr) {
        DialogSystem& dialogs = *client->dialogSystem;
        if (message == DialogMessage::Create) {
            DialogItem* panel = item->FindChild("MainPanel");
            // Reset before Refresh, which needs the new panel's id and must not compare with the
            // index shown in an earlier opening.
            editor() = EditorState{panel != nullptr ? panel->Id : 0, -1};
            if (panel != nullptr) {
                BindFields(*panel);
            }
            Refresh(dialogs, client->gameInterface.cameraClip);
        } else if (message == DialogMessage::Update) {
            Refresh(dialogs, client->gameInterface.cameraClip);
        }
    }
    return DialogItem::DefaultWorker(item, message, param1, param2);
}

void RegisterCameraClipWorkFunctions(DialogSystem& system) {
    system.AddWorkFunction("Menu_EditorGameClip", &Menu_EditorGameClip);
}
