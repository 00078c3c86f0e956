/*
 * Pins down which events the SAX parser reports, in which order, and where it stops on bad input.
 * Where only the events matter, the text goes through parseExact, which runs SAXParser on a copy
 * of exactly the right size and returns the success flag with the lines a Transcript recorded.
 * Other tests parse a local array, to check where event pointers lead, or call
 * rapidxml::xml_sax_parser directly to read a fault's message and place. Events sent before a
 * fault remain recorded, so failing cases list them too.
 */
#include "engine/platform/sax_parser.h"
#include "engine/platform/xml_sax_reader.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Writes every event as one line: "<name k=v>", "</name>", "'text'".
class Transcript : public engine::SAXDelegator {
public:
    void startElement(void*, const char* name, const char** attributes) override {
        std::string line = std::string("<") + name;
        // The attributes form one flat array of names and values in turn, closed by a null in a
        // name's place. For <a x='1'> it holds "x", "1", null, hence the step of two.
        for (const char** a = attributes; *a != nullptr; a += 2) {
            line += std::string(" ") + a[0] + "=" + a[1];
        }
        lines.push_back(line + ">");
    }
    void endElement(void*, const char* name) override { lines.push_back(std::string("</") + name + ">"); }
    void characters(void*, const char* text, int length) override {
        // The text is built from pointer and length, not up to a terminator, because &#0; can put
        // a NUL inside it.
        lines.push_back("'" + std::string(text, static_cast<std::size_t>(length)) + "'");
    }
    std::vector<std::string> lines;
};

struct ParseOutcome {
    bool ok;
    std::vector<std::string> events;
};

// Parses a heap copy of exactly the text's size, with no terminator after
// it, so AddressSanitizer reports any read past the given length.
ParseOutcome parseExact(const std::string& text) {
    std::unique_ptr<char[]> copy(new char[text.size()]);
    text.copy(copy.get(), text.size());
    Transcript transcript;
    engine::SAXParser parser;
    parser.setDelegator(&transcript);
    // The parser changes the buffer in place, which is a second reason to hand it a copy and not
    // the const text.
    const bool ok = parser.parse(copy.get(), static_cast<int>(text.size()));
    // The lines own their characters, so they stay valid after the buffer that the event pointers
    // led into is freed.
    return {ok, transcript.lines};
}

// The name becomes part of the GoogleTest test name, so it must be unique in the table and use
// only letters, digits and underscores. For a failing text, events holds what was reported before
// the fault.
struct TranscriptCase {
    const char* name;
    std::string xml;
    bool ok;
    std::vector<std::string> events;
};

class SaxTranscriptTest : public ::testing::TestWithParam<TranscriptCase> {};

TEST_P(SaxTranscriptTest, ReportsEventsInDocumentOrder) {
    const TranscriptCase& c = GetParam();
    const ParseOutcome outcome = parseExact(c.xml);
    EXPECT_EQ(outcome.ok, c.ok);
    EXPECT_EQ(outcome.events, c.events);
}

// Blanks count as text only when they are an element's whole content: <a> </a> reports ' ', while
// the blank in <a><b/> </a> is dropped. A closing tag's name is not compared, and the end event
// carries the name from the opening tag. A text run with a bad reference is not reported at all.
// 4294967361 is 2^32 + 65, which would turn into 'A' if the number wrapped at 32 bits.
const TranscriptCase kTranscripts[] = {
    {"BomDeclarationAndDoctypeGiveNoEvents",
     "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
     "<!DOCTYPE plist PUBLIC \"-//x//EN\" \"x.dtd\" [ <!ENTITY a \"[b]\"> <!ELEMENT c (d)> ]>\n"
     "<plist version=\"1.0\"><dict/></plist>\n",
     true,
     {"<plist version=1.0>", "<dict>", "</dict>", "</plist>"}},
    {"EmptyElementHasOnlyTheClosingNull", "<a/>", true, {"<a>", "</a>"}},
    {"AttributesInBothQuotes", "<a x='1' y = \"two\"></a>", true, {"<a x=1 y=two>", "</a>"}},
    {"TextKeepsLeadingAndTrailingBlanks", "<a>  hi there \n</a>", true, {"<a>", "'  hi there \n'", "</a>"}},
    {"BlanksBetweenTagsAreNotText", "<a>\n  <b/>\r\n\t</a>", true, {"<a>", "<b>", "</b>", "</a>"}},
    {"BlanksThatAreTheWholeContentAreText",
     "<r><a> </a><b>\n\n</b><c>\t \r\n</c><d></d><e/></r>",
     true,
     {"<r>", "<a>", "' '", "</a>", "<b>", "'\n\n'", "</b>", "<c>", "'\t \r\n'", "</c>", "<d>", "</d>", "<e>", "</e>",
      "</r>"}},
    {"BlanksAfterAChildAreNotText", "<a><b/> </a>", true, {"<a>", "<b>", "</b>", "</a>"}},
    {"EntitiesAreDecoded", "<a>&lt;b&gt; &#65;&#x42;</a>", true, {"<a>", "'<b> AB'", "</a>"}},
    {"NamedEntitiesInAttribute", "<a v='&quot;&apos;&amp;'/>", true, {"<a v=\"'&>", "</a>"}},
    {"UnknownEntityStaysAsWritten", "<a>&nbsp; &amp &lt</a>", true, {"<a>", "'&nbsp; &amp &lt'", "</a>"}},
    {"CommentSplitsText", "<a>one<!-- c -->two</a>", true, {"<a>", "'one'", "'two'", "</a>"}},
    {"CdataIsNotReported", "<a>x<![CDATA[<hidden> ]] ]]>y</a>", true, {"<a>", "'x'", "'y'", "</a>"}},
    {"ProcessingInstructionSkipped", "<a><?target data?></a>", true, {"<a>", "</a>"}},
    {"OtherBangConstructSkipped", "<a><!ELEMENT a></a>", true, {"<a>", "</a>"}},
    {"MismatchedCloseIsAccepted", "<a><b>t</c></d>", true, {"<a>", "<b>", "'t'", "</b>", "</a>"}},
    {"SeveralTopLevelElements", "<a/> <b/>", true, {"<a>", "</a>", "<b>", "</b>"}},
    {"NulEndsTheDocument", std::string("<a/>\0garbage", 12), true, {"<a>", "</a>"}},
    {"TextAtTopLevelFails", "<a/>junk", false, {"<a>", "</a>"}},
    {"TruncatedInsideContentFails", "<a><b>text", false, {"<a>", "<b>", "'text'"}},
    {"TruncatedInsideTagFails", "<a x='1' ", false, {"<a x=1>"}},
    {"TruncatedNameFails", "<a><bcd", false, {"<a>"}},
    {"UnclosedCommentFails", "<a><!-- never", false, {"<a>"}},
    {"UnclosedDoctypeBracketFails", "<!DOCTYPE a [ <!ENTITY b> > <a/>", false, {}},
    {"MissingEqualsFails", "<a x '1'/>", false, {}},
    {"UnquotedValueFails", "<a x=1/>", false, {}},
    {"UnclosedValueFails", "<a x='1/>", false, {}},
    {"SlashWithoutCloseFails", "<a/ >", false, {"<a>"}},
    {"EmptyNameFails", "< a/>", false, {}},
    {"NumericEntityWithoutSemicolonFails", "<a>&#65 </a>", false, {"<a>"}},
    {"CodePointAboveRangeFails", "<a>&#x110000;</a>", false, {"<a>"}},
    {"HugeDecimalDoesNotWrapAround", "<a>&#4294967361;</a>", false, {"<a>"}},
};

INSTANTIATE_TEST_SUITE_P(Documents, SaxTranscriptTest, ::testing::ValuesIn(kTranscripts),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SaxParserTest, NumericReferencesBecomeUtf8OfTheirLength) {
    // The values sit on both sides of each change in UTF-8 length: 0x7F is the last with one byte,
    // 0x80 the first with two, 2047 the last with two, 0x800 the first with three, 0xFFFF the last
    // with three and 0x10000 the first with four. 0x10FFFF is the highest code point. A reference
    // without digits counts as zero.
    struct Case {
        std::string reference;
        std::string utf8;
    } cases[] = {
        {"&#0;", std::string(1, '\0')},
        {"&#;", std::string(1, '\0')},
        {"&#x7F;", "\x7F"},
        {"&#x80;", "\xC2\x80"},
        {"&#2047;", "\xDF\xBF"},
        {"&#x800;", "\xE0\xA0\x80"},
        {"&#xFFFF;", "\xEF\xBF\xBF"},
        {"&#x10000;", "\xF0\x90\x80\x80"},
        {"&#x10FFFF;", "\xF4\x8F\xBF\xBF"},
        {"&#x10fFfF;", "\xF4\x8F\xBF\xBF"},
    };
    for (const Case& c : cases) {
        const ParseOutcome outcome = parseExact("<a>" + c.reference + "</a>");
        ASSERT_TRUE(outcome.ok) << c.reference;
        // The three events are the opening tag, the text and the closing tag, so index 1 is the
        // decoded character.
        ASSERT_EQ(outcome.events.size(), 3u) << c.reference;
        EXPECT_EQ(outcome.events[1], "'" + c.utf8 + "'") << c.reference;
    }
}

TEST(SaxParserTest, EventPointersPointIntoTheCallersText) {
    struct Pointers : engine::SAXDelegator {
        void startElement(void* context, const char* name, const char** attributes) override {
            contexts.push_back(context);
            names.push_back(name);
            // Index 1 is the first attribute's value, so this delegator only suits elements with
            // at least one attribute.
            values.push_back(attributes[1]);
        }
        void endElement(void*, const char*) override {}
        void characters(void*, const char* text, int) override { texts.push_back(text); }
        std::vector<void*> contexts;
        std::vector<const char*> names, values, texts;
    } delegator;
    // This must be a writable array, because the parser ends names, values and texts by writing
    // terminators into it. Counting from 0, the name starts at 1, the value at 11 and the text at
    // 14.
    char text[] = "<item key='v'>body</item>";
    engine::SAXParser parser;
    parser.setDelegator(&delegator);
    ASSERT_TRUE(parser.parse(text, static_cast<int>(sizeof(text) - 1)));
    // The context passed to the delegator is the SAXParser itself.
    EXPECT_EQ(delegator.contexts, std::vector<void*>{&parser});
    EXPECT_EQ(delegator.names.at(0), text + 1);
    EXPECT_STREQ(delegator.values.at(0), "v");
    EXPECT_EQ(delegator.values.at(0), text + 11);
    EXPECT_EQ(delegator.texts.at(0), text + 14);
    // Compares equal only because the '<' after "body" has been overwritten with a NUL.
    EXPECT_STREQ(delegator.texts.at(0), "body");
}

TEST(SaxParserTest, ManyAttributesGrowTheList) {
    std::string xml = "<a";
    std::string expected = "<a";
    // A hundred attributes need 200 pointers and the closing null, and every pair must arrive in
    // its written order.
    for (int i = 0; i < 100; ++i) {
        xml += " k" + std::to_string(i) + "='" + std::to_string(i) + "'";
        expected += " k" + std::to_string(i) + "=" + std::to_string(i);
    }
    xml += "/>";
    const ParseOutcome outcome = parseExact(xml);
    ASSERT_TRUE(outcome.ok);
    EXPECT_EQ(outcome.events.at(0), expected + ">");
}

TEST(SaxParserTest, ZeroOrNegativeLengthReadsNothing) {
    Transcript transcript;
    engine::SAXParser parser;
    parser.setDelegator(&transcript);
    char text[] = "<a/>";
    // A length of zero or below counts as an empty document, which succeeds without events
    // although the buffer holds an element.
    EXPECT_TRUE(parser.parse(text, 0));
    EXPECT_TRUE(parser.parse(text, -5));
    EXPECT_TRUE(transcript.lines.empty());
}

TEST(SaxParserTest, WithoutDelegatorParsesSilently) {
    char text[] = "<a x='1'>t</a>";
    engine::SAXParser parser;
    EXPECT_TRUE(parser.parse(text, static_cast<int>(sizeof(text) - 1)));
}

// Every prefix of a document that uses each construct, in a buffer of
// exactly its size: a prefix either completes at a top-level boundary or
// fails, and no byte past its end is ever read.
TEST(SaxParserTest, EveryTruncationStopsInsideTheGivenLength) {
    const std::string document = "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n"
                                 "<!DOCTYPE plist [ <!ENTITY x \"[y]\"> ]>\n"
                                 "<plist version=\"1.0\"><dict><key>a&amp;b</key><string>&#x10FFFF; &#65;</string>"
                                 "<!-- note --><![CDATA[raw]]><array><true/></array></dict></plist>";
    const ParseOutcome full = parseExact(document);
    ASSERT_TRUE(full.ok);
    const std::size_t rootStart = document.find("<plist");
    // Stops one short of the full size, since the complete document is the one that must succeed.
    for (std::size_t length = 1; length < document.size(); ++length) {
        const ParseOutcome prefix = parseExact(document.substr(0, length));
        // Inside the prolog a prefix may end at a node boundary and succeed.
        if (length > rootStart) {
            // The root is closed only by the document's last character, so any prefix that reaches
            // into "<plist" is incomplete. A prefix of exactly rootStart bytes ends before the
            // root and may succeed.
            EXPECT_FALSE(prefix.ok) << "length " << length;
        }
        EXPECT_LE(prefix.events.size(), full.events.size());
    }
}

TEST(SaxParserTest, FaultsCarryMessageAndPlace) {
    // The offset is where the parser stood when it gave up. In "<a>&#65 </a>" that is 7, the blank
    // found in place of the semicolon; for input that ends too early it is the text's length.
    struct Case {
        std::string xml;
        const char* message;
        std::size_t offset;
    } cases[] = {
        {"x", "expected <", 0},
        {"<a x='1'", "expected >", 8},
        {"<a x 1/>", "expected =", 5},
        {"<a x=1/>", "expected ' or \"", 5},
        {"<a>&#x110000;</a>", "invalid numeric character entity", 12},
        {"<a>&#65 </a>", "expected ;", 7},
        {"<a>text", "unexpected end of data", 7},
        {"<?xml never", "unexpected end of data", 11},
        {"<>", "expected element name", 1},
    };
    for (const Case& c : cases) {
        // The fault's position is a pointer into this copy, so the copy must live until the check
        // and expected places are counted from its start.
        std::string copy = c.xml;
        rapidxml::xml_sax_parser reader;
        struct Silent : rapidxml::xml_sax2_handler {
            void on_start_element(const char*, const char**) override {}
            void on_end_element(const char*) override {}
            void on_characters(const char*, int) override {}
        } handler;
        EXPECT_FALSE(reader.parse(copy.data(), static_cast<int>(copy.size()), handler)) << c.xml;
        EXPECT_STREQ(reader.error().what(), c.message) << c.xml;
        EXPECT_EQ(reader.error().where(), copy.data() + c.offset) << c.xml;
    }
}

TEST(SaxParserTest, DeepNestingFailsInsteadOfExhaustingTheStack) {
    std::string deep;
    // What matters is that parse comes back with a failure at this depth and does not overflow the
    // call stack.
    for (int i = 0; i < 100000; ++i) {
        deep += "<a>";
    }
    EXPECT_FALSE(parseExact(deep).ok);

    std::string fits;
    // A depth of exactly kMaxElementDepth is still accepted; the limit itself is allowed.
    for (int i = 0; i < rapidxml::xml_sax_parser::kMaxElementDepth; ++i) {
        fits += "<a>";
    }
    for (int i = 0; i < rapidxml::xml_sax_parser::kMaxElementDepth; ++i) {
        fits += "</a>";
    }
    EXPECT_TRUE(parseExact(fits).ok);
}

} // namespace
