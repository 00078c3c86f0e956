/*
 * Checks how style text becomes sprite lists and colours, and how a named style then changes an
 * item. The first tests call the parsers directly with odd input. The others load a small style
 * sheet into a dialog system with four shader records of known size, apply styles by name to items
 * built on the stack, and compare the fields afterwards. What an undefined style or a missing
 * attribute does differs by kind of item, and much of the checking is about that.
 */
#include "classes/client/dialogsystem/dialogitems/item_styles.h"

#include "classes/client/dialogsystem/dialogitems/dialog_button.h"
#include "classes/client/dialogsystem/dialogitems/dialog_image.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text.h"
#include "classes/client/dialogsystem/dialogitems/dialog_text_field.h"
#include "tests/classes/client/dialogsystem/dialogitems/item_test_dialogs.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <string>
#include <vector>

namespace {

std::vector<std::int32_t> IndicesOf(const SpriteList& list) {
    std::vector<std::int32_t> indices;
    for (const SpriteVariant& variant : list) {
        indices.push_back(variant.shaderIndex);
    }
    return indices;
}

TEST(ItemStylesTest, SpriteListsKeepTheIndicesOfTheShaderList) {
    struct Case {
        const char* text;
        std::vector<std::int32_t> indices;
    };
    // With a limit of 50, "3;;7;999" skips the empty part and drops 999, while in "50;51;0;-2" the
    // limit itself is still valid. Leading digits count, so "5x" gives 5 and "x5" nothing. A
    // number too large to represent is dropped without losing the 1 after it.
    const Case cases[] = {
        {"3;;7;999", {3, 7}}, {"50;51;0;-2", {50}}, {"5x;x5;;", {5}}, {"", {}}, {"99999999999999999999;1", {1}},
    };
    for (const Case& c : cases) {
        SpriteList list;
        ParseSpriteList(c.text, list, 50);
        EXPECT_EQ(IndicesOf(list), c.indices) << c.text;
    }
}

TEST(ItemStylesTest, StyleColoursAreTruncatedAndWrapToTheirLowEightBits) {
    struct Case {
        const char* text;
        ColorRGBA expected; // red, green, blue, alpha
    };
    // The text order is alpha, red, green, blue. In "256 300 -1 511" alpha 256 wraps to 0, red 300
    // to 300 - 256 = 44, and both -1 and 511 to 255. Missing, non-finite and huge components
    // become 0.
    const Case cases[] = {
        {"255 255 0 0", {255, 0, 0, 255}},     {"128 10.9 20.2 30.99", {10, 20, 30, 128}},
        {"256 300 -1 511", {44, 255, 255, 0}}, {"7", {0, 0, 0, 7}},
        {"1e30 nan inf -inf", {0, 0, 0, 0}},   {"", {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // Starts non-zero so that a component the parser left untouched would show up.
        ColorRGBA color{1, 2, 3, 4};
        ItemStyles::ParseColorARGB(c.text, color);
        EXPECT_EQ(color.r, c.expected.r) << c.text;
        EXPECT_EQ(color.g, c.expected.g) << c.text;
        EXPECT_EQ(color.b, c.expected.b) << c.text;
        EXPECT_EQ(color.a, c.expected.a) << c.text;
    }
}

// Shader records 1 to 4 with natural sizes 16 x 16, 32 x 32, 48 x 16 and
// 16 x 48 (their "OffsetRect"), and the styles of kStyles.
constexpr const char* kRecords = R"(<Shaders>
    <Shader OffsetRect="0 0 16 16"/><Shader OffsetRect="0 0 32 32"/>
    <Shader OffsetRect="0 0 48 16"/><Shader OffsetRect="0 0 16 48"/>
</Shaders>)";
constexpr const char* kStyles = R"(<Styles>
    <Buttons>
        <Style Name="RedText" ColorARGB="255 255 0 0"/>
        <Style Name="Full" Normal="1;2" Active="3" ActiveColorARGB="255 0 255 0" FontSet="Missing"/>
        <Style Name="Twice" ColorARGB="255 0 0 255" Normal="1"/>
        <Style Name="Twice" ColorARGB="255 0 255 0" Normal="4"/>
        <Style ColorARGB="255 1 1 1"/>
    </Buttons>
    <Images>
        <Style Name="Icon" Sprite="1;2;3"/>
        <Style Name="Icon_mobile" Sprite="4"/>
    </Images>
    <Texts>
        <Style Name="Blue" ColorARGB="255 0 0 255"/>
    </Texts>
    <TextFields>
        <Style Name="Chat" FontSet="ChatFont" ColorARGB="255 10 20 30" PlaceHolder="2"/>
    </TextFields>
</Styles>)";

class ItemStylesApplyTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(records.Parse(kRecords), tinyxml2::XML_SUCCESS);
        std::vector<ShaderRecord> list;
        for (const tinyxml2::XMLElement* e = records.FirstChildElement()->FirstChildElement(); e != nullptr;
             e = e->NextSiblingElement()) {
            // The name is built before the push, so names count from 1 like the shader indices:
            // index 2 is "picture2".
            list.push_back(ShaderRecord{"picture" + std::to_string(list.size() + 1), e});
        }
        dialogs.records = list;
        dialogs.SetWindowSize(800.0f, 600.0f);
        tinyxml2::XMLDocument styles;
        ASSERT_EQ(styles.Parse(kStyles), tinyxml2::XML_SUCCESS);
        dialogs.LoadStyles(styles.FirstChildElement("Styles"));
        // Under these flags "Icon" resolves to the plain style; the mobile test switches to 0x80
        // itself.
        table().SetPlatformFlags(0x5);
    }

    ItemStyleTable& table() { return dialogs.GetStyleTable(); }

    // Owns the elements that the shader records point to, so it must outlive their use; declared
    // before dialogs, it is destroyed after it.
    tinyxml2::XMLDocument records;
    ListedShaderDialogs dialogs{{}};
};

TEST_F(ItemStylesApplyTest, TheNearestVariantWinsAndTheLaterOneATie) {
    struct Case {
        const char* list;
        float w;
        float h;
        std::int32_t chosen;
    };
    // At 40 x 24, records 2 (32 x 32) and 3 (48 x 16) are both 8 off in each direction, so list
    // order decides: "2;3" gives 3 and "3;2" gives 2. An empty list gives 0, which is no record.
    const Case cases[] = {
        {"1;2;3;4", 32.0f, 32.0f, 2}, {"1;2;3;4", 10.0f, 10.0f, 1}, {"2;3", 40.0f, 24.0f, 3},
        {"3;2", 40.0f, 24.0f, 2},     {"3;4", 32.0f, 32.0f, 4},     {"", 32.0f, 32.0f, 0},
    };
    for (const Case& c : cases) {
        SpriteList list;
        ParseSpriteList(c.list, list, dialogs.GetShaderCount());
        EXPECT_EQ(PickNearestSprite(c.w, c.h, list), c.chosen) << c.list << " at " << c.w << " x " << c.h;
    }
}

TEST_F(ItemStylesApplyTest, AButtonStyleOfOnlyATextColourLeavesThePicturesAlone) {
    DialogButton button(&dialogs);
    button.Normal = 3;
    button.Active = 4;
    dialogs.ApplyStyle(table(), &button, "RedText");
    EXPECT_TRUE(button.HasColor());
    // TextColor holds alpha, red, green, blue as fractions of 255, so "255 255 0 0" becomes 1, 1,
    // 0, 0.
    EXPECT_EQ(*button.DialogText::GetColor(), (TextColor{1.0f, 1.0f, 0.0f, 0.0f}));
    EXPECT_EQ(button.Normal, 3);
    EXPECT_EQ(button.Active, 4);
    EXPECT_FALSE(button.HasActiveColor());
}

TEST_F(ItemStylesApplyTest, AFullButtonStyleSetsPicturesActiveColourAndItsUnknownFontSet) {
    DialogButton button(&dialogs);
    button.W = 30;
    button.H = 30;
    button.Font = 2;
    button.Size = 20;
    // For a 30 x 30 button, record 2 (32 x 32) is nearer than record 1 (16 x 16). The font set
    // "Missing" is not defined, yet naming it still resets font and size to 0.
    dialogs.ApplyStyle(table(), &button, "Full");
    EXPECT_EQ(button.Normal, 2);
    EXPECT_EQ(button.Active, 3);
    EXPECT_TRUE(button.HasActiveColor());
    EXPECT_EQ(button.ActiveColorARGB, (TextColor{1.0f, 0.0f, 1.0f, 0.0f}));
    EXPECT_EQ(button.Font, 0);
    EXPECT_EQ(button.Size, 0);
}

TEST_F(ItemStylesApplyTest, ANameGivenTwiceOverridesColoursAndAppendsVariants) {
    // The second "Twice" merges into the first: its green replaces the blue, but its sprite 4
    // joins sprite 1 in the list.
    const ButtonStyle& twice = table().FindButtonStyle("Twice");
    EXPECT_EQ(twice.color.color, (TextColor{1.0f, 0.0f, 1.0f, 0.0f}));
    EXPECT_EQ(IndicesOf(twice.normal), (std::vector<std::int32_t>{1, 4}));
    EXPECT_EQ(table().buttons.count(""), 0u) << "a style without a name is skipped";
}

TEST_F(ItemStylesApplyTest, AnUndefinedStyleTakesAnImagesPictureButLeavesTextsAndButtons) {
    DialogImage image(&dialogs);
    image.SetShader(2);
    ASSERT_EQ(image.GetShaderRecordCopy().name, "picture2");
    dialogs.ApplyStyle(table(), &image, "Nowhere");
    // For an image, a style without sprites clears the picture set above.
    EXPECT_EQ(image.GetShaderRecordCopy().name, "");

    DialogText text(&dialogs);
    text.SetColor(TextColor{1.0f, 0.5f, 0.5f, 0.5f});
    text.Font = 3;
    dialogs.ApplyStyle(table(), &text, "Nowhere");
    EXPECT_EQ(*text.GetColor(), (TextColor{1.0f, 0.5f, 0.5f, 0.5f}));
    EXPECT_EQ(text.Font, 3);

    DialogButton button(&dialogs);
    button.Normal = 1;
    dialogs.ApplyStyle(table(), &button, "Nowhere");
    EXPECT_EQ(button.Normal, 1);
    EXPECT_FALSE(button.HasColor());
    // Applying the undefined style to the image left an entry of that name in the table, so a
    // count of 1 does not prove that the style was defined.
    EXPECT_EQ(table().images.count("Nowhere"), 1u);
}

TEST_F(ItemStylesApplyTest, TextFieldsAlwaysTakeTheFontSetAndBothColours) {
    DialogTextField field(&dialogs);
    field.W = 32;
    field.H = 32;
    field.FontSet = "Own";
    field.placeHolderColor = ColorRGBA{1, 2, 3, 4};
    dialogs.ApplyStyle(table(), &field, "Chat");
    EXPECT_EQ(field.FontSet, "ChatFont");
    EXPECT_EQ(field.textColor.r, 10);
    EXPECT_EQ(field.textColor.a, 255);
    // "Chat" gives no placeholder colour, and the field's own one is still overwritten, with alpha
    // 0.
    EXPECT_EQ(field.placeHolderColor.a, 0);
    // The style's PlaceHolder attribute names a background picture, not a hint colour.
    EXPECT_EQ(field.Sprite.name, "picture2");

    dialogs.ApplyStyle(table(), &field, "Nowhere");
    EXPECT_EQ(field.FontSet, "");
    EXPECT_EQ(field.textColor.r, 0);
    EXPECT_EQ(field.Sprite.name, "picture2") << "no background: the picture stays";
}

TEST_F(ItemStylesApplyTest, MobilePlatformsPreferTheMobileVariant) {
    DialogImage image(&dialogs);
    image.W = 16;
    image.H = 16;
    dialogs.ApplyStyle(table(), &image, "Icon");
    EXPECT_EQ(image.GetShaderRecordCopy().name, "picture1");
    // The flags count when a style is applied, so no reload is needed. "Icon_mobile" wins although
    // its only sprite, 16 x 48, fits the 16 x 16 image worse than record 1.
    table().SetPlatformFlags(0x80);
    dialogs.ApplyStyle(table(), &image, "Icon");
    EXPECT_EQ(image.GetShaderRecordCopy().name, "picture4");
}

TEST_F(ItemStylesApplyTest, ItemsOfOtherKindsAreLeftAlone) {
    DialogItem item(&dialogs);
    item.W = 5;
    dialogs.ApplyStyle(table(), &item, "RedText");
    // A null item is accepted and ignored.
    dialogs.ApplyStyle(table(), nullptr, "RedText");
    EXPECT_EQ(item.W, 5);
}

} // namespace
