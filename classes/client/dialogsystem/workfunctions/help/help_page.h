#pragma once

// The help pages of the maker's web site: small XML documents, root
// "TarnholdPage", with the page text (the "Text" of "Content") and the
// questions ("Question" under "Questions", each a row text and an optional
// link to another page). They come from the network, so the reader accepts
// any bytes and the links it keeps are checked before they are followed.

#include <string>
#include <string_view>
#include <vector>

struct HelpQuestion {
    std::string text;
    // Empty: the question leads nowhere.
    std::string link;
};

struct HelpPage {
    std::string content;
    std::vector<HelpQuestion> questions;
};

// False when the text is not XML, lacks the "TarnholdPage" root or lacks
// "Content" or "Questions" under it.
bool ReadHelpPage(std::string_view text, HelpPage& page);

// Whether a link names a page relative to the help folder that the loader
// may follow: path segments of letters, digits, '-', '_' and '.', no "."
// or ".." segment, no scheme, host, query or fragment, at most
// kMaxHelpLinkChars characters. Anything else would leave the help host or
// its folder.
inline constexpr std::size_t kMaxHelpLinkChars = 200;
bool IsFollowableHelpLink(std::string_view link);

// The help folder's address: an "https://" address ending in "/faq/",
// fixed when the program is built unless replaced (tests).
const std::string& GetHelpBaseAddress();
void SetHelpBaseAddress(std::string address);
// Whether an address is one the loader fetches from: https, with a host.
bool IsHelpBaseAddress(std::string_view address);
