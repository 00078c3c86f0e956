/*
 * Runs the two settings stores behind UserDefault through typed reads and writes, reloads, damaged
 * files and failing writes. The file-backed store is what getInstance creates by itself and it
 * rewrites the XML on each change; the in-memory store has to be put in place with
 * UserDefaultData::install and writes on flush or when destroyed. The fixture gives each test its
 * own writable folder and the default file name, and both have to be set before a store is
 * created. Tests then compare the files byte for byte, or reopen the store so that values must
 * pass through the file.
 */
#include "engine/platform/data_store_xml.h"
#include "engine/platform/file_utils.h"
#include "engine/platform/user_default.h"
#include "engine/platform/user_default_data.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>

namespace {

using engine::Data;
using engine::FileUtils;
using engine::UserDefault;
using engine::UserDefaultData;
using testing_support::TempDir;

namespace fs = std::filesystem;

// Selects which store reopen creates, so one test body can hold both stores to the same behaviour.
enum class SettingsKind { FileBacked, InMemory };

constexpr SettingsKind kBothKinds[] = {SettingsKind::FileBacked, SettingsKind::InMemory};

const char* kindName(SettingsKind kind) {
    return kind == SettingsKind::FileBacked ? "file-backed" : "in-memory";
}

const char* const kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// Adds no layout to the elements. When the result is compared with a written file, each element
// has to bring its own four-space indent and line feed; when it is input for loading, the elements
// may run together.
std::string settingsFile(const std::string& elements) {
    return std::string(kDeclaration) + "<userDefaultRoot>\n" + elements + "</userDefaultRoot>\n";
}

Data bytes(const std::string& text) {
    Data data;
    // The length comes from the string and not from a terminator, so values with zero bytes
    // inside, such as the Blob one below, arrive whole.
    data.copy(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size()));
    return data;
}

std::string text(const Data& data) {
    return std::string(reinterpret_cast<const char*>(data.getBytes()), static_cast<size_t>(data.getSize()));
}

// Settings in a temporary writable folder, with no store current.
class SettingsTest : public testing_support::TempDirTest {
protected:
    // A store left current would be handed out again by getInstance, so it is destroyed before the
    // folder and name are set; the next store then opens under the new ones.
    void SetUp() override {
        UserDefault::destroyInstance();
        FileUtils::destroyInstance();
        folder = temp.path() + "/";
        FileUtils::getInstance()->setWritablePath(folder);
        // The file name is static state that outlives a fixture, so it is set here as well as in
        // TearDown.
        UserDefault::setUserDefaultFileName(UserDefault::kDefaultFileName);
    }
    // The store goes first, while the writable path still points at this test's folder, because an
    // in-memory store with changes writes its file when destroyed.
    void TearDown() override {
        UserDefault::destroyInstance();
        UserDefault::setUserDefaultFileName(UserDefault::kDefaultFileName);
        FileUtils::destroyInstance();
    }

    // The in-memory store, new, over what the files hold now.
    UserDefault* freshStore() {
        // The destroy has to come first: it writes pending values for the new store to load, and
        // install leaves a store that already exists in place. Pointers obtained earlier are dead
        // afterwards, so callers assign the result over them.
        UserDefault::destroyInstance();
        UserDefaultData::install();
        return UserDefault::getInstance();
    }

    // A new store of the kind over what the files hold now; the store before
    // it is destroyed, which writes what the in-memory one holds.
    UserDefault* reopen(SettingsKind kind) {
        if (kind == SettingsKind::InMemory) {
            return freshStore();
        }
        // With nothing installed, getInstance creates the file-backed store. It returns null when
        // the file cannot be created.
        UserDefault::destroyInstance();
        return UserDefault::getInstance();
    }

    // Destroys the store first: the in-memory one writes its values then.
    void removeSettingsFiles() const {
        // Removing the files before the destroy would let the in-memory store put UserDefault.xml
        // back.
        UserDefault::destroyInstance();
        // Covers the default file name with its two companions; a test that uses another name has
        // to clean up itself. fs::remove accepts a file that does not exist.
        for (const char* name : {"UserDefault.xml", "UserDefault.xml.bad", "UserDefault.xml.tmp"}) {
            fs::remove(folder + name);
        }
    }

    std::string read(const std::string& name) const { return TempDir::read(folder + name); }
    void write(const std::string& name, const std::string& contents) const { temp.write(name, contents); }

    // Ends in a slash, so file names are appended to it directly.
    std::string folder;
};

// Keys are set out of order on purpose. Byte order puts capitals before small letters, so Zoom
// (0x5A) is written before audio (0x61), which an alphabetical sort ignoring case would reverse.
TEST_F(SettingsTest, FlushWritesTypedElementsSortedByKeyBytes) {
    UserDefault* store = freshStore();
    store->setDouble("audio", 0.1);
    store->setFloat("Zoom", 0.5f);
    store->setInteger("Render:FrameBufferScale", 1);
    // In element text the ampersand and the angle bracket have to be escaped, while double quotes
    // may stay as they are.
    store->setString("Name", "a<b & \"c\"");
    store->setBool("FullScreen", false);
    store->setInteger("Negative", -42);
    store->flush();

    EXPECT_EQ(read("UserDefault.xml"),
              settingsFile("    <FullScreen type=\"bool\">false</FullScreen>\n"
                           "    <Name type=\"str\">a&lt;b &amp; \"c\"</Name>\n"
                           "    <Negative type=\"int\">-42</Negative>\n"
                           "    <Render:FrameBufferScale type=\"int\">1</Render:FrameBufferScale>\n"
                           "    <Zoom type=\"float\">0.5</Zoom>\n"
                           "    <audio type=\"double\">0.1</audio>\n"));
    // The write goes through a temporary file, which must be gone once the flush succeeds.
    EXPECT_FALSE(fs::exists(folder + "UserDefault.xml.tmp"));
}

// Reading an absent key has a side effect: the default becomes the stored value. The first read of
// A stores 5, so the second returns 5 although it passes 7, and the flush writes both A and S
// without any setter having been called.
TEST_F(SettingsTest, GettersStoreTheirDefaults) {
    UserDefault* store = freshStore();
    EXPECT_EQ(store->getInteger("A", 5), 5);
    EXPECT_EQ(store->getInteger("A", 7), 5);
    EXPECT_EQ(store->getString("S", "text"), "text");
    // Binary settings are the exception: an absent key stays absent.
    EXPECT_EQ(text(store->getData("D", bytes("dflt"))), "dflt");
    // Deleting a key that does not exist must neither fail nor leave an element in the file.
    store->deleteValue("missing");
    store->flush();
    EXPECT_EQ(read("UserDefault.xml"), settingsFile("    <A type=\"int\">5</A>\n"
                                                    "    <S type=\"str\">text</S>\n"));
}

// Elements without a type attribute, or with an unknown one as on T, get their type from the first
// typed read. The flush then writes the converted value with that type, so No, which held "no", is
// saved as a bool with the text true.
TEST_F(SettingsTest, UntypedValuesTakeTheTypeTheyAreReadAs) {
    write("UserDefault.xml", settingsFile("<X>1</X><Zero>0</Zero><F>false</F><No>no</No><Cap>False</Cap>"
                                          "<N>12ab</N><T type=\"unknown\">3.5</T><I>7</I>"));
    UserDefault* store = freshStore();
    struct Case {
        const char* key;
        bool expected;
    };
    // Text is false only when it is exactly "0" or "false".
    for (const Case& c :
         {Case{"X", true}, Case{"Zero", false}, Case{"F", false}, Case{"No", true}, Case{"Cap", true}}) {
        // The default passed is the opposite of the expected value, so a store that failed to find
        // the key could not pass.
        EXPECT_EQ(store->getBool(c.key, !c.expected), c.expected) << c.key;
    }
    // Conversion takes the leading number and drops the rest: "12ab" reads as 12, and 12 is also
    // what the file gets.
    EXPECT_EQ(store->getInteger("N", 0), 12);
    EXPECT_FLOAT_EQ(store->getFloat("T", 0.0f), 3.5f);
    // Reading as text hands out the text without changing the stored type.
    EXPECT_EQ(store->getString("I", ""), "7");
    store->flush();

    EXPECT_EQ(read("UserDefault.xml"), settingsFile("    <Cap type=\"bool\">true</Cap>\n"
                                                    "    <F type=\"bool\">false</F>\n"
                                                    "    <I type=\"str\">7</I>\n"
                                                    "    <N type=\"int\">12</N>\n"
                                                    "    <No type=\"bool\">true</No>\n"
                                                    "    <T type=\"float\">3.5</T>\n"
                                                    "    <X type=\"bool\">true</X>\n"
                                                    "    <Zero type=\"bool\">false</Zero>\n"));
}

// A read can change what is stored. Asking for another type converts the value and keeps the
// result, so the flush writes the converted value and not the one that was set.
TEST_F(SettingsTest, ATypedValueReadAsAnotherTypeChangesType) {
    UserDefault* store = freshStore();
    store->setString("k", "12");
    EXPECT_EQ(store->getInteger("k", 0), 12);
    store->setDouble("d", 2.75);
    // 2.75 is cut to 2 and the entry becomes an int; the fraction is lost from the file too.
    EXPECT_EQ(store->getInteger("d", 0), 2);
    store->setInteger("b", 1);
    store->setBool("b", true); // a setter of another type replaces the type
    store->flush();
    EXPECT_EQ(read("UserDefault.xml"), settingsFile("    <b type=\"bool\">true</b>\n"
                                                    "    <d type=\"int\">2</d>\n"
                                                    "    <k type=\"int\">12</k>\n"));
}

// An element that is present but empty counts as a stored empty string, so E and Self give "" and
// not the default. For a repeated key the first element wins, here 1 over 2, and elements after
// the duplicate and the empty ones still load.
TEST_F(SettingsTest, LoadingKeepsEmptyElementsAndTheFirstDuplicate) {
    write("UserDefault.xml", settingsFile("<A type=\"int\">1</A><A type=\"int\">2</A>"
                                          "<E type=\"str\"></E><Self/><B type=\"bool\">true</B>"));
    UserDefault* store = freshStore();
    EXPECT_EQ(store->getInteger("A", 0), 1);
    EXPECT_EQ(store->getString("E", "dflt"), "");
    EXPECT_EQ(store->getString("Self", "dflt"), "");
    EXPECT_TRUE(store->getBool("B", false));
}

// The root element is not closed, so parsing fails although A itself is complete. Nothing of A may
// reach the new file, which holds just the default stored by reading B, and the damaged bytes must
// be found unchanged under the .bad name.
TEST_F(SettingsTest, AMalformedFileLoadsNothingAndIsKeptAside) {
    const std::string cutOff = "<userDefaultRoot><A type=\"int\">1</A>";
    write("UserDefault.xml", cutOff);
    UserDefault* store = freshStore();
    EXPECT_EQ(store->getInteger("B", 3), 3);
    store->flush();
    EXPECT_EQ(read("UserDefault.xml"), settingsFile("    <B type=\"int\">3</B>\n"));
    EXPECT_EQ(read("UserDefault.xml.bad"), cutOff);
}

// While User-x.xml does not exist, values are loaded from UserDefault.xml. The flush writes the
// inherited A together with the new B to User-x.xml and leaves the default file as it was.
TEST_F(SettingsTest, ANamedFileStartsFromTheDefaultFileAndSavesUnderItsOwnName) {
    std::string defaults = settingsFile("    <A type=\"int\">1</A>\n");
    write("UserDefault.xml", defaults);
    UserDefault::setUserDefaultFileName("User-x.xml");
    UserDefault* store = freshStore();
    EXPECT_EQ(store->getInteger("A", 0), 1);
    store->setInteger("B", 2);
    store->flush();

    EXPECT_EQ(read("User-x.xml"), settingsFile("    <A type=\"int\">1</A>\n"
                                               "    <B type=\"int\">2</B>\n"));
    EXPECT_EQ(read("UserDefault.xml"), defaults);
    EXPECT_FALSE(fs::exists(folder + "User-x.xml.tmp"));

    // Once it exists, the named file is what loads.
    store = freshStore();
    // B was saved in User-x.xml and nowhere else, so reading 2 shows which file was loaded.
    EXPECT_EQ(store->getInteger("B", 0), 2);
}

TEST_F(SettingsTest, AFailingWriteLeavesTheOldFileIntact) {
    UserDefault::setUserDefaultFileName("User-x.xml");
    std::string old = settingsFile("    <A type=\"int\">1</A>\n");
    write("User-x.xml", old);
    fs::create_directories(folder + "User-x.xml.tmp"); // the temporary file cannot be written
    UserDefault* store = freshStore();
    store->setInteger("A", 99);
    store->flush();
    EXPECT_EQ(read("User-x.xml"), old);
}

TEST_F(SettingsTest, ValuesSurviveDestroyAndReload) {
    UserDefault* store = freshStore();
    store->setInteger("Lives", 3);
    store->setDouble("Precise", 0.123456789);
    // The explicit length of 4 is needed because the first byte is zero; built as a plain C string
    // the value would be empty.
    store->setData("Blob", bytes(std::string("\x00\x01\xfe\xff", 4)));
    store->setString("Empty", "");
    // No flush: destroying the store writes what changed.
    store = freshStore();
    EXPECT_EQ(store->getInteger("Lives", 0), 3);
    EXPECT_DOUBLE_EQ(store->getDouble("Precise", 0.0), 0.123456789);
    EXPECT_EQ(text(store->getData("Blob", Data())), std::string("\x00\x01\xfe\xff", 4));
    // An empty string has to be saved as an element of its own; if it were skipped on writing,
    // this read would return the default.
    EXPECT_EQ(store->getString("Empty", "dflt"), "");
}

// The default stands in for an absent key, not for a broken value. Bad exists with text that does
// not decode, so the result is null Data and not "dflt".
TEST_F(SettingsTest, DataThatDoesNotDecodeIsEmpty) {
    UserDefault* store = freshStore();
    store->setString("Bad", "Y=");
    EXPECT_TRUE(store->getData("Bad", bytes("dflt")).isNull());
}

// Keys become element names, and a name with a space or a leading digit makes the XML malformed.
// Such entries are left out of the file, as otherwise the whole file would fail to load and
// Good:Key would be lost with them.
TEST_F(SettingsTest, AKeyThatIsNoXmlNameDoesNotSpoilTheFile) {
    UserDefault* store = freshStore();
    store->setInteger("bad key", 1);
    store->setInteger("1st", 1);
    store->setInteger("Good:Key", 2);
    store->flush();
    store = freshStore();
    EXPECT_EQ(store->getInteger("Good:Key", 0), 2);
    // The value was set to 1, so getting the default 0 after the reload shows that the entry was
    // not saved.
    EXPECT_EQ(store->getInteger("bad key", 0), 0);
}

// A second install must not replace the current store: the pointer from before it has to stay
// valid, and the value set but not yet flushed has to remain.
TEST_F(SettingsTest, InstallingTwiceKeepsTheStore) {
    UserDefaultData::install();
    UserDefault* first = UserDefault::getInstance();
    first->setInteger("A", 1);
    UserDefaultData::install();
    EXPECT_EQ(UserDefault::getInstance(), first);
    EXPECT_EQ(first->getInteger("A", 0), 1);
}

TEST_F(SettingsTest, TheFileBackedStoreRewritesTheFileOnEveryChange) {
    UserDefault* store = UserDefault::getInstance();
    ASSERT_NE(store, nullptr);
    // Creating the store is enough to create the file, with an empty root element.
    EXPECT_EQ(read("UserDefault.xml"), std::string(kDeclaration) + "<userDefaultRoot/>\n");

    store->setInteger("A", 5);
    store->setDouble("D", 0.25);
    store->setBool("B", true);
    store->setString("S", "True");
    // No flush is needed before this comparison. Unlike the in-memory store, this one writes no
    // type attributes and appends elements in the order in which the keys were first set.
    EXPECT_EQ(read("UserDefault.xml"), settingsFile("    <A>5</A>\n"
                                                    "    <D>0.25</D>\n"
                                                    "    <B>true</B>\n"
                                                    "    <S>True</S>\n"));
    EXPECT_EQ(store->getInteger("A", 0), 5);
    EXPECT_TRUE(store->getBool("B", false));
    // The two stores differ here: in the in-memory one, any text other than "0" or "false" reads
    // as true, so "True" would be true.
    EXPECT_FALSE(store->getBool("S", true)); // only "true" is true here
    EXPECT_EQ(store->getInteger("missing", 8), 8);
    EXPECT_NE(read("UserDefault.xml").find("<S>"), std::string::npos);

    store->setString("P", "0.123456789");
    EXPECT_EQ(store->getDouble("P", 0.0), 0.123456789);
    EXPECT_FLOAT_EQ(store->getFloat("D", 0.0f), 0.25f);

    store->setData("Blob", bytes("bin"));
    EXPECT_EQ(text(store->getData("Blob", Data())), "bin");

    store->deleteValue("A");
    EXPECT_EQ(store->getInteger("A", 9), 9);
    EXPECT_EQ(read("UserDefault.xml").find("<A>"), std::string::npos);
}

// The folder "missing" does not exist, so UserDefault.xml cannot be created there and getInstance
// returns null. Code that relies on this store has to allow for that.
TEST_F(SettingsTest, TheFileBackedStoreNeedsAFileItCanCreate) {
    FileUtils::getInstance()->setWritablePath(temp.file("missing/"));
    EXPECT_EQ(UserDefault::getInstance(), nullptr);
}

// Each value is set, the store is closed and opened again, and the value is compared exactly, so a
// match must have come through the file.
TEST_F(SettingsTest, StoredValuesReadBackAsStoredInBothStores) {
    // Blank strings and carriage returns are the hard cases: XML readers turn a carriage return,
    // alone or before a line feed, into a line feed, and tinyxml2 by default drops text that is
    // all whitespace.
    const std::string strings[] = {
        "",     " ",         "   ",   "\n",     "\n\n",        "\t",      "\r",
        "\r\n", "a\r\nb\rc", " lead", "trail ", "\t mixed \n", "a&b<c>d", "\xC3\xA9\xE2\x82\xAC"};
    // Includes the largest finite double and the smallest subnormal. A value such as 1.0 / 3.0
    // needs 17 significant digits in the file to read back to the same bits.
    const double doubles[] = {0.1,      1.5e-300, 1.0 / 3.0, -2.5e10, 123456.789012345678, 1.7976931348623157e308,
                              4.9e-324, 0.0,      1e21};
    const float floats[] = {0.1f, 1e-10f, 3.4028235e38f, 1.0f / 3.0f, -7.25f};
    for (SettingsKind kind : kBothKinds) {
        // Clears what the previous kind saved. Without this the second store would load the first
        // one's values, and its own writing would not be tested.
        removeSettingsFiles();
        UserDefault* store = reopen(kind);
        for (size_t i = 0; i < std::size(strings); ++i) {
            store->setString(("S" + std::to_string(i)).c_str(), strings[i]);
        }
        for (size_t i = 0; i < std::size(doubles); ++i) {
            store->setDouble(("D" + std::to_string(i)).c_str(), doubles[i]);
        }
        for (size_t i = 0; i < std::size(floats); ++i) {
            store->setFloat(("F" + std::to_string(i)).c_str(), floats[i]);
        }
        // The earlier pointer is dead after this call; the reads below go to a store that has
        // loaded the file.
        store = reopen(kind);
        for (size_t i = 0; i < std::size(strings); ++i) {
            // The default differs from all the strings, the empty one included, so a lost value
            // cannot pass for an empty one.
            EXPECT_EQ(store->getString(("S" + std::to_string(i)).c_str(), "dflt"), strings[i])
                << kindName(kind) << " string " << i;
        }
        for (size_t i = 0; i < std::size(doubles); ++i) {
            EXPECT_EQ(store->getDouble(("D" + std::to_string(i)).c_str(), -1.0), doubles[i])
                << kindName(kind) << " double " << doubles[i];
        }
        for (size_t i = 0; i < std::size(floats); ++i) {
            EXPECT_EQ(store->getFloat(("F" + std::to_string(i)).c_str(), -1.0f), floats[i])
                << kindName(kind) << " float " << floats[i];
        }
        // Nothing in the file is a raw carriage return another reader would
        // turn into a line feed.
        EXPECT_EQ(read("UserDefault.xml").find('\r'), std::string::npos) << kindName(kind);
    }
}

// One bad key or value must cost no more than its own entry. Each refused entry is logged by name
// and is absent after a reload, while the good entries set before and after it survive.
TEST_F(SettingsTest, ValuesAndKeysXmlCannotHoldAreRefusedAndTheRestKept) {
    struct Case {
        std::string key;
        std::string value;
        // Differs from the key in one case: the control byte in the Control key is shown as the
        // four characters \x01, while the stray byte 0xC3 is shown unchanged.
        std::string logged; // the key as the log line shows it
    };
    // The first eight entries pair a usable key with a value XML cannot hold, the others a
    // harmless value with a key that is no XML name. The split literals stop a hex escape from
    // swallowing the B of Break, and the length given for Nul keeps its zero byte.
    const Case refused[] = {
        {"Nul", std::string("a\0b", 3), "Nul"},
        {"Bell", "\a", "Bell"},
        {"Escape", "\x1b[31m", "Escape"},
        {"VerticalTab", "a\vb", "VerticalTab"},
        {"FormFeed", "\f", "FormFeed"},
        {"UnitSeparator", "x\x1f", "UnitSeparator"},
        {"NonCharacter", "\xEF\xBF\xBF", "NonCharacter"},
        {"Surrogate", "\xED\xA0\x80", "Surrogate"},
        {"No\xC2\xA0"
         "Break",
         "v",
         "No\xC2\xA0"
         "Break"},
        {"Times\xC3\x97", "v", "Times\xC3\x97"},
        {"\xC3\x97Start", "v", "\xC3\x97Start"},
        {"Control\x01Key", "v", "Control\\x01Key"},
        {"1st", "v", "1st"},
        {"has space", "v", "has space"},
        {"\xC3", "v", "\xC3"},
    };
    for (SettingsKind kind : kBothKinds) {
        removeSettingsFiles();
        // The capture covers the setters as well as the closing of the store, so the check holds
        // whether a store logs when a value is set or when it writes.
        testing::internal::CaptureStderr();
        UserDefault* store = reopen(kind);
        store->setString("Before", "kept");
        for (const Case& c : refused) {
            store->setString(c.key.c_str(), c.value);
        }
        // Letters outside ASCII are allowed in keys, and a tab is allowed in text, so this entry
        // must get through after all the refused ones.
        store->setString("Caf\xC3\xA9:\xCE\xA9", "\xE2\x82\xAC 1\t2");
        store = reopen(kind);
        const std::string logged = testing::internal::GetCapturedStderr();

        EXPECT_EQ(store->getString("Before", ""), "kept") << kindName(kind);
        EXPECT_EQ(store->getString("Caf\xC3\xA9:\xCE\xA9", ""), "\xE2\x82\xAC 1\t2") << kindName(kind);
        // A .bad file here would mean that a refused entry had reached the XML and made it
        // unreadable on the second opening.
        EXPECT_FALSE(fs::exists(folder + "UserDefault.xml.bad")) << kindName(kind);
        for (const Case& c : refused) {
            EXPECT_NE(logged.find("\"" + c.logged + "\" not saved"), std::string::npos)
                << kindName(kind) << " " << c.logged << "\n"
                << logged;
            EXPECT_EQ(store->getString(c.key.c_str(), "dflt"), "dflt") << kindName(kind) << " " << c.logged;
        }
    }
}

TEST_F(SettingsTest, AnUnreadableFileIsMovedAsideAndTheStoreStartsEmpty) {
    const std::string good = settingsFile("    <A type=\"int\">1</A>\n    <S type=\"str\">text</S>\n");
    // In turn: the closing root tag cut short, the file cut in half, a mismatched end tag, and
    // bytes that are no markup.
    const std::string damaged[] = {
        good.substr(0, good.size() - 3),
        good.substr(0, good.size() / 2),
        settingsFile("<A>1</B>"),
        "\x01\x02 no XML at all",
    };
    for (SettingsKind kind : kBothKinds) {
        for (const std::string& text : damaged) {
            removeSettingsFiles();
            // A .bad file from earlier damage must not block the move; the newer damaged file
            // replaces it.
            write("UserDefault.xml.bad", "an older damaged file");
            write("UserDefault.xml", text);
            testing::internal::CaptureStderr();
            UserDefault* store = reopen(kind);
            EXPECT_EQ(store->getInteger("A", 7), 7) << kindName(kind) << " " << text;
            store->setInteger("B", 2);
            // This second opening shows that the store recovered: B loads from the newly written
            // file, and the .bad file must still hold the first damage.
            store = reopen(kind);
            const std::string logged = testing::internal::GetCapturedStderr();

            EXPECT_EQ(read("UserDefault.xml.bad"), text) << kindName(kind);
            EXPECT_EQ(store->getInteger("B", 0), 2) << kindName(kind) << " " << text;
            EXPECT_NE(logged.find("UserDefault.xml is unreadable"), std::string::npos) << kindName(kind) << logged;
        }
    }
}

// A leftover .tmp file stands for a write that was interrupted. Its cut-off contents, with A at 2,
// must not be loaded; the value comes from UserDefault.xml and the leftover is deleted.
TEST_F(SettingsTest, AStaleTemporaryFileIsRemovedAtStart) {
    for (SettingsKind kind : kBothKinds) {
        removeSettingsFiles();
        write("UserDefault.xml", settingsFile("    <A type=\"int\">1</A>\n"));
        write("UserDefault.xml.tmp", "<userDefaultRoot><A type=\"int\">2");
        UserDefault* store = reopen(kind);
        EXPECT_EQ(store->getInteger("A", 0), 1) << kindName(kind);
        EXPECT_FALSE(fs::exists(folder + "UserDefault.xml.tmp")) << kindName(kind);
    }
}

// With an empty folder the bare file name would resolve against the current directory, so
// writeSettingsFile has to refuse and create nothing there.
TEST_F(SettingsTest, NoSettingsFileIsWrittenWithoutAWritableFolder) {
    tinyxml2::XMLDocument document;
    document.InsertEndChild(document.NewElement(UserDefault::kRootName));
    // The process id keeps the name from clashing with files of other runs, since these checks
    // look in the working directory and not in the temporary folder.
    const std::string name = "UserDefault-no-folder-" + std::to_string(getpid()) + ".xml";
    testing::internal::CaptureStderr();
    EXPECT_FALSE(engine::writeSettingsFile(document, "", name));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("no writable folder"), std::string::npos);
    EXPECT_FALSE(fs::exists(name));
    EXPECT_FALSE(fs::exists(name + ".tmp"));
}

} // namespace
