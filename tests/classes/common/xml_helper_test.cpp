/*
 * Checks that the XML readers overwrite their target on failure as well as on success, so a caller
 * never goes on with an old value. The reader tests parse one settings text afresh for each test
 * and query it through its root element. The file loading tests write real files into a temporary
 * directory and look them up by bare name through the engine's search paths.
 */
#include "classes/common/xml_helper.h"

#include "engine/platform/file_utils.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

namespace {

constexpr const char* kSettings = R"(<Settings RootDir="worlds/main" Name="Main">
  <Speed Value="2.5"/>
  <Count Value="17"/>
  <Broken Value="abc"/>
  <NoValue/>
  <Label Value="text"/>
  <TargetId Index="42"/>
</Settings>)";

class XmlReadersTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(document.Parse(kSettings), tinyxml2::XML_SUCCESS); }
    const tinyxml2::XMLElement* root() const { return document.RootElement(); }
    tinyxml2::XMLDocument document;
};

TEST_F(XmlReadersTest, ReadTheShapesAndZeroForWhatIsMissingOrBroken) {
    float speed = -1.0f;
    std::int32_t count = -1;
    ReadXmlChildFloat(root(), speed, "Speed");
    ReadXmlChildValue(root(), count, "Count");
    EXPECT_FLOAT_EQ(speed, 2.5f);
    EXPECT_EQ(count, 17);
    // The three names fail in different ways: a value that is no number, an element without the
    // attribute, and no element at all. On the first round the targets still hold 2.5 and 17, so
    // the zeros must have been written.
    for (const char* child : {"Broken", "NoValue", "Missing"}) {
        ReadXmlChildFloat(root(), speed, child);
        ReadXmlChildValue(root(), count, child);
        EXPECT_EQ(speed, 0.0f) << child;
        EXPECT_EQ(count, 0) << child;
    }
    ReadXmlChildValue(nullptr, count, "Count");
    EXPECT_EQ(count, 0);
    std::int32_t index = -1;
    ReadXmlTargetIndex(root(), index);
    EXPECT_EQ(index, 42);
    // Speed has no TargetId child, so the 42 from the call before must turn into 0.
    ReadXmlTargetIndex(root()->FirstChildElement("Speed"), index);
    EXPECT_EQ(index, 0);
}

TEST_F(XmlReadersTest, StringReadersEmptyTheTargetForWhatIsMissing) {
    std::string text = "stale";
    ReadXmlAttributeString(root(), text, "Name");
    EXPECT_EQ(text, "Main");
    ReadXmlAttributeString(root(), text, "Missing");
    EXPECT_EQ(text, "");
    ReadXmlChildString(root(), text, "Label");
    EXPECT_EQ(text, "text");
    ReadXmlChildString(root(), text, "NoValue");
    EXPECT_EQ(text, "");
    ReadXmlChildString(nullptr, text, "Label");
    EXPECT_EQ(text, "");
}

TEST_F(XmlReadersTest, RootDirIsCutAndAlwaysEnded) {
    char buffer[kXmlRootDirBytes];
    ReadXmlRootDir(root(), buffer);
    EXPECT_STREQ(buffer, "worlds/main");
    std::string longDir(700, 'd');
    root()->ToElement();
    document.RootElement()->SetAttribute("RootDir", longDir.c_str());
    ReadXmlRootDir(root(), buffer);
    // One byte of the buffer is kept for the terminator, so at most kXmlRootDirBytes - 1
    // characters of the 700 survive.
    EXPECT_EQ(std::string(buffer), std::string(kXmlRootDirBytes - 1, 'd'));
    ReadXmlRootDir(root()->FirstChildElement("Speed"), buffer);
    EXPECT_STREQ(buffer, "");
}

class LoadXmlFileTest : public testing_support::TempDirTest {
protected:
    // FileUtils is a shared instance, so TearDown destroys it; otherwise its search path would
    // still point at this test's directory in later tests.
    void SetUp() override { engine::FileUtils::getInstance()->setSearchPaths({temp.path()}); }
    void TearDown() override { engine::FileUtils::destroyInstance(); }
};

TEST_F(LoadXmlFileTest, TrueOnlyForAFoundNonEmptyWellFormedFile) {
    temp.write("good.xml", kSettings);
    temp.write("malformed.xml", "<Settings><Open></Settings>");
    temp.write("empty.xml", "");
    tinyxml2::XMLDocument document;
    EXPECT_TRUE(LoadXmlFile(document, "good.xml"));
    EXPECT_STREQ(document.RootElement()->Name(), "Settings");
    EXPECT_FALSE(LoadXmlFile(document, "malformed.xml"));
    EXPECT_FALSE(LoadXmlFile(document, "empty.xml"));
    EXPECT_FALSE(LoadXmlFile(document, "missing.xml"));
    EXPECT_FALSE(LoadXmlFile(document, nullptr));
}

} // namespace
