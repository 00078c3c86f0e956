#include "classes/client/message_box_request.h"

#include "classes/client/dialogsystem/dialog_system.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text_render_cache.h"

#include <array>

namespace {

// The room of the notices' and questions' text, in interface units: the
// width of all three sizes, the heights of the small and the middle one.
constexpr std::int32_t kTextWidth = 412;
constexpr std::int32_t kSmallHeight = 59;
constexpr std::int32_t kMiddleHeight = 148;
constexpr std::int32_t kTextFont = 4;
constexpr std::int32_t kTextSize = 18;
constexpr const char* kLeftNoticeDialog = "NotifyLeftMsgBig";

// Small, middle, big.
constexpr std::array<const char*, 3> kNoticeDialogs = {"NotifyMsgSmall", "NotifyMsgMiddle", "NotifyMsgBig"};
constexpr std::array<const char*, 3> kQuestionDialogs = {"QuestionMsgSmall", "QuestionMsgMiddle", "QuestionMsgBig"};

// The height of the text laid out as the dialogs lay it out, in a room of
// the given height.
float LaidOutHeight(DialogSystem& dialogs, const std::string& text, std::int32_t height) {
    DialogText layout(&dialogs);
    layout.W = kTextWidth;
    layout.H = height;
    layout.Font = kTextFont;
    layout.Size = kTextSize;
    layout.WordWrap = true;
    layout.AppendText(text.c_str(), text.size());
    layout.RebuildText(false);
    return layout.GetRenderCache().height;
}

// 0 small, 1 middle, 2 big.
std::size_t SizeFor(DialogSystem& dialogs, const std::string& text) {
    if (LaidOutHeight(dialogs, text, kSmallHeight) <= static_cast<float>(kSmallHeight)) {
        return 0;
    }
    return LaidOutHeight(dialogs, text, kMiddleHeight) <= static_cast<float>(kMiddleHeight) ? 1 : 2;
}

} // namespace

void MessageBoxRequest::Show(DialogSystem& dialogs, const MessageBoxRequest& request) {
    switch (request.kind) {
    case kNamedDialog:
        // The panel of that name goes and is built anew; its text is the
        // server's, so a layout in it is built under the server's
        // restrictions.
        if (!request.dialogName.empty()) {
            dialogs.ShowInfoPanel(request.dialogName.c_str(), request.text.c_str(), DialogTextOrigin::Server);
        }
        break;
    case kLeftAlignedNotice:
        dialogs.OpenDialogWith(kLeftNoticeDialog, request);
        break;
    case kNotice:
    case kQuestion: {
        const auto& names = request.kind == kNotice ? kNoticeDialogs : kQuestionDialogs;
        dialogs.OpenDialogWith(names[SizeFor(dialogs, request.text)], request);
        break;
    }
    default:
        break;
    }
}
