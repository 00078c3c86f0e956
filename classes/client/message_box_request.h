#pragma once

// A server question or notice on its way to the interface's message box,
// and the choice of the dialog that shows it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>

class DialogSystem;

struct MessageBoxRequest {
    enum Kind : std::int32_t { kNotice = 0, kQuestion = 1, kNamedDialog = 3, kLeftAlignedNotice = 4 };
    static constexpr std::size_t kVariableBuckets = 8;

    MessageBoxRequest() : variables(kVariableBuckets) { variables.max_load_factor(1.0f); }

    // Opens the dialog for the request: a named information panel built
    // anew from the text (kind 3), the large left-aligned notice (kind 4),
    // or the small, middle or big notice or question that the text's
    // laid-out height fits (kinds 0 and 1); nothing for another kind. The
    // dialog gets the request with its opening (DialogSystem::OpenDialogWith)
    // and reads it while it is created.
    static void Show(DialogSystem& dialogs, const MessageBoxRequest& request);

    std::string text;
    std::string dialogName;
    std::int32_t kind = kNotice;
    std::int32_t values[3] = {};
    // Named values the text's placeholders show.
    std::unordered_map<std::string, std::string> variables;
};
