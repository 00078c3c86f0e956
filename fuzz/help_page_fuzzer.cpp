// Feeds arbitrary bytes to the help window's page reader, as a page fetched
// from the web site, and every link it finds to the rule that decides
// whether the window follows it; a followed link must stay a plain relative
// name: put after the help folder, it names a page inside that folder (a
// name such as "a..b" is a plain name, "a/../b" is not), and it carries
// nothing that a URL reads as a scheme, a host, a query, an escape or a
// Windows path.

#include "classes/client/dialogsystem/workfunctions/help/help_page.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view kFolder = "/help/";
constexpr std::string_view kUrlMarks = ":?#%\\@";

bool StaysInTheHelpFolder(const std::string& link) {
    if (link.find_first_of(kUrlMarks) != std::string::npos || link.front() == '/') {
        return false;
    }
    const std::string joined = std::string(kFolder) + link;
    const std::string normal = std::filesystem::path(joined).lexically_normal().string();
    // Normalising drops "." and resolves ".."; a link that changes under it
    // is not the plain name it looks like.
    return normal == joined && normal.size() > kFolder.size();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    HelpPage page;
    if (!ReadHelpPage(text, page)) {
        return 0;
    }
    for (const HelpQuestion& question : page.questions) {
        if (IsFollowableHelpLink(question.link) && !StaysInTheHelpFolder(question.link)) {
            std::abort();
        }
    }
    return 0;
}
