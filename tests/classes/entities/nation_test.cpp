/*
 * Reads nation tables from XML literals and checks the friend lists, relations and emblem names
 * that come out of them. Both tests go through the fixture's Load, which parses into its document
 * and hands the root element to its list. Entries are then fetched by their place in the table,
 * which is not the same as their Id.
 */
#include "classes/entities/nation.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

namespace {

class NationListTest : public ::testing::Test {
protected:
    void Load(const char* xml) {
        ASSERT_EQ(document.Parse(xml), tinyxml2::XML_SUCCESS);
        list.Load(*document.FirstChildElement("NationList"));
    }

    tinyxml2::XMLDocument document;
    NationList list;
};

TEST_F(NationListTest, FriendsResolveByNameToTheFirstNationOfThatName) {
    Load(R"(<NationList>
        <Nation Id="0" Name="North" Shader="emblem_n" FullName="The North">
          <FriendList><Friend Name="South"/><Friend Name="Nowhere"/><Friend Name="North"/></FriendList>
        </Nation>
        <Nation Id="1" Name="South"/>
        <Nation Name="South" Shader="x"><FriendList><Friend Name="Twin"/></FriendList></Nation>
        <Nation Id="5" Name="Twin"><FriendList/></Nation>
      </NationList>)");
    ASSERT_EQ(list.Size(), 4u);
    const Nation& north = *list.GetNation(0);
    EXPECT_EQ(north.fullName, "The North");
    // South is at place 1 and again at place 2, and the first one wins; North may name itself and
    // gets its own place 0.
    EXPECT_EQ(north.friends, (std::vector<std::int32_t>{1, 0})) << "unknown names are skipped";
    EXPECT_EQ(list.GetNation(2)->id, 1) << "a missing id keeps the one before";
    // Twin has Id 5 but sits at place 3, so friends hold places and not ids.
    EXPECT_EQ(list.GetNation(2)->friends, (std::vector<std::int32_t>{3}));
    EXPECT_TRUE(list.GetNation(1)->friends.empty());
    EXPECT_EQ(list.GetNation(1)->shaderName, "");
    EXPECT_EQ(list.GetNation(-1), nullptr);
    EXPECT_EQ(list.GetNation(4), nullptr);
}

TEST_F(NationListTest, RelationsAndEmblemNames) {
    Load(R"(<NationList><Nation Id="7" Name="A" Shader="flag"><FriendList><Friend Name="B"/></FriendList></Nation>
                        <Nation Id="8" Name="B"/></NationList>)");
    const Nation& a = *list.GetNation(0);
    // A has Id 7 and counts as its own friend. B, its one friend, is found by place 1; its Id 8
    // gives a foe.
    const struct {
        std::int32_t asked;
        std::int32_t relation;
    } cases[] = {{7, Nation::kRelationFriend},
                 {1, Nation::kRelationFriend},
                 {0, Nation::kRelationFoe},
                 {8, Nation::kRelationFoe}};
    for (const auto& c : cases) {
        EXPECT_EQ(a.GetRelation(c.asked), c.relation) << c.asked;
    }
    EXPECT_EQ(a.GetBigShaderName(), "flag_big");
    Nation& b = *list.GetNation(1);
    EXPECT_EQ(b.GetBigShaderName(), "");
    EXPECT_EQ(b.GetShader(), nullptr);
    EXPECT_EQ(b.GetGovShader(), nullptr);
    // Reading again replaces the table.
    Load(R"(<NationList><Nation Id="3" Name="C"/></NationList>)");
    ASSERT_EQ(list.Size(), 1u);
    EXPECT_EQ(list.GetNation(0)->name, "C");
}

} // namespace
