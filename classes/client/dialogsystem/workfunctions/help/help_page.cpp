/*
 * Parses a help page's XML into its text and questions, and decides which links and base addresses
 * are fit for fetching. ReadHelpPage keeps the links exactly as the page gives them, so a caller
 * has to pass one through IsFollowableHelpLink before joining it to the base address. That address
 * is a single string shared by the whole process; SetHelpBaseAddress replaces it unchecked, and
 * IsHelpBaseAddress is the separate test to run before use.
 */
#include "classes/client/dialogsystem/workfunctions/help/help_page.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cctype>

#ifndef TARNHOLD_HELP_BASE_URL
#error "the build names the help pages' address"
#endif

namespace {

constexpr std::string_view kHttps = "https://";

std::string& BaseAddress() {
    static std::string address = TARNHOLD_HELP_BASE_URL;
    return address;
}

// The cast is needed because isalnum is undefined for negative values, which a plain char can hold
// for bytes above 127.
bool IsLinkChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '_' || c == '.';
}

const char* AttributeOr(const tinyxml2::XMLElement& element, const char* name) {
    const char* value = element.Attribute(name);
    return value != nullptr ? value : "";
}

} // namespace

bool ReadHelpPage(std::string_view text, HelpPage& page) {
    tinyxml2::XMLDocument document;
    if (text.empty() || document.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS) {
        return false;
    }
    const tinyxml2::XMLElement* root = document.RootElement();
    if (root == nullptr || std::string_view(root->Name()) != "TarnholdPage") {
        return false;
    }
    const tinyxml2::XMLElement* content = root->FirstChildElement("Content");
    const tinyxml2::XMLElement* questions = root->FirstChildElement("Questions");
    if (content == nullptr || questions == nullptr) {
        return false;
    }
    // The page is first written here, so a false return leaves the caller's page as it was.
    page.content = AttributeOr(*content, "Text");
    page.questions.clear();
    for (const tinyxml2::XMLElement* question = questions->FirstChildElement("Question"); question != nullptr;
         question = question->NextSiblingElement("Question")) {
        page.questions.push_back({AttributeOr(*question, "Text"), AttributeOr(*question, "Link")});
    }
    return true;
}

bool IsFollowableHelpLink(std::string_view link) {
    if (link.empty() || link.size() > kMaxHelpLinkChars) {
        return false;
    }
    // "a/b.xml" is tested as "a" and "b.xml". After "a/" start equals the size, so the loop runs
    // once more and the empty last segment refuses the link.
    std::size_t start = 0;
    while (start <= link.size()) {
        const std::size_t end = std::min(link.find('/', start), link.size());
        const std::string_view segment = link.substr(start, end - start);
        if (segment.empty() || segment == "." || segment == ".." ||
            !std::all_of(segment.begin(), segment.end(), IsLinkChar)) {
            return false;
        }
        start = end + 1;
    }
    return true;
}

const std::string& GetHelpBaseAddress() {
    return BaseAddress();
}

void SetHelpBaseAddress(std::string address) {
    BaseAddress() = std::move(address);
}

bool IsHelpBaseAddress(std::string_view address) {
    if (!address.starts_with(kHttps) || !address.ends_with('/')) {
        return false;
    }
    const std::string_view rest = address.substr(kHttps.size());
    const std::size_t hostEnd = rest.find('/');
    const std::string_view host = rest.substr(0, hostEnd);
    return !host.empty() && host.find('@') == std::string_view::npos;
}
