/*
 * Checks how the client expands placeholders in texts and how it collects the variables a text
 * depends on. The fixture puts two prototypes in the shared PrototypesManager, fills the
 * localization table and marks the client as started; each test then passes a template through
 * ExpandText, GetText or CollectTextKeys. Braces refer to localized texts or prototypes and are
 * resolved recursively, while brackets refer to variables and are expanded only when a variable
 * source is given. Texts that refer to themselves are included, since expansion and collection
 * both have to end on them.
 */
#include "classes/client/client.h"

#include "classes/entities/entity.h"
#include "classes/entities/prototypes_manager.h"
#include "classes/entities/var_id.h"
#include "classes/entities/var_map.h"
#include "classes/world/world.h"
#include "classes/world/world_manager.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>

namespace {

// These indices are also written out in the texts and templates, as in "{+5}" and "entity_name_7",
// so changing one here means changing those too.
constexpr std::int32_t kScoutIndex = 5;
constexpr std::int32_t kCrateIndex = 7;

// A ready client in the game with a small text table, two prototypes and a
// current world whose variable "hp" is 57.
class TextClient : public Client {
public:
    TextClient() {
        auto world = std::make_shared<World>(1, worldManager->entities);
        // This is the 57 that "[$hp]" reads; a plain "[hp]" reads the source passed to ExpandText
        // instead.
        world->variables.Set(VarId("hp"), 57);
        worldManager->worlds.push_back(WorldListEntry{"texts", world});
        SetInGame(true);
    }
    // Runs before the base destructor, so the list lets go of the world while the world manager
    // and the entities it was built over still exist.
    ~TextClient() override { worldManager->worlds.clear(); }
    void SetInGame(bool on) { GetInterface().player.inGameState = on ? Interface::kInGame : Interface::kNotInGame; }
};

class ClientTextsTest : public ::testing::Test {
protected:
    void SetUp() override {
        storePrototype(kScoutIndex, "Scout", {{"speed", 7}});
        storePrototype(kCrateIndex, "Crate", {});
        LocalizationTable& texts = client.GetLocalization();
        texts.Set("entity_name_7", "Supply crate");
        texts.Set("entity_description_5", "A fast [speed] robot");
        texts.Set("outer", "<{inner}>");
        texts.Set("inner", "in");
        texts.Set("hp_line", "hp is [hp]");
        // Three ways of never ending: a text naming itself, two naming each other, and one that
        // also multiplies by eight at each step.
        texts.Set("loop", "{loop}");
        texts.Set("ping", "{pong}");
        texts.Set("pong", "{ping}");
        texts.Set("boom", "{boom}{boom}{boom}{boom}{boom}{boom}{boom}{boom}");
        // Expansion is refused before this state, so without this line the tests would get their
        // texts back raw.
        client.startState.store(Client::kStarted);
    }

    // The manager is a singleton and outlives the fixture; without clearing it, the prototypes
    // would still be there in the next test.
    void TearDown() override { PrototypesManager::Instance().Clear(); }

    // Builds a prototype with its own variables and hands ownership to the manager. These
    // variables fill the brackets in its description, so "[speed]" becomes 7 for the scout.
    static void storePrototype(std::int32_t index, const char* name, const std::map<std::string, std::int32_t>& vars) {
        auto prototype = std::make_unique<EntityPrototype>();
        prototype->SetId(index);
        prototype->SetName(name);
        for (const auto& [variable, value] : vars) {
            prototype->MutableVars().Set(VarId(variable), value);
        }
        ASSERT_TRUE(PrototypesManager::Instance().Store(std::move(prototype)));
    }

    TextClient client;
};

struct ExpandCase {
    const char* name;
    std::string text;
    // A zero variable in "[/bonus]" cuts off the rest of the text: with bonus 0, "Hit
    // [$hp][/bonus] bonus [bonus]" ends as "Hit 57". With a nonzero one, only the marker and the
    // literal run before it vanish: "x[aa]y[/bonus]z" gives "x1z" for aa 1 and bonus 3.
    std::map<std::string, std::int32_t> source; // empty: no source
    std::string expected;
};

void PrintTo(const ExpandCase& c, std::ostream* os) {
    *os << c.name;
}

class ExpandTextTest : public ClientTextsTest, public ::testing::WithParamInterface<ExpandCase> {};

TEST_P(ExpandTextTest, GivesThisText) {
    const ExpandCase& c = GetParam();
    VarMap source;
    for (const auto& [variable, value] : c.source) {
        source.Set(VarId(variable), value);
    }
    std::string text = c.text;
    // True means the text was processed, not that it changed: "{a}" also returns true and stays as
    // it is.
    EXPECT_TRUE(client.ExpandText(text, c.source.empty() ? nullptr : &source));
    EXPECT_EQ(text, c.expected);
}

// A source with one variable that reads 0 stands for "a source given".
const std::map<std::string, std::int32_t> kNoVariables = {{"unused", 1}};

// In "[#N op v]" the variable is the left operand: with c at 25, "[#3-c]" is 25 - 3 = 22 and
// "[#3/c]" is 25 / 3 = 8. The "$" operator is the remainder and keeps the variable's sign, so -9
// with 7 gives -2. Results wrap to 32 bits: 2147483647 squared leaves 1. A missing number counts
// as 0, while division by zero and malformed forms leave the placeholder in the text.
INSTANTIATE_TEST_SUITE_P(
    Templates, ExpandTextTest,
    ::testing::Values(
        ExpandCase{"MissingKeyIsTheKey", "A{xy}", {}, "Axy"}, ExpandCase{"OneInnerCharacterStays", "{a}", {}, "{a}"},
        ExpandCase{"PrototypeZeroStays", "ab{+0}cd", {}, "ab{+0}cd"},
        ExpandCase{"PrototypeOwnName", "{+5}", {}, "Scout"},
        ExpandCase{"PrototypeLocalizedName", "a {+7} b", {}, "a Supply crate b"},
        ExpandCase{"AbsentPrototypeStays", "{+6}{+10000}{+x}", {}, "{+6}{+10000}{+x}"},
        ExpandCase{"LoneClosingBraceIsPlain", "{+5} x}y", {}, "Scout x}y"},
        ExpandCase{"LaterOpeningRestartsTheCandidate", "{{+5}", {}, "{Scout"},
        ExpandCase{"UnclosedCandidateIsPlain", "x{inner", {}, "x{inner"},
        ExpandCase{"Nested", "[{outer}]", {}, "[<in>]"},
        ExpandCase{"DescriptionWithPrototypeVariables", "{-5}", {}, "A fast 7 robot"},
        ExpandCase{"NoDescriptionStays", "{-7}", {}, "{-7}"},
        ExpandCase{"BracketsWithoutSourceArePlain", "{+5}[name]", {}, "Scout[name]"},
        ExpandCase{"CutInGame", "Hit [$hp][/bonus] bonus [bonus]", {{"bonus", 0}, {"x", 1}}, "Hit 57"},
        ExpandCase{"CutGoneWithItsLiteralRun", "x[aa]y[/bonus]z", {{"aa", 1}, {"bonus", 3}}, "x1z"},
        ExpandCase{"Modulo", "[#10$count]", {{"count", 25}}, "5"},
        ExpandCase{"DivisionByZeroStays", "[#0/count]", {{"count", 25}}, "[#0/count]"},
        ExpandCase{"Operators", "[#3*c] [#3+c] [#3-c] [#3/c] [#*c]", {{"c", 25}}, "75 28 22 8 0"},
        ExpandCase{"OnlyDigitsOrUnknownOperatorStay", "[#12] [#3x] [#3?c]", {{"c", 25}}, "[#12] [#3x] [#3?c]"},
        // In 64 bits, then shown as the int32 the server keeps.
        ExpandCase{"ProductOverflow", "[#2147483647*big]", {{"big", 2147483647}}, "1"},
        ExpandCase{"SumOverflow", "[#1+big]", {{"big", 2147483647}}, "-2147483648"},
        ExpandCase{"NegativeModulo", "[#7$v]", {{"v", -9}}, "-2"},
        ExpandCase{"OperandOfTooManyDigitsStays", "[#99999999999+v]", {{"v", 1}}, "[#99999999999+v]"},
        ExpandCase{"VariableValueAndMissingZero", "[plain]/[missing]", {{"plain", 42}}, "42/0"},
        ExpandCase{"PrototypeFromVariable", "[:item] [;item] [:none]", {{"item", 5}}, "Scout A fast 7 robot [:none]"},
        ExpandCase{"KeyWithSourceUsesTheSource", "{hp_line}", {{"hp", 9}}, "hp is 9"},
        ExpandCase{"SelfReferenceEnds", "{loop}", {}, "{loop}"},
        ExpandCase{"MutualReferenceEnds", "{ping}", {}, "{ping}"}),
    [](const ::testing::TestParamInfo<ExpandCase>& info) { return std::string(info.param.name); });

// The same placeholder gives 57 in the game. Outside it the world is not consulted and the bare
// name is shown.
TEST_F(ClientTextsTest, OutOfGameTheWorldVariableIsItsName) {
    client.SetInGame(false);
    VarMap source;
    std::string text = "Hit [$hp]";
    EXPECT_TRUE(client.ExpandText(text, &source));
    EXPECT_EQ(text, "Hit hp");
}

TEST_F(ClientTextsTest, TextsThatMultiplyThemselvesStayBounded) {
    // One resolution turns a placeholder of 6 characters into eight of them, so the number of
    // resolutions times 8 * 6 is a ceiling for the length.
    const std::string text = client.GetText("boom");
    // Eight copies a level would be 8^8 placeholders; the budget ends it.
    EXPECT_LE(text.size(), static_cast<std::size_t>(Client::kMaxTextResolutions) * 8 * 6);
    // Placeholders left over show that expansion was stopped and did not run to an end.
    EXPECT_NE(text.find("{boom}"), std::string::npos);
}

// An opening brace always counts, but an opening bracket counts only with a source. The same text
// is therefore refused without one and processed with an empty one.
TEST_F(ClientTextsTest, TextWithoutOpeningCharacterIsNotProcessed) {
    std::string text = "plain ] } text";
    EXPECT_FALSE(client.ExpandText(text));
    EXPECT_EQ(text, "plain ] } text");
    VarMap source;
    text = "only [brackets]";
    EXPECT_FALSE(client.ExpandText(text));
    EXPECT_TRUE(client.ExpandText(text, &source));
}

TEST_F(ClientTextsTest, BeforeTheClientIsReadyTextsStayRaw) {
    // A state short of ready: GetText still finds the localized text but returns its braces
    // unexpanded.
    client.startState.store(Client::kSheetsLoaded);
    std::string text = "{outer}";
    EXPECT_FALSE(client.ExpandText(text));
    EXPECT_EQ(text, "{outer}");
    EXPECT_EQ(client.GetText("outer"), "<{inner}>");
    std::set<std::uint32_t> ids;
    EXPECT_FALSE(client.CollectTextKeys("[a]", ids));
    EXPECT_TRUE(ids.empty());
}

TEST_F(ClientTextsTest, GetTextReturnsTextsThatOutliveTheNextCall) {
    const std::string first = client.GetText("outer");
    const std::string second = client.GetText("hp_line");
    EXPECT_EQ(first, "<in>");
    // GetText passes no variable source, so the brackets stay. An unknown key comes back as its
    // own text.
    EXPECT_EQ(second, "hp is [hp]");
    EXPECT_EQ(client.GetText("no_such_key"), "no_such_key");
}

TEST_F(ClientTextsTest, PrototypeNamesAndDescriptions) {
    const PrototypesManager& prototypes = PrototypesManager::Instance();
    // The scout has no "entity_name_5" text and falls back to its stored name, while the crate's
    // localized name wins over its own.
    EXPECT_EQ(client.GetPrototypeName(*prototypes.GetPrototypeByIndex(kScoutIndex)), "Scout");
    EXPECT_EQ(client.GetPrototypeName(*prototypes.GetPrototypeByIndex(kCrateIndex)), "Supply crate");
    EXPECT_EQ(client.GetPrototypeDescription(kScoutIndex), std::optional<std::string>("A fast 7 robot"));
    // No text for the crate's description gives no value, so callers can tell it from a
    // description; index 0 gives none either.
    EXPECT_EQ(client.GetPrototypeDescription(kCrateIndex), std::nullopt);
    EXPECT_EQ(client.GetPrototypeDescription(0), std::nullopt);
}

struct CollectCase {
    const char* name;
    std::string text;
    std::set<std::string> variables;
};

void PrintTo(const CollectCase& c, std::ostream* os) {
    *os << c.name;
}

class CollectTextKeysTest : public ClientTextsTest, public ::testing::WithParamInterface<CollectCase> {};

TEST_P(CollectTextKeysTest, AddsTheseVariables) {
    const CollectCase& c = GetParam();
    std::set<std::uint32_t> expected;
    for (const std::string& variable : c.variables) {
        // The collected set holds numeric ids, so the readable names are converted in the same way
        // before comparing.
        expected.insert(VarId(variable));
    }
    std::set<std::uint32_t> ids;
    // True says the text was scanned; "[a] {b} [open" returns true as well and adds nothing.
    EXPECT_TRUE(client.CollectTextKeys(c.text, ids));
    EXPECT_EQ(ids, expected);
}

// A placeholder needs at least two characters inside, so "[a]" is skipped while "[:a]" yields a.
// The arithmetic form yields its variable but not its number, so "[#10$e]" gives e and "[#12]"
// gives nothing. "{hp_line}" is followed into its text, where "[hp]" is found, and in "[x[yz]" the
// later bracket starts afresh.
INSTANTIATE_TEST_SUITE_P(Templates, CollectTextKeysTest,
                         ::testing::Values(CollectCase{"EveryBracketForm",
                                                       "[:a][;b][/c][$d][#10$e][#12][ff]",
                                                       {"a", "b", "c", "d", "e", "ff"}},
                                           CollectCase{"PrototypeNumbers", "{+12}{-13}", {"12", "13"}},
                                           CollectCase{"KeysAreScannedRecursively", "{hp_line} {outer}", {"hp"}},
                                           CollectCase{"ShortAndUnclosedAddNothing", "[a] {b} [open", {}},
                                           CollectCase{"LaterOpeningRestarts", "[x[yz]", {"yz"}},
                                           CollectCase{"SelfReferenceEnds", "{loop}{ping}{boom}", {}}),
                         [](const ::testing::TestParamInfo<CollectCase>& info) {
                             return std::string(info.param.name);
                         });

// Closing characters alone do not start a scan, and the set is left as it was.
TEST_F(ClientTextsTest, CollectNeedsAnOpeningCharacter) {
    std::set<std::uint32_t> ids;
    EXPECT_FALSE(client.CollectTextKeys("no placeholders ]}", ids));
    EXPECT_TRUE(ids.empty());
}

} // namespace
