// Feeds arbitrary bytes to the help window's page reader, as a page fetched
// from the web site, and every link it finds to the rule that decides
// whether the window follows it; a followed link must stay a plain relative
// name.

#include "classes/client/dialogsystem/workfunctions/help/help_page.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    HelpPage page;
    if (!ReadHelpPage(text, page)) {
        return 0;
    }
    for (const HelpQuestion& question : page.questions) {
        if (IsFollowableHelpLink(question.link) &&
            (question.link.find("..") != std::string::npos || question.link.find("://") != std::string::npos ||
             question.link.front() == '/')) {
            std::abort();
        }
    }
    return 0;
}
