/*
 * Checks the client from construction through start to shutdown, along with the screen, address
 * and settings functions beside it. The worker part of the start, InitAsync, runs over a generated
 * temp folder; the main-thread part, AfterInitAsync, is tested separately with dialog opening
 * replaced. Starts expected to end the process run in death-test children, so the parent survives
 * to compare exit codes. Search paths, the client factory, launcher services and the cache release
 * hook are shared by the process, so tests that replace them here put them back. Several tests set
 * startState by hand to reach a state without the steps before it.
 */
#include "classes/client/client.h"
#include "classes/client/client_launcher_services.h"
#include "classes/client/dialogsystem/dialogitems/dialog_item.h"
#include "classes/entities/item_render_settings.h"

#include "classes/common/keyboard_tables.h"
#include "classes/common/launcher_state.h"
#include "classes/common/runtime_assert.h"
#include "classes/common/sprite_sheet_manager.h"
#include "classes/entities/entity_services.h"
#include "engine/core/worker_task_pool.h"
#include "engine/frame/director.h"
#include "engine/platform/file_utils.h"
#include "os/message_box.h"
#include "os/shell.h"
#include "tests/support/temp_dir.h"
#include "tools/entity_fixtures/entity_fixtures.h"
#include "tools/render_fixtures/render_fixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Bounds the wait in initOnWorker: a start that has not finished by then is reported as false,
// which the callers turn into a test failure.
constexpr auto kStartWaitLimit = std::chrono::seconds(30);

// Names neither a password nor a proof constant, so the start has to keep the compiled ones. The
// negative priority also checks that the sign survives reading.
constexpr const char* kConfig = R"(<Client>
  <VisionRange Value="1500"/>
  <Address Value="127.0.0.1:60000"/>
  <RakThreadPriority Value="-2"/>
</Client>)";
// The height 20 lies below the minimum and must come out as 50. The far range 5000 lies above the
// 3000 cap, which applies unless updates are skipped, so the start test compares the camera's far
// range with the parsed setting instead of a fixed number.
constexpr const char* kGameSettings = R"(<GameSettings>
  <InterfaceCameraRangeMin Value="100"/>
  <InterfaceCameraRangeMax Value="5000"/>
  <CameraHeight Value="20"/>
</GameSettings>)";

// --- the virtual screen

struct ScreenCase {
    std::int32_t width;
    std::int32_t height;
    // The expected scale is the smaller of width / 800 and height / 600, and each margin is half
    // of what the scaled design leaves free. For 1920x1200 that is min(2.4, 2) = 2, with marginX =
    // (1920 - 1600) / 2 = 160 and marginY = 0.
    float scale;
    float marginX;
    float marginY;
    // For 1920x1200 the left bound is -160 but the right one is 800 + 160 / 2 = 880. For 400x600
    // the top is -150 and the bottom 600 + 150 / 0.5 = 900.
    std::int32_t left;
    std::int32_t right;
    std::int32_t top;
    std::int32_t bottom;
};

// GoogleTest finds this overload by argument-dependent lookup and uses it to print the parameter
// of a failing case, in place of a dump of the struct's bytes.
void PrintTo(const ScreenCase& c, std::ostream* os) {
    *os << c.width << "x" << c.height;
}

class VirtualScreenTest : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(VirtualScreenTest, ScalesTheDesignIntoTheView) {
    const ScreenCase& c = GetParam();
    const VirtualScreen screen = ComputeVirtualScreen(c.width, c.height);
    EXPECT_FLOAT_EQ(screen.scale, c.scale);
    EXPECT_FLOAT_EQ(screen.marginX, c.marginX);
    EXPECT_FLOAT_EQ(screen.marginY, c.marginY);
    EXPECT_EQ(screen.left, c.left);
    EXPECT_EQ(screen.right, c.right);
    EXPECT_EQ(screen.top, c.top);
    EXPECT_EQ(screen.bottom, c.bottom);
}

// The left and top bounds are the margins themselves (not divided by the
// scale), unlike the right and bottom ones.
INSTANTIATE_TEST_SUITE_P(Views, VirtualScreenTest,
                         ::testing::Values(ScreenCase{800, 600, 1.0f, 0.0f, 0.0f, 0, 800, 0, 600},
                                           ScreenCase{1600, 600, 1.0f, 400.0f, 0.0f, -400, 1200, 0, 600},
                                           ScreenCase{1920, 1200, 2.0f, 160.0f, 0.0f, -160, 880, 0, 600},
                                           ScreenCase{800, 1200, 1.0f, 0.0f, 300.0f, 0, 800, -300, 900},
                                           ScreenCase{400, 600, 0.5f, 0.0f, 150.0f, 0, 800, -150, 900},
                                           // No view yet: the design size, nothing divided by 0.
                                           ScreenCase{0, 0, 1.0f, 0.0f, 0.0f, 0, 800, 0, 600},
                                           ScreenCase{1600, 0, 1.0f, 0.0f, 0.0f, 0, 800, 0, 600}));

// --- configuration values

TEST(ServerAddressTest, RetiredAddressesLeadToTheCurrentOneAndOthersStay) {
    const std::string current = CurrentServerAddress();
    for (const char* retired : RetiredServerAddresses()) {
        // The current address must not appear among the retired ones, or the mapping below would
        // say nothing for that entry.
        EXPECT_NE(current, retired);
        EXPECT_EQ(ResolveServerAddress(retired), current) << retired;
    }
    // Matching is exact: a retired address followed by a space is not recognised and comes back
    // unchanged. The current address maps to itself, so resolving an already resolved address
    // changes nothing.
    for (const std::string& kept :
         {current, std::string("127.0.0.1:60000"), std::string(""), std::string(RetiredServerAddresses()[0]) + " "}) {
        EXPECT_EQ(ResolveServerAddress(kept), kept) << kept;
    }
}

// --- the start over a generated game folder

// The prototype tables a start may find: the sample one, one written by a
// newer client, one naming a class this client cannot make.
enum class PrototypeTable { None, Sample, Newer, UnknownClass };

// Writes the chosen table into the folder, or nothing for None, which leaves the file absent. The
// ASSERT at the end needs a void function and leaves only this helper when it fails; the calling
// test goes on.
void writePrototypeTable(const testing_support::TempDir& folder, PrototypeTable table) {
    using namespace entity_fixtures;
    std::vector<PrototypeSpec> prototypes = SamplePrototypes();
    std::vector<std::uint8_t> bytes;
    switch (table) {
    case PrototypeTable::None:
        return;
    case PrototypeTable::Sample:
        bytes = PrototypeTableFile(prototypes, true);
        break;
    case PrototypeTable::Newer:
        // Same prototypes as the sample; the extra argument 3 is all that sets this table apart.
        bytes = PrototypeTableFile(prototypes, true, 3);
        break;
    case PrototypeTable::UnknownClass:
        // Changes the first prototype alone, so the rest of the table stays loadable and the class
        // code is the one reason for the start to fail.
        prototypes.front().classCode = 0x7E000000u;
        bytes = PrototypeTableFile(prototypes, true);
        break;
    }
    ASSERT_TRUE(WriteFileBytes(folder.file("worlds/EntityPrototypes.bin"), bytes));
}

// The least interface configuration a start accepts.
constexpr const char* kInterfaceConfigFile = "ui/ui.xml";
// A root element with no dialogs under it: the start needs the file to be there and to parse, not
// to describe a dialog.
constexpr const char* kInterfaceConfig = "<Dialogs RootDir=\"ui/\"/>";

class ClientStartTest : public testing_support::TempDirTest {
protected:
    // Search paths belong to the process-wide FileUtils, so they are saved before being narrowed
    // to the temp folder. With that folder as the sole entry, a file a test did not write is not
    // picked up from elsewhere. The prototype table and interface configuration are written here;
    // the two client settings files are left to each test.
    void SetUp() override {
        engine::FileUtils* files = engine::FileUtils::getInstance();
        savedPaths = files->getSearchPaths();
        files->setSearchPaths({temp.path() + "/"});
        SetLauncherPaths(temp.path());
        writePrototypeTable(temp, PrototypeTable::Sample);
        temp.write(kInterfaceConfigFile, kInterfaceConfig);
    }

    // The start uses singletons that outlive the test's Client, so they are taken down here, after
    // the test body has destroyed it. The sprite sheets go before the director is ended, and one
    // pass of the main loop follows end().
    void TearDown() override {
        engine::FileUtils::getInstance()->setSearchPaths(savedPaths);
        SpriteSheetManager::destroyInstance();
        engine::Director::getInstance()->end();
        engine::Director::getInstance()->mainLoop();
    }

    // Runs the client's start on the engine's worker pool and waits for it.
    bool initOnWorker(Client& client) {
        // The promise carries no value, only the fact that the task is over. Waiting on its future
        // also makes what the worker wrote to the client visible to this thread, so the tests can
        // read plain fields afterwards without a lock.
        std::promise<void> done;
        std::future<void> finished = done.get_future();
        engine::WorkerTaskPool::getInstance()->enqueue(
            engine::WorkerTaskPool::TaskKind::OTHER,
            [&client, &done] {
                client.InitAsync();
                // Reached only once InitAsync has returned, so a ready future means the worker
                // part of the start is complete.
                done.set_value();
            },
            nullptr, nullptr);
        // False means the limit passed first. Callers check the result before they look at the
        // client, because until then the worker may still be writing to it.
        return finished.wait_for(kStartWaitLimit) == std::future_status::ready;
    }

    std::vector<std::string> savedPaths;
};

TEST_F(ClientStartTest, InitOnTheWorkerPoolReadsTheConfigurationAndReachesState1) {
    temp.write("ClientConfig.xml", kConfig);
    temp.write("ClientGameSettings.xml", kGameSettings);
    Client client;
    // Constructing the client starts nothing; the state moves on only through InitAsync.
    EXPECT_EQ(client.GetStartState(), Client::kConstructed);
    ASSERT_TRUE(initOnWorker(client));
    EXPECT_EQ(client.GetStartState(), Client::kInitialized);
    EXPECT_FLOAT_EQ(client.GetVisionRange(), 1500.0f);
    EXPECT_EQ(client.GetServerAddress(), "127.0.0.1:60000");
    EXPECT_EQ(client.GetNetworkThreadPriority(), -2);
    // The compiled secrets stand when the file names none.
    EXPECT_EQ(client.GetConnectionPassword().size(), 17u);
    EXPECT_EQ(client.GetLoginProofConstant().size(), 32u);
    EXPECT_FLOAT_EQ(client.GetGameSettings().interfaceCameraRangeMin, 100.0f);
    // The file says 20; the reader raises it to the minimum of 50, and the world manager below
    // must receive the raised value, not the raw one.
    EXPECT_FLOAT_EQ(client.GetGameSettings().cameraHeight, 50.0f);
    // The world manager's camera takes the file's values, for the login and
    // the teleport alike.
    EXPECT_FLOAT_EQ(client.worldManager->cameraRangeMin, 100.0f);
    EXPECT_FLOAT_EQ(client.worldManager->cameraRangeMax, client.GetGameSettings().interfaceCameraRangeMax);
    EXPECT_FLOAT_EQ(client.worldManager->cameraHeight, 50.0f);
    EXPECT_TRUE(client.GetVirtualScreen().ownCursor);
    EXPECT_EQ(client.GetVirtualScreen().defaultCursorIndex, 2);
}

TEST_F(ClientStartTest, TheFileReplacesTheSecretsAndRetiredAddressesAndNeverLogsTheSecrets) {
    const std::string password = "a-password-of-the-file";
    // Exactly 32 hexadecimal digits, half of them with lower-case and half with upper-case
    // letters. Both are accepted and the text is kept as written, without folding the case.
    const std::string proof = "0123456789abcdef0123456789ABCDEF";
    // Uses the second retired address, so the list must hold at least two entries.
    temp.write("ClientConfig.xml", std::string("<Client><Address Value=\"") + RetiredServerAddresses()[1] +
                                       "\"/><ConnectionPassword Value=\"" + password +
                                       "\"/><LoginProofConstant Value=\"" + proof + "\"/></Client>");
    temp.write("ClientGameSettings.xml", "<GameSettings/>");
    Client client;
    // Capturing redirects the error stream of the whole process, so lines written by the worker
    // thread are caught too. The capture is ended before the first ASSERT, since leaving the test
    // early would otherwise keep the stream redirected for later tests.
    testing::internal::CaptureStderr();
    const bool started = initOnWorker(client);
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(started);
    EXPECT_EQ(client.GetServerAddress(), CurrentServerAddress());
    EXPECT_EQ(client.GetConnectionPassword(), password);
    EXPECT_EQ(client.GetLoginProofConstant(), proof);
    EXPECT_EQ(log.find(password), std::string::npos);
    EXPECT_EQ(log.find(proof), std::string::npos);
    // Looks for the constant actually in use. If the file's value had not been adopted, the check
    // above would pass trivially, while this one still covers the built-in constant.
    EXPECT_EQ(log.find(client.GetLoginProofConstant()), std::string::npos);
    // An absent game-settings element reads 0, and the height its minimum.
    EXPECT_FLOAT_EQ(client.GetGameSettings().cameraHeight, ClientGameSettings::kCameraHeightMin);
}

TEST_F(ClientStartTest, AProofConstantThatIsNot32HexDigitsKeepsTheBuiltInOne) {
    // Never started, so it holds the built-in constant to compare with, without the test spelling
    // it out.
    const Client reference;
    // Four digits are too few, the second value has the right length but ends in g, and the third
    // has 33 digits. A bad constant is not fatal: the start still completes and the built-in one
    // remains.
    for (const char* bad : {"0123", "0123456789abcdef0123456789abcdeg", "0123456789abcdef0123456789abcdef0"}) {
        temp.write("ClientConfig.xml", std::string("<Client><LoginProofConstant Value=\"") + bad + "\"/></Client>");
        temp.write("ClientGameSettings.xml", "<GameSettings/>");
        Client client;
        ASSERT_TRUE(initOnWorker(client));
        EXPECT_EQ(client.GetLoginProofConstant(), reference.GetLoginProofConstant()) << bad;
    }
}

TEST_F(ClientStartTest, ConsoleCommandsAreFoundOnlyFromState1) {
    Client client;
    int runs = 0;
    // Registering is accepted in any state tried here, even straight after construction; the state
    // is checked when a command is looked up. Commands can therefore be registered early and
    // become usable later without a second call.
    client.RegisterConsoleCommand("ping", [&runs] { ++runs; });
    EXPECT_EQ(client.FindConsoleCommand("ping"), nullptr);
    cmd_ExecuteLine("ping");
    EXPECT_EQ(runs, 0);
    // Raises the state by hand, because the lookup depends on nothing else the start would have
    // prepared.
    client.startState.store(Client::kInitialized);
    ASSERT_NE(client.FindConsoleCommand("ping"), nullptr);
    EXPECT_EQ(client.FindConsoleCommand("Ping"), nullptr);
    // The command name is the first word of the line and is matched with its case. The word after
    // it does not stop the command from running, and the counter shows it ran exactly once.
    cmd_ExecuteLine("ping now");
    EXPECT_EQ(runs, 1);
}

// --- fatal ends of the start, each in a child process

struct FatalCase {
    // Also becomes the suffix of the test's name, so it must be unique within the suite and made
    // of letters, digits or underscores.
    const char* name;
    const char* config;       // null: no ClientConfig.xml
    const char* gameSettings; // null: no ClientGameSettings.xml
    int exitCode;
    // Whether the child must leave a non-empty ".error" in the test folder. It is independent of
    // the exit code: the table of a newer client ends the process without one.
    bool marker;
    // The last two members default to working files, so cases about the two settings files need
    // not mention them.
    PrototypeTable prototypes = PrototypeTable::Sample;
    bool interfaceConfig = true; // false: no ui/ui.xml
};

void PrintTo(const FatalCase& c, std::ostream* os) {
    *os << c.name;
}

class ClientFatalDeathTest : public testing_support::TempDirTest, public ::testing::WithParamInterface<FatalCase> {
protected:
    // In the fast style the child is forked at the EXPECT_EXIT statement and does not run the test
    // again from the top. It therefore sees the temp folder and the files the parent wrote before
    // it.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "fast"); }

    // In the child: the game folder and writable folder are the test's, the
    // box and the browser are recorded instead of shown.
    void prepareChild() {
        // Everything changed here is changed in the child's copy of the process, so nothing has to
        // be restored and the parent's paths and handlers stay as they were.
        engine::FileUtils::getInstance()->setSearchPaths({temp.path() + "/"});
        SetLauncherPaths(temp.path());
        // Both handlers report success at once. A real message box would wait for someone to close
        // it and hang the child.
        os::setShellOpenHandler([](const std::string&) { return true; });
        os::setMessageBoxHandler([](const os::MessageBoxRequest&) { return os::MessageBoxOutcome::Shown; });
    }
};

TEST_P(ClientFatalDeathTest, EndsWithTheCodeAndTheMarker) {
    const FatalCase& c = GetParam();
    if (c.config != nullptr) {
        temp.write("ClientConfig.xml", c.config);
    }
    if (c.gameSettings != nullptr) {
        temp.write("ClientGameSettings.xml", c.gameSettings);
    }
    writePrototypeTable(temp, c.prototypes);
    if (c.interfaceConfig) {
        temp.write(kInterfaceConfigFile, kInterfaceConfig);
    }
    // InitAsync is called directly: a forked child has only the thread that forked, so the
    // parent's worker threads do not exist there. The exit(0) catches a start that survives, since
    // 0 is not among the expected codes.
    EXPECT_EXIT(
        {
            prepareChild();
            Client client;
            client.InitAsync();
            std::exit(0);
        },
        ::testing::ExitedWithCode(c.exitCode), "");
    // EXPECT_EXIT has waited for the child to end, so the marker is final by now. It is read from
    // the shared folder by the parent.
    EXPECT_EQ(!testing_support::TempDir::read(temp.file(".error")).empty(), c.marker);
}

// Each case spoils one input and leaves the others usable, so the code can be tied to that input.
// A missing, malformed or wrongly rooted ClientConfig.xml gives 103, a missing or malformed
// ClientGameSettings.xml gives 105, and a missing ui.xml gives 104. A missing prototype table and
// one with an unknown class share 106, while a table of a newer client has its own code, 107.
INSTANTIATE_TEST_SUITE_P(
    Files, ClientFatalDeathTest,
    ::testing::Values(
        FatalCase{"NoClientConfig", nullptr, "<GameSettings/>", 103, true},
        FatalCase{"MalformedClientConfig", "<Client><VisionRange", "<GameSettings/>", 103, true},
        FatalCase{"ClientConfigWithoutClient", "<ClientConfig/>", "<GameSettings/>", 103, true},
        FatalCase{"NoGameSettings", "<Client/>", nullptr, 105, true},
        FatalCase{"MalformedGameSettings", "<Client/>", "<GameSettings><CameraHeight", 105, true},
        FatalCase{"NoPrototypeTable", "<Client/>", "<GameSettings/>", 106, true, PrototypeTable::None},
        FatalCase{"PrototypeTableOfANewerClient", "<Client/>", "<GameSettings/>", 107, false, PrototypeTable::Newer},
        FatalCase{"PrototypeOfAnUnknownClass", "<Client/>", "<GameSettings/>", 106, true, PrototypeTable::UnknownClass},
        FatalCase{"NoInterfaceConfig", "<Client/>", "<GameSettings/>", 104, true, PrototypeTable::Sample, false}),
    [](const ::testing::TestParamInfo<FatalCase>& info) { return std::string(info.param.name); });

// A client whose dialog configuration fails, whose Init reports failure, or
// whose Init throws.
class FailingClient : public Client {
public:
    enum class Failure { DialogConfig, InitResult, Exception };
    explicit FailingClient(Failure failure) : failure(failure) {}
    // InitResult and Exception end here, before the base Init touches a file. DialogConfig goes on
    // into the base Init, which reaches the failure through the overridden LoadDialogConfig.
    bool Init() override {
        if (failure == Failure::InitResult) {
            return false;
        }
        if (failure == Failure::Exception) {
            throw std::runtime_error("prototype table is damaged");
        }
        return Client::Init();
    }

protected:
    bool LoadDialogConfig(const std::string&) override { return failure != Failure::DialogConfig; }

private:
    Failure failure;
};

// Gives the TEST_F below a suite of its own while reusing prepareChild. No parameter is set in
// such a test, so it must not call GetParam.
class ClientStartFailureDeathTest : public ClientFatalDeathTest {};

// All files are valid here, so the failure comes from the overridden methods alone. The output
// column is a regular expression matched against the child's error stream; for the exception it
// requires the text passed to the throw to reach that stream.
TEST_F(ClientStartFailureDeathTest, DialogConfigInitResultAndExceptionsAreFatal) {
    writePrototypeTable(temp, PrototypeTable::Sample);
    temp.write("ClientConfig.xml", "<Client/>");
    temp.write("ClientGameSettings.xml", "<GameSettings/>");
    temp.write(kInterfaceConfigFile, kInterfaceConfig);
    const struct {
        FailingClient::Failure failure;
        int exitCode;
        const char* output;
    } cases[] = {{FailingClient::Failure::DialogConfig, 104, "Client::Init"},
                 {FailingClient::Failure::InitResult, 110, "Client::InitAsync"},
                 {FailingClient::Failure::Exception, 108, "Exception:\nprototype table is damaged"}};
    for (const auto& c : cases) {
        EXPECT_EXIT(
            {
                prepareChild();
                FailingClient client(c.failure);
                client.InitAsync();
                std::exit(0);
            },
            ::testing::ExitedWithCode(c.exitCode), c.output);
    }
}

// --- shutdown

class CountingObserver : public Observer {
public:
    // Registers on construction, so it hears events from the moment the factory has built the
    // client.
    explicit CountingObserver(Observers* subject) { Register(subject); }
    void OnNotify(std::int32_t event, NotifyWord, NotifyWord) override { events.push_back(event); }
    std::vector<std::int32_t> events;
};

TEST(ClientShutdownTest, DeletesTheClientThenReleasesTheRenderCaches) {
    std::vector<std::string> journal;
    CountingObserver* observer = nullptr;
    // CreateClient builds the client through this factory, which gives the test a place to attach
    // an observer before anyone else has the pointer.
    SetClientFactory([&] {
        Client* client = new Client();
        observer = new CountingObserver(client);
        return client;
    });
    // Records what GetClient returns at the moment the caches are released. The entry "release
    // after" therefore proves that the client was already gone, which the state after the shutdown
    // could not show.
    SetRenderCacheRelease([&] { journal.push_back(GetClient() == nullptr ? "release after" : "release before"); });
    ASSERT_NE(CreateClient(), nullptr);
    EXPECT_FALSE(IsClientReady());
    // Being created is not enough to be ready; IsClientReady turns true with the state.
    GetClient()->startState.store(Client::kStarted);
    EXPECT_TRUE(IsClientReady());
    ShutdownClient();
    EXPECT_EQ(GetClient(), nullptr);
    EXPECT_FALSE(IsClientReady());
    EXPECT_EQ(journal, (std::vector<std::string>{"release after"}));
    // Exactly one notification, event 0, reaches the observer over the client's whole life. The
    // observer outlives its subject and is deleted by the test.
    EXPECT_EQ(observer->events, (std::vector<std::int32_t>{0}));
    delete observer;
    // Both lambdas hold references to locals of this test, so they must not stay installed after
    // it returns.
    SetRenderCacheRelease(nullptr);
    SetClientFactory(nullptr);
}

// Leaving while in the game: the interface leaves it and the dialogs close
// before the client goes, and the options are written.
TEST(ClientShutdownTest, AReadyClientLeavesTheGameAndClosesItsDialogsBeforeItGoes) {
    class LeavingObserver : public Observer {
    public:
        // Samples the client while it is being shut down, because after ShutdownClient returns
        // there is no client left to ask. If several events came, the values of the last one would
        // stand.
        explicit LeavingObserver(Client* client) : client(client) { Register(client); }
        void OnNotify(std::int32_t, NotifyWord, NotifyWord) override {
            inGame = client->GetInterface().IsInGame();
            panels.clear();
            client->dialogSystem->GetChildren(0, panels);
        }
        Client* client;
        std::int32_t inGame = -1;
        // Starts with one null entry, so the final check for an empty list fails if no
        // notification ever arrives.
        std::vector<DialogItem*> panels{nullptr};
    };
    LeavingObserver* observer = nullptr;
    SetClientFactory([&] {
        Client* client = new Client();
        observer = new LeavingObserver(client);
        return client;
    });
    ASSERT_NE(CreateClient(), nullptr);
    Client* client = GetClient();
    client->startState.store(Client::kStarted);
    client->GetInterface().player.inGameState = Interface::kInGame;
    // Opens a panel so that there is something to close; without it an empty list at the end would
    // prove nothing.
    ASSERT_TRUE(client->dialogSystem->ShowInfoPanel("Notice", "<Item Name=\"Body\"/>"));
    ShutdownClient();
    EXPECT_EQ(observer->inGame, Interface::kNotInGame);
    EXPECT_TRUE(observer->panels.empty());
    delete observer;
    SetClientFactory(nullptr);
}

} // namespace

namespace {

// --- the main-thread end of the start

class DialogRecordingClient : public Client {
public:
    std::vector<std::string> opened;

protected:
    // Stands in for opening a real dialog: it notes the name and reports success, so
    // AfterInitAsync can finish without any dialog files.
    bool OpenFirstDialog(const std::string& name) override {
        opened.push_back(name);
        return true;
    }
};

TEST(ClientAfterInitTest, MakesTheKeyBindingTextsAndOpensTheStartMenuWhenReady) {
    DialogRecordingClient client;
    const std::string mapKey = KeyNameFromCode(client.GetOptions().keyCodes[kKeyMap]);
    ASSERT_FALSE(mapKey.empty());
    // Set before AfterInitAsync, so the binding text can resolve. For a key named K, the binding's
    // text becomes "{keyboard_K}", and GetText expands that to "the key K".
    client.GetLocalization().Set("keyboard_" + mapKey, "the key " + mapKey);
    client.AfterInitAsync();
    EXPECT_EQ(client.GetStartState(), Client::kStarted);
    EXPECT_EQ(client.opened, (std::vector<std::string>{"StartMenu"}));
    // Find gives the stored text with its placeholder unexpanded. Every binding keeps a reference
    // to the key's name and not a finished text.
    for (std::size_t i = 0; i < kKeyBindingCount; ++i) {
        const std::string name = KeyNameFromCode(client.GetOptions().keyCodes[i]);
        EXPECT_EQ(client.GetLocalization().Find(kKeyBindings[i].settingsKey), "{keyboard_" + name + "}");
    }
    EXPECT_EQ(client.GetText(kKeyBindings[kKeyMap].settingsKey), "the key " + mapKey);
}

// The update's news of the downloaded version waits for the first dialog.
TEST(ClientAfterInitTest, ShowsTheDownloadInformationTheUpdateLeft) {
    const struct {
        const char* text;
        bool shown;
    } cases[] = {{"<Item Name=\"News\"/>", true}, {"", false}};
    for (const auto& c : cases) {
        // The lambda refers to the loop's case, which outlives the client made in the same round.
        // The services are reset after the loop, so the reference is not kept beyond it.
        SetClientLauncherServices({nullptr, [&c] { return std::string(c.text); }});
        DialogRecordingClient client;
        client.AfterInitAsync();
        DialogItem* panel = client.dialogSystem->GetInfoPanelRoot()->FindChild("DownloadInfo");
        EXPECT_EQ(panel != nullptr, c.shown) << c.text;
        // Finding the inner item shows that the text was read as dialog content and not merely
        // that a panel was made. The null test comes first so that the case without a panel does
        // not dereference it.
        EXPECT_EQ(panel != nullptr && panel->FindChild("News") != nullptr, c.shown) << c.text;
    }
    SetClientLauncherServices({});
}

TEST(ClientAfterInitTest, ReadsTheRenderSettingsAndOffersThemUntilTheClientEnds) {
    testing_support::TempDir dir;
    dir.write("ClientRenderSettings.xml", render_fixtures::clientRenderSettings());
    engine::FileUtils* files = engine::FileUtils::getInstance();
    // This test has no fixture to restore the paths, so it saves them itself.
    const std::vector<std::string> savedPaths = files->getSearchPaths();
    files->setSearchPaths({dir.path() + "/"});
    {
        DialogRecordingClient client;
        client.AfterInitAsync();
        const ItemRenderSettings& items = GetItemRenderSettings();
        EXPECT_EQ(items.uniqueModifierIds, (std::vector<std::int32_t>{5, 77}));
        EXPECT_EQ(items.highestUniqueLevel, 3);
        // "ItemUnique" Type 3: Scale, ScaleBlack and ScaleBase are the
        // outline's colour factor, black factor and new scale.
        ASSERT_EQ(items.outlineStyles.count(3), 1u);
        const ItemOutlineStyle& outline = items.outlineStyles.at(3);
        EXPECT_EQ(outline.color.r, 5);
        EXPECT_EQ(outline.color.a, 8);
        EXPECT_FLOAT_EQ(outline.colorFactor, 4.5f);
        EXPECT_FLOAT_EQ(outline.blackFactor, 5.5f);
        EXPECT_FLOAT_EQ(outline.newScale, 6.5f);
        // Compares addresses: what is offered is the client's own object, not a copy. The pointer
        // must therefore be withdrawn when the client ends, which is checked after the inner block
        // has destroyed it.
        EXPECT_EQ(GetDefaultSkyBoxSettings(), &client.visibleSystem->settings.skyBox);
        EXPECT_EQ(client.visibleSystem->settings.name.font, "font_name");
    }
    files->setSearchPaths(savedPaths);
    EXPECT_TRUE(GetItemRenderSettings().uniqueModifierIds.empty());
    EXPECT_EQ(GetItemRenderSettings().highestUniqueLevel, 0);
    EXPECT_EQ(GetDefaultSkyBoxSettings(), nullptr);
}

} // namespace

namespace {

// --- the configuration reader itself

TEST(ClientConfigReaderTest, ReadsValuesAndKeepsTheDefaultsOfWhatIsMissing) {
    // The first three texts fail to parse or have another root and leave the values alone. A
    // number that cannot be read, such as "far", gives 0 without failing the whole file.
    struct Case {
        const char* text;
        bool parsed;
        float visionRange;
        const char* address;
        const char* password;
    } cases[] = {
        {"", false, 0.0f, "", "built-in"},
        {"<Client><VisionRange", false, 0.0f, "", "built-in"},
        {"<ClientConfig><VisionRange Value=\"5\"/></ClientConfig>", false, 0.0f, "", "built-in"},
        {"<Client/>", true, 0.0f, "", "built-in"},
        {"<Client><VisionRange Value=\"1500\"/><Address Value=\"host:1\"/></Client>", true, 1500.0f, "host:1",
         "built-in"},
        {"<Client><VisionRange Value=\"far\"/><ConnectionPassword Value=\"\"/></Client>", true, 0.0f, "", "built-in"},
        {"<Client><ConnectionPassword Value=\"mine\"/></Client>", true, 0.0f, "", "mine"},
    };
    for (const Case& c : cases) {
        ClientConfigValues values;
        // Set before parsing, as a caller with a default would do; the reader replaces it only
        // when the file supplies a usable password.
        values.connectionPassword = "built-in";
        EXPECT_EQ(ParseClientConfig(c.text, values), c.parsed) << c.text;
        EXPECT_FLOAT_EQ(values.visionRange, c.visionRange) << c.text;
        EXPECT_EQ(values.address, c.address) << c.text;
        EXPECT_EQ(values.connectionPassword, c.password) << c.text;
    }
}

TEST(ClientConfigReaderTest, TakesTheActionImagesOnlyWhenAllElevenRead) {
    // Parsing must succeed even for a broken image list: the list is dropped, the file is not.
    const auto read = [](const char* value) {
        ClientConfigValues values;
        const std::string text = std::string("<Client><ActionImages Value=\"") + value + "\"/></Client>";
        EXPECT_TRUE(ParseClientConfig(text, values)) << value;
        return values.actionImages;
    };
    // The first number is the default image and the other ten fill five pairs, hovered before
    // normal. Pair i takes the numbers at positions 2 + 2i and 3 + 2i, so pair 4 gets 10 and 11.
    const ActionImageTable table = read("1 2 3 4 5 6 7 8 9 10 11");
    EXPECT_EQ(table.defaultImage, 1);
    EXPECT_EQ(table.pairs[0].hovered, 2);
    EXPECT_EQ(table.pairs[0].normal, 3);
    EXPECT_EQ(table.pairs[4].hovered, 10);
    EXPECT_EQ(table.pairs[4].normal, 11);
    // Ten numbers, twelve numbers and a word in sixth place are all refused. The table stays at 0
    // as a whole, even though the leading numbers were readable.
    for (const char* broken : {"1 2 3 4 5 6 7 8 9 10", "1 2 3 4 5 6 7 8 9 10 11 12", "1 2 3 4 5 x 7 8 9 10 11"}) {
        const ActionImageTable none = read(broken);
        EXPECT_EQ(none.defaultImage, 0) << broken;
        EXPECT_EQ(none.pairs[4].normal, 0) << broken;
    }
}

} // namespace

namespace {

// --- "ClientGameSettings.xml"

TEST(ClientGameSettingsTest, ReadsClampsAndCaps) {
    struct Case {
        const char* what;
        const char* text;
        bool updatesSkipped;
        bool ok;
        float rangeMin;
        float rangeMax;
        float height;
    };
    // The height is held between 50 and 800, so 900 gives 800 and an absent one, read as 0, gives
    // 50. The value "inf" also gives 50: it counts as unreadable and is not clamped to the upper
    // end. Unlike the client configuration, a different root element is accepted here and reads as
    // if all elements were absent.
    const Case cases[] = {
        {"sample values",
         "<GameSettings><InterfaceCameraRangeMin Value=\"300\"/><InterfaceCameraRangeMax Value=\"2500\"/>"
         "<CameraHeight Value=\"375\"/></GameSettings>",
         false, true, 300.0f, 2500.0f, 375.0f},
        {"range capped",
         "<GameSettings><InterfaceCameraRangeMax Value=\"9000\"/><CameraHeight Value=\"900\"/></GameSettings>", false,
         true, 0.0f, 3000.0f, 800.0f},
        {"not capped when updates are skipped",
         "<GameSettings><InterfaceCameraRangeMax Value=\"9000\"/></GameSettings>", true, true, 0.0f, 9000.0f, 50.0f},
        {"no GameSettings root", "<Other/>", false, true, 0.0f, 0.0f, 50.0f},
        {"not a number", "<GameSettings><CameraHeight Value=\"high\"/></GameSettings>", false, true, 0.0f, 0.0f, 50.0f},
        {"infinite", "<GameSettings><CameraHeight Value=\"inf\"/></GameSettings>", false, true, 0.0f, 0.0f, 50.0f},
        {"malformed", "<GameSettings><CameraHeight Value=\"1\">", false, false, 0.0f, 0.0f, 0.0f},
        {"empty", "", false, false, 0.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        ClientGameSettings settings;
        EXPECT_EQ(ParseClientGameSettings(c.text, c.updatesSkipped, settings), c.ok) << c.what;
        // After a failed parse the values are not compared, so the numbers in those rows are only
        // fillers.
        if (c.ok) {
            EXPECT_FLOAT_EQ(settings.interfaceCameraRangeMin, c.rangeMin) << c.what;
            EXPECT_FLOAT_EQ(settings.interfaceCameraRangeMax, c.rangeMax) << c.what;
            EXPECT_FLOAT_EQ(settings.cameraHeight, c.height) << c.what;
        }
    }
}

} // namespace
