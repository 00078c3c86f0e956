/*
 * Tests the helpers that decide what may go into a settings file and how it is written. isXmlName
 * and isXmlText accept or refuse UTF-8 strings, escapedXmlText turns characters that a reader
 * would alter into references, and printXmlDocument must give output that tinyxml2 parses back to
 * the same text.
 */
#include "engine/platform/xml_text.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <string>

namespace {

// Covers both edges of the rule: characters allowed inside a name but not at its start (digits,
// hyphen, dot, U+00B7), and malformed UTF-8, which is refused even when, as with the overlong
// slash, it would decode to a character. Some literals are split because a hex escape would take a
// following a or b as a further digit.
TEST(XmlTextTest, NamesFollowTheXmlNameCharacters) {
    struct Case {
        std::string name;
        bool valid;
    } cases[] = {
        {"FullScreen", true},
        {"Render:FrameBufferScale", true},
        {"_a-b.c9", true},
        {":start", true},
        {"Caf\xC3\xA9", true},  // U+00E9
        {"\xCE\xA9mega", true}, // U+03A9
        {"a\xC2\xB7"
         "b",
         true},                             // U+00B7 inside a name
        {"\xE4\xB8\xAD\xE6\x96\x87", true}, // CJK
        {"\xF0\x90\x80\x80", true},         // U+10000
        {"", false},
        {"1st", false},
        {"-a", false},
        {".a", false},
        {"\xC2\xB7"
         "a",
         false}, // U+00B7 cannot start a name
        {"has space", false},
        {"a\xC2\xA0"
         "b",
         false}, // U+00A0 no-break space
        {"a\xC3\x97"
         "b",
         false}, // U+00D7 multiplication sign
        {"a\xC3\xB7"
         "b",
         false}, // U+00F7 division sign
        {"a\x01"
         "b",
         false},
        {"a/b", false},
        {"a\xC3", false},             // cut-off sequence
        {"a\xC0\xAF", false},         // overlong "/"
        {"a\xEF\xBF\xBE", false},     // U+FFFE
        {"a\xF4\x90\x80\x80", false}, // beyond U+10FFFF
    };
    for (const Case& c : cases) {
        EXPECT_EQ(engine::isXmlName(c.name), c.valid) << c.name;
    }
}

// Tab, line feed and carriage return are the control characters allowed below U+0020. U+D7FF and
// U+FFFD sit right beside refused ranges and must pass.
TEST(XmlTextTest, TextRefusesWhatXmlCannotHold) {
    struct Case {
        std::string text;
        bool valid;
    } cases[] = {
        {"", true},
        {"plain", true},
        {"tab\tline\ncarriage\r", true},
        {"\x7F", true},
        {"\xEF\xBF\xBD", true}, // U+FFFD
        {"\xED\x9F\xBF", true}, // U+D7FF
        {std::string(1, '\0'), false},
        {"\x01", false},
        {"a\x08", false},
        {"\x0B", false},
        {"\x0C", false},
        {"\x0E", false},
        {"\x1F", false},
        {"\xED\xA0\x80", false}, // a surrogate
        {"\xEF\xBF\xBE", false}, // U+FFFE
        {"\xEF\xBF\xBF", false}, // U+FFFF
    };
    for (const Case& c : cases) {
        // Failure messages go through visibleText because the strings contain control bytes.
        EXPECT_EQ(engine::isXmlText(c.text), c.valid) << engine::visibleText(c.text);
    }
}

// A carriage return is escaped wherever it stands. Other whitespace is escaped when the text has
// nothing else, so " " becomes a reference while " x " stays as it is.
TEST(XmlTextTest, EscapingKeepsWhatReadersWouldNormaliseOrDrop) {
    struct Case {
        std::string text;
        std::string escaped;
    } cases[] = {
        {"", ""},
        {"a & <b> \"c\" 'd'", "a &amp; &lt;b&gt; \"c\" 'd'"},
        {"line\r\nnext", "line&#13;\nnext"},
        {"\r", "&#13;"},
        {" ", "&#32;"},
        {"\t\n", "&#9;&#10;"},
        {" x ", " x "},
        {"tab\there", "tab\there"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(engine::escapedXmlText(c.text), c.escaped) << engine::visibleText(c.text);
    }
}

// What the printer writes, tinyxml2 reads back exactly.
TEST(XmlTextTest, PrintedTextsReadBackThroughTinyxml2) {
    const std::string texts[] = {" ", "\n\n", "\r", "a\r\nb", "  lead and trail  ", "<&>", "\t"};
    for (const std::string& text : texts) {
        tinyxml2::XMLDocument document;
        tinyxml2::XMLElement* root = document.NewElement("root");
        document.InsertEndChild(root);
        root->InsertEndChild(document.NewElement("v"))->ToElement()->SetText(text.c_str());
        const std::string printed = engine::printXmlDocument(document);

        tinyxml2::XMLDocument back;
        ASSERT_EQ(back.Parse(printed.c_str(), printed.size()), tinyxml2::XML_SUCCESS) << printed;
        const char* read = back.FirstChildElement("root")->FirstChildElement("v")->GetText();
        // GetText returns null when the element has no text node, which is how dropped whitespace
        // would show up.
        EXPECT_EQ(read == nullptr ? std::string("<none>") : std::string(read), text) << printed;
    }
}

} // namespace
