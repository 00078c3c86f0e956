/*
 * Runs an AssetsManagerEx against a local HTTP server and judges it by the events it sends, the
 * files it leaves and the requests the server logged. A typical test publishes a remote manifest
 * with its files, bundles an older local one, calls update() and pumps frames until the manager
 * rests in an end state. One listener appends what it hears to heard, so that vector is the trace
 * of the run in order. The storage folder and its _temp sibling outlive a manager, which lets a
 * test start a second one on what the first left. Drop the first manager before that, because
 * makeManager() overwrites both pointers.
 */
#include "engine/assets/assets_manager_ex.h"
#include "engine/assets/event_assets_manager_ex.h"
#include "engine/assets/event_listener_assets_manager_ex.h"
#include "engine/core/autorelease_pool.h"
#include "engine/platform/file_utils.h"
#include "engine/scene/event_dispatcher.h"

#include "tests/engine/network/network_fixture.h"
#include "tools/asset_fixtures/asset_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using asset_fixtures::AssetFixture;
using asset_fixtures::ManifestFixture;
using engine::Director;
using engine::extension::AssetsManagerEx;
using engine::extension::EventAssetsManagerEx;
using engine::extension::EventListenerAssetsManagerEx;
using State = AssetsManagerEx::State;
namespace fs = std::filesystem;

// Kept as an int to compare with Heard::code. The number of progress reports depends on timing, so
// expected code lists cannot include them.
constexpr int kProgression = static_cast<int>(EventAssetsManagerEx::EventCode::UPDATE_PROGRESSION);

// Copies of an event's values, taken during dispatch, so that a test can look at them after the
// run without holding on to the event.
struct Heard {
    int code = 0;
    std::string assetId{};
    std::string message{};
    int curle = 0;
};

// A bundled local manifest in temp/bundle, a storage folder temp/storage and
// the server's manifest and files under /slow/ on nginx (its own throttled
// location, used by the resume test and harmless for small files). Frames pump
// the scheduler and end with the autorelease pool's clear, as the director's.
class AssetsManagerExTest : public testing_support::NetworkTest {
protected:
    // The base comes first because temp and server are used right after it. The FileUtils instance
    // is made anew so that a resource root or search path set by an earlier test does not reach
    // this one.
    void SetUp() override {
        NetworkTest::SetUp();
        engine::FileUtils::destroyInstance();
        engine::FileUtils::getInstance()->setDefaultResourceRootPath(temp.file("bundle") + "/");
        storage = temp.file("storage") + "/";
        // The manager is only ever told about temp/storage. This name has to match the folder it
        // derives from that by adding _temp.
        tempStorage = temp.file("storage_temp") + "/";
        // The director enables it with a view; these tests have none.
        Director::getInstance()->getEventDispatcher()->setEnabled(true);
    }
    // The manager and listener go first, while the dispatcher, the file utilities and the server
    // of the base are still there for them.
    void TearDown() override {
        dropManager();
        engine::FileUtils::destroyInstance();
        NetworkTest::TearDown();
    }

    // The default version 1.0.0 plays the installed one, and tests publish 1.0.1 to be newer. No
    // version file URL is set here, so a run goes straight to the project manifest unless a test
    // adds one. Callers may change the returned copy before they publish it.
    ManifestFixture manifestOf(const std::vector<AssetFixture>& assets, const std::string& version = "1.0.0") const {
        ManifestFixture manifest;
        manifest.version = version;
        manifest.packageUrl = server.url("/slow/pkg/");
        manifest.remoteManifestUrl = server.url("/slow/project.manifest");
        manifest.assets = assets;
        return manifest;
    }

    // Publishes the remote manifest and its files; the local one is bundled.
    void publish(const ManifestFixture& remote) {
        server.writeFile("slow/project.manifest", asset_fixtures::manifestText(remote));
        // A file is served under its path, or under its key when it has none: kClick with the key
        // "sound" lands at slow/pkg/sounds/click.ogg.
        for (const AssetFixture& asset : remote.assets) {
            server.writeFile("slow/pkg/" + (asset.path.empty() ? asset.key : asset.path), asset.content);
        }
    }

    // The manifest must be on disk before the constructor runs, since getLocalManifest() is
    // expected to be filled as soon as the manager exists. The ASSERT inside is the reason for the
    // void return; it leaves only this helper, not the test that called it.
    void makeManager(const ManifestFixture& local) {
        asset_fixtures::writeFile(temp.file("bundle/project.manifest"), asset_fixtures::manifestText(local));
        manager = new AssetsManagerEx(temp.file("bundle/project.manifest"), temp.file("storage"));
        listener = EventListenerAssetsManagerEx::create(manager, [this](EventAssetsManagerEx* event) {
            // Recorded before the hook runs, so the event is in heard even if the hook releases
            // the manager.
            heard.push_back(Heard{static_cast<int>(event->getEventCode()), event->getAssetId(), event->getMessage(),
                                  event->getCURLECode()});
            if (onHeard) {
                onHeard(event);
            }
        });
        ASSERT_NE(listener, nullptr);
        // Frames clear the autorelease pool, so the fixture holds a reference of its own for as
        // long as it keeps the raw pointer. dropManager() gives it back.
        listener->retain();
        Director::getInstance()->getEventDispatcher()->addEventListenerWithPriority(listener, 1);
    }

    // May be called twice, or after a test has released the manager itself: the null checks skip
    // what is already gone. The listener is unregistered before its release, so the dispatcher no
    // longer calls into the fixture. The last frame gives the scheduler and the pool one more
    // turn.
    void dropManager() {
        if (listener != nullptr) {
            Director::getInstance()->getEventDispatcher()->removeEventListener(listener);
            listener->release();
            listener = nullptr;
        }
        if (manager != nullptr) {
            manager->release();
            manager = nullptr;
        }
        frame();
    }

    // The pool is cleared after the pump, so objects autoreleased during the frame live until its
    // end.
    static void frame() {
        pumpFrame();
        engine::AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();
    }

    // Pumps until the manager reaches a state that ends a run.
    bool runToEnd() {
        // Failure ends a run as well as success, so true only says that the manager has stopped;
        // callers check codes or state next. It reads the state through manager, which therefore
        // must not be released during the run.
        return pumpUntil([this] {
            engine::AutoreleasePoolManager::getInstance()->getCurrentPool()->clear();
            State state = manager->getState();
            return state == State::UP_TO_DATE || state == State::FAIL_TO_UPDATE || state == State::UNCHECKED;
        });
    }

    // The codes heard, progress reports left out.
    std::vector<int> codes() const {
        // Keeps the order of arrival: 3, progress, 6, progress, 8 becomes 3, 6, 8.
        std::vector<int> out;
        for (const Heard& h : heard) {
            if (h.code != kProgression) {
                out.push_back(h.code);
            }
        }
        return out;
    }

    // Lists the files requested below /slow/pkg/, without that prefix. To see one phase only, take
    // accessLog().size() before it and pass that as fromEntry. Repeated requests stay in the list,
    // so a file fetched twice shows up.
    std::vector<std::string> assetGets(std::size_t fromEntry = 0) const {
        std::vector<std::string> uris;
        auto log = server.accessLog();
        for (std::size_t at = fromEntry; at < log.size(); ++at) {
            // rfind with position 0 looks at the start of the string alone, which makes it a
            // prefix check. Requests for the manifests fall outside it.
            if (log[at].method == "GET" && log[at].uri.rfind("/slow/pkg/", 0) == 0) {
                uris.push_back(log[at].uri.substr(std::string("/slow/pkg/").size()));
            }
        }
        // Downloads may reach the server in any order, so the names are sorted to compare with a
        // fixed list.
        std::sort(uris.begin(), uris.end());
        return uris;
    }

    // Both folder strings end in a slash: tests append file names directly, and filesBelow() cuts
    // off exactly this many characters.
    std::string storage;
    std::string tempStorage;
    // Owned through one reference. Null means that there is no manager or that a test has already
    // released it.
    AssetsManagerEx* manager = nullptr;
    EventListenerAssetsManagerEx* listener = nullptr;
    std::vector<Heard> heard;
    // Optional hook that runs inside the dispatch, for tests that must act at the moment of an
    // event. Left empty, it is skipped.
    std::function<void(EventAssetsManagerEx*)> onHeard;
};

// The first progress report that carries a text, or an empty string if there was none. Later texts
// are not looked at.
std::string startMessage(const std::vector<Heard>& heard) {
    auto found = std::find_if(heard.begin(), heard.end(),
                              [](const Heard& h) { return h.code == kProgression && !h.message.empty(); });
    return found == heard.end() ? "" : found->message;
}

// The first two assets have no path, so their key serves as path too. kClick has both, which shows
// that the URL and the stored file follow the path. kStone has 3000 bytes so that a test can serve
// a cut version of it.
const AssetFixture kReadme{.key = "readme.txt", .content = "version two\n"};
const AssetFixture kStone{.key = "textures/stone.bin", .content = std::string(3000, 's')};
const AssetFixture kClick{.key = "sound", .content = "ogg bytes", .path = "sounds/click.ogg"};

// The same manifest is bundled and published, so there is nothing to update.
TEST_F(AssetsManagerExTest, AnEqualRemoteVersionIsUpToDateAndLeavesNoTemporaryFolder) {
    ManifestFixture local = manifestOf({kReadme});
    publish(local);
    makeManager(local);
    // The listener drops the last reference while the manager dispatches.
    onHeard = [this](EventAssetsManagerEx* event) {
        if (event->getEventCode() == EventAssetsManagerEx::EventCode::ALREADY_UP_TO_DATE) {
            // The state has to be final before the event goes out, because a listener may act on
            // it at once.
            EXPECT_EQ(event->getAssetsManagerEx()->getState(), State::UP_TO_DATE);
            manager->release();
            manager = nullptr;
        }
    };
    manager->update();
    // runToEnd() would read the state through the pointer that the hook has just cleared, so the
    // wait is for the null itself.
    ASSERT_TRUE(pumpUntil([this] { return manager == nullptr; }));
    frame();
    EXPECT_EQ(codes(), std::vector<int>{4});
    EXPECT_FALSE(fs::exists(tempStorage));
    EXPECT_TRUE(assetGets().empty());
}

TEST_F(AssetsManagerExTest, AFreshUpdateFetchesEveryNewFileAndMakesTheRemoteManifestLocal) {
    ManifestFixture remote = manifestOf({kReadme, kStone, kClick}, "1.0.1");
    publish(remote);
    makeManager(manifestOf({}));
    manager->update();
    ASSERT_TRUE(runToEnd());
    // One 6 for each of the three files, then 13 and the closing 8.
    EXPECT_EQ(codes(), (std::vector<int>{3, 6, 6, 6, 13, 8}));
    EXPECT_EQ(startMessage(heard), "Start to update 3 files from remote package.");
    EXPECT_EQ(manager->getState(), State::UP_TO_DATE);
    EXPECT_EQ(asset_fixtures::readFile(storage + "readme.txt"), kReadme.content);
    EXPECT_EQ(asset_fixtures::readFile(storage + "textures/stone.bin"), kStone.content);
    EXPECT_EQ(asset_fixtures::readFile(storage + "sounds/click.ogg"), kClick.content);
    EXPECT_TRUE(fs::exists(storage + "project.manifest"));
    EXPECT_FALSE(fs::exists(tempStorage));
    EXPECT_EQ(manager->getLocalManifest()->getVersion(), "1.0.1");
    // The root must move from the bundle to the storage folder, since paths of assets are taken
    // relative to it.
    EXPECT_EQ(manager->getLocalManifest()->getManifestRoot(), storage);
    EXPECT_EQ(assetGets(), (std::vector<std::string>{"readme.txt", "sounds/click.ogg", "textures/stone.bin"}));

    // The next start takes the applied manifest over the older bundled one.
    dropManager();
    // Bundles 1.0.0 again while storage holds 1.0.1. The constructor has to compare the two and
    // choose the stored one, without any update().
    makeManager(manifestOf({}));
    EXPECT_EQ(manager->getLocalManifest()->getVersion(), "1.0.1");
    EXPECT_EQ(asset_fixtures::readFile(storage + "readme.txt"), kReadme.content);
}

// The project manifest on the server says 1.0.1 in every round. In the first round the version
// file says 1.0.0, equal to the local one, so the run ends with 4 and never asks for the project
// manifest.
TEST_F(AssetsManagerExTest, TheVersionFileDecidesFirstAndIsOptional) {
    struct Case {
        const char* label;
        const char* versionFile; // null: not on the server
        std::vector<int> codes;
        bool manifestFetched;
    };
    // Code 3 comes twice in the second row, once for the version file and once for the project
    // manifest. Without a version file only the second of these is left.
    const Case cases[] = {
        {"same version", "1.0.0", {4}, false},
        {"newer version", "1.0.1", {3, 3, 6, 13, 8}, true},
        {"no version file", nullptr, {3, 6, 13, 8}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A finished round leaves 1.0.1 applied in storage. Without the wipe the next round would
        // start from that and find nothing to do.
        fs::remove_all(storage);
        fs::remove_all(tempStorage);
        // Removes what an earlier round wrote. fs::remove just returns false when there is no such
        // file, as in the first round.
        fs::remove(server.documentRoot() + "/slow/version.manifest");
        publish(manifestOf({kReadme}, "1.0.1"));
        if (c.versionFile != nullptr) {
            ManifestFixture version = manifestOf({}, c.versionFile);
            server.writeFile("slow/version.manifest", asset_fixtures::manifestText(version));
        }
        ManifestFixture local = manifestOf({});
        local.remoteVersionUrl = server.url("/slow/version.manifest");
        // The log keeps growing over the rounds, so each one looks only at entries from here on.
        std::size_t logBefore = server.accessLog().size();
        makeManager(local);
        manager->update();
        ASSERT_TRUE(runToEnd());
        EXPECT_EQ(codes(), c.codes);
        bool manifestFetched = false;
        auto log = server.accessLog();
        for (std::size_t at = logBefore; at < log.size(); ++at) {
            manifestFetched = manifestFetched || log[at].uri == "/slow/project.manifest";
        }
        EXPECT_EQ(manifestFetched, c.manifestFetched);
        dropManager();
        heard.clear();
    }
}

TEST_F(AssetsManagerExTest, ASetupRunDoesNotSaveItsTemporaryManifestWhenTheUnitsFinish) {
    // "setup" is no number, so the versions are compared as bytes, and 's' is above the '1' of
    // "1.0.0": the remote counts as newer.
    publish(manifestOf({kReadme}, "setup"));
    makeManager(manifestOf({}));
    manager->update();
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(codes(), (std::vector<int>{3, 6, 13, 8}));
    // The file written at the start of the units is the one applied.
    auto* applied = new engine::extension::Manifest(storage + "project.manifest");
    ASSERT_TRUE(applied->isLoaded());
    // State 0 means unstarted, although the file was fetched. It shows that the manifest on disk
    // dates from before the download and was not written again at the end.
    EXPECT_EQ(applied->getAssets().at("readme.txt").downloadState, 0);
    applied->release();
}

TEST_F(AssetsManagerExTest, ARemoteManifestThatOnlyRemovesAssetsDeletesTheirFiles) {
    AssetFixture old{.key = "old.txt", .content = "old"};
    // Put there by hand, because the bundled manifest lists old.txt but no update has ever stored
    // it.
    asset_fixtures::writeFile(storage + "old.txt", "old");
    publish(manifestOf({kReadme}, "1.0.1"));
    makeManager(manifestOf({kReadme, old}));
    manager->update();
    ASSERT_TRUE(runToEnd());
    // No 6, as nothing is downloaded: readme.txt has the same digest in both manifests, and that
    // alone makes it unchanged, even though storage has no such file.
    EXPECT_EQ(codes(), (std::vector<int>{3, 13, 8}));
    EXPECT_FALSE(fs::exists(storage + "old.txt"));
    EXPECT_TRUE(assetGets().empty());
}

TEST_F(AssetsManagerExTest, AZippedAssetIsUnpackedAndItsArchiveGoes) {
    // The entry ending in a slash is a folder with no content, which unpacking must create rather
    // than write as a file.
    AssetFixture pack{.key = "pack.zip",
                      .content =
                          asset_fixtures::zipBytes({{"pack/a.txt", "a"}, {"pack/b/", ""}, {"pack/b/c.txt", "c"}}),
                      .compressed = true};
    publish(manifestOf({pack}, "1.0.1"));
    makeManager(manifestOf({}));
    manager->update();
    ASSERT_TRUE(runToEnd());
    // 11 and 12 come before the 6, so a compressed asset counts as updated only once it is
    // unpacked.
    EXPECT_EQ(codes(), (std::vector<int>{3, 11, 12, 6, 13, 8}));
    EXPECT_EQ(asset_fixtures::readFile(storage + "pack/a.txt"), "a");
    EXPECT_EQ(asset_fixtures::readFile(storage + "pack/b/c.txt"), "c");
    EXPECT_FALSE(fs::exists(storage + "pack.zip"));
    // Back at zero after the run, so no unpacking is still counted as pending.
    EXPECT_EQ(manager->getUnzipTotal(), 0);
}

TEST_F(AssetsManagerExTest, ABrokenArchiveFailsItsAssetAndStillGoes) {
    AssetFixture pack{.key = "pack.zip", .content = asset_fixtures::corruptZipBytes(), .compressed = true};
    publish(manifestOf({pack}, "1.0.1"));
    makeManager(manifestOf({}));
    manager->update();
    ASSERT_TRUE(runToEnd());
    // The failed unit ends the run (9) before the unpacking failure is told.
    EXPECT_EQ(codes(), (std::vector<int>{3, 11, 7, 9, 10}));
    auto decompressFailed = std::find_if(heard.begin(), heard.end(), [](const Heard& h) { return h.code == 10; });
    // For code 10 the CURLE field carries an unpacking error and not one from curl.
    EXPECT_EQ(decompressFailed->curle, 9) << "the unpacking error kind";
    EXPECT_FALSE(fs::exists(tempStorage + "pack.zip"));
}

// Every file below a folder, relative to it.
std::vector<std::string> filesBelow(const std::string& folder) {
    std::vector<std::string> found;
    // With an error code the iterator does not throw on a missing folder but is empty. A storage
    // folder that was never created thus gives an empty list.
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(folder, error)) {
        // Folders are left out, so an empty one left behind does not show in the result.
        if (entry.is_regular_file()) {
            // Needs the trailing slash in folder; without it the names would begin with one.
            found.push_back(entry.path().string().substr(folder.size()));
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

TEST_F(AssetsManagerExTest, AnArchiveEntryThatInflatesPastItsSizeFailsAndLeavesNothing) {
    // The archive declares 1000 bytes for big.bin, while its data inflates to 200000.
    AssetFixture pack{.key = "pack.zip",
                      .content = asset_fixtures::misdeclaredZipBytes("big.bin", std::string(200000, 'z'), 1000),
                      .compressed = true};
    publish(manifestOf({pack}, "1.0.1"));
    makeManager(manifestOf({}));
    manager->update();
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(codes(), (std::vector<int>{3, 11, 7, 9, 10}));
    auto decompressFailed = std::find_if(heard.begin(), heard.end(), [](const Heard& h) { return h.code == 10; });
    ASSERT_NE(decompressFailed, heard.end());
    EXPECT_EQ(decompressFailed->message, "Can not read compressed file big.bin");
    // Both the partly written big.bin and the archive are gone. Only the manifest stays, from
    // which a later run can resume.
    EXPECT_EQ(filesBelow(tempStorage), std::vector<std::string>{"project.manifest.temp"});
    EXPECT_EQ(filesBelow(storage), std::vector<std::string>{});
}

TEST_F(AssetsManagerExTest, APackageUrlOtherThanHttpsIsRefused) {
    const std::string local = temp.file("local") + "/";
    asset_fixtures::writeFile(local + "readme.txt", kReadme.content);
    const std::vector<std::string> packageUrls = {"file://" + local,
                                                  "ftp://127.0.0.1:" + std::to_string(server.port()) + "/"};
    for (const std::string& packageUrl : packageUrls) {
        SCOPED_TRACE(packageUrl);
        // The failed round before leaves its project.manifest.temp, which the next one would
        // resume from, with the old package URL in it.
        fs::remove_all(storage);
        fs::remove_all(tempStorage);
        ManifestFixture remote = manifestOf({kReadme}, "1.0.1");
        // Only the package URL changes. The manifest still comes from the server, which is why 3
        // is heard before the failure.
        remote.packageUrl = packageUrl;
        publish(remote);
        makeManager(manifestOf({}));
        manager->update();
        ASSERT_TRUE(runToEnd());
        EXPECT_EQ(codes(), (std::vector<int>{3, 7, 9}));
        auto failed = std::find_if(heard.begin(), heard.end(), [](const Heard& h) { return h.code == 7; });
        ASSERT_NE(failed, heard.end());
        EXPECT_EQ(failed->message, "URL refused, only https may be fetched: " + packageUrl + "readme.txt");
        EXPECT_EQ(filesBelow(tempStorage), std::vector<std::string>{"project.manifest.temp"});
        EXPECT_EQ(filesBelow(storage), std::vector<std::string>{});
        dropManager();
        heard.clear();
    }
}

TEST_F(AssetsManagerExTest, OneFailedAssetFailsTheRunAndARetryFetchesOnlyIt) {
    AssetFixture missing{.key = "late.txt", .content = "arrives later"};
    ManifestFixture remote = manifestOf({kReadme, kStone, missing}, "1.0.1");
    publish(remote);
    // Removed after publishing, so the manifest goes on listing a file that the server cannot
    // deliver.
    fs::remove(server.documentRoot() + "/slow/pkg/late.txt");
    makeManager(manifestOf({}));
    manager->update();
    ASSERT_TRUE(runToEnd());
    std::vector<int> firstRun = codes();
    // Stops here on a wrong count, since front(), back() and the partial sort below need the
    // entries to be there.
    ASSERT_EQ(firstRun.size(), 5u);
    EXPECT_EQ(firstRun.front(), 3);
    EXPECT_EQ(firstRun.back(), 9);
    // The three downloads may end in any order, so only the middle is sorted: 6, 7, 6 becomes 6,
    // 6, 7. The 3 and the 9 must already be in their places.
    std::sort(firstRun.begin() + 1, firstRun.end() - 1);
    EXPECT_EQ(firstRun, (std::vector<int>{3, 6, 6, 7, 9}));
    EXPECT_EQ(manager->getState(), State::FAIL_TO_UPDATE);
    ASSERT_EQ(manager->getFailedAssets().size(), 1u);
    EXPECT_EQ(manager->getFailedAssets().count("late.txt"), 1u);
    EXPECT_FALSE(fs::exists(storage + "project.manifest"));

    server.writeFile("slow/pkg/late.txt", missing.content);
    std::size_t logBefore = server.accessLog().size();
    heard.clear();
    // The state is still FAIL_TO_UPDATE from the first run. updateAssets() has to leave it before
    // runToEnd() looks, or the wait would end at once.
    manager->updateAssets(manager->getFailedAssets());
    ASSERT_TRUE(runToEnd());
    // No 3 this time: a retry goes on with the known remote manifest and does not check the
    // version again.
    EXPECT_EQ(codes(), (std::vector<int>{6, 13, 8}));
    EXPECT_EQ(assetGets(logBefore), std::vector<std::string>{"late.txt"});
    EXPECT_TRUE(manager->getFailedAssets().empty());
    EXPECT_EQ(asset_fixtures::readFile(storage + "late.txt"), missing.content);
    // Fetched in the first run and not in the retry, so a failed run must keep what it has
    // downloaded.
    EXPECT_EQ(asset_fixtures::readFile(storage + "readme.txt"), kReadme.content);
}

TEST_F(AssetsManagerExTest, AFileShorterThanItsManifestSizeFailsVerification) {
    ManifestFixture remote = manifestOf({kReadme, kStone}, "1.0.1");
    publish(remote);
    // Must follow publish(), which writes the full file. The manifest still describes 3000 bytes,
    // and the server now sends 2000.
    server.writeFile("slow/pkg/textures/stone.bin", kStone.content.substr(0, 2000));
    makeManager(manifestOf({}));
    manager->update();
    ASSERT_TRUE(runToEnd());
    auto failed = std::find_if(heard.begin(), heard.end(), [](const Heard& h) { return h.code == 7; });
    ASSERT_NE(failed, heard.end());
    EXPECT_EQ(failed->assetId, "textures/stone.bin");
    EXPECT_EQ(failed->message, "Asset file verification failed after downloaded");
    // readme.txt may finish before or after the failure, so only the last code has a fixed place.
    EXPECT_EQ(codes().back(), 9);
    EXPECT_FALSE(fs::exists(storage + "textures/stone.bin"));
}

TEST_F(AssetsManagerExTest, AGivenVerifyCallbackDecidesOnAWorker) {
    publish(manifestOf({kReadme, kStone}, "1.0.1"));
    makeManager(manifestOf({}));
    const std::thread::id mainThread = std::this_thread::get_id();
    // Counted in an atomic because workers may call at the same time, and shared so that the
    // callback's copy keeps it alive on its own.
    auto onMain = std::make_shared<std::atomic<int>>(0);
    manager->setVerifyCallback(
        [mainThread, onMain](const std::string& path, const engine::extension::ManifestAsset& asset) {
            *onMain += std::this_thread::get_id() == mainThread ? 1 : 0;
            // Refuses readme.txt, and accepts others only while they lie in the _temp folder,
            // which requires the check to come before files move to storage.
            return asset.path != "readme.txt" && path.find("_temp/") != std::string::npos;
        });
    manager->update();
    ASSERT_TRUE(runToEnd());
    // Zero would also result if nobody called the callback. The failure of readme.txt below proves
    // that it was asked.
    EXPECT_EQ(onMain->load(), 0);
    auto failed = std::find_if(heard.begin(), heard.end(), [](const Heard& h) { return h.code == 7; });
    ASSERT_NE(failed, heard.end());
    EXPECT_EQ(failed->assetId, "readme.txt");
    EXPECT_EQ(manager->getFailedAssets().count("readme.txt"), 1u);
    EXPECT_EQ(codes().back(), 9);
}

TEST_F(AssetsManagerExTest, AnUnwritableTargetFailsTheApplyAndKeepsTheTemporaryFolder) {
    publish(manifestOf({kReadme, kStone}, "1.0.1"));
    // A folder with content stands where a file must go.
    asset_fixtures::writeFile(storage + "readme.txt/keep", "in the way");
    makeManager(manifestOf({}));
    manager->update();
    ASSERT_TRUE(runToEnd());
    // Both downloads succeed and 13 still comes; the failure lies in moving the files. 13
    // therefore does not yet mean that the update is in place.
    EXPECT_EQ(codes(), (std::vector<int>{3, 6, 6, 13, 9}));
    EXPECT_EQ(manager->getState(), State::FAIL_TO_UPDATE);
    EXPECT_EQ(asset_fixtures::readFile(tempStorage + "readme.txt"), kReadme.content) << "_temp kept";
    EXPECT_TRUE(fs::exists(tempStorage + "project.manifest.temp")) << "kept for the next run to resume";
    EXPECT_FALSE(fs::exists(storage + "project.manifest")) << "no manifest claims files that are not there";
    EXPECT_EQ(manager->getLocalManifest()->getVersion(), "1.0.0");
}

TEST_F(AssetsManagerExTest, AnInterruptedUpdateResumesFetchingOnlyTheRest) {
    // About six seconds at the throttled location: the small files finish
    // well before it, even on a loaded machine.
    AssetFixture big{.key = "big.bin", .content = std::string(1500000, 'b')};
    // Puts the low byte of the offset at every seventh position, so offset 259 holds 3. A file
    // joined from two parts at a wrong place can then differ from the source, which a plain run of
    // 'b' would hide.
    for (std::size_t at = 0; at < big.content.size(); at += 7) {
        big.content[at] = static_cast<char>(at & 0xff);
    }
    publish(manifestOf({kReadme, kStone, kClick, big}, "1.0.1"));
    makeManager(manifestOf({}));
    manager->update();
    // Three 6s stand for the three small files, so their finished state can be saved before the
    // server stops.
    ASSERT_TRUE(pumpUntil(
        [this] { return std::count_if(heard.begin(), heard.end(), [](const Heard& h) { return h.code == 6; }) == 3; }));
    // Anything but progress for big.bin would mean that its download has already ended, and there
    // would be nothing left to resume.
    ASSERT_TRUE(std::none_of(heard.begin(), heard.end(), [](const Heard& h) {
        return h.code != kProgression && h.assetId == "big.bin";
    })) << "the big file must still be on its way when the server stops";
    server.stop();
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(codes().back(), 9);
    // The second manager shares no memory with this one and has to learn from the _temp folder
    // what is done.
    dropManager();
    heard.clear();

    // The remote manifest is not published again, so the URLs written in it must still lead to the
    // restarted server.
    ASSERT_TRUE(server.start());
    std::size_t logBefore = server.accessLog().size();
    makeManager(manifestOf({}));
    manager->update();
    ASSERT_TRUE(runToEnd());
    // Four assets less the three finished ones leave 1.
    EXPECT_EQ(startMessage(heard), "Resuming from previous unfinished update, 1 files remains to be finished.");
    EXPECT_EQ(codes(), (std::vector<int>{3, 6, 13, 8}));
    // A single entry: the rest of the file came with one request, and the small files were not
    // asked for again.
    EXPECT_EQ(assetGets(logBefore), std::vector<std::string>{"big.bin"});
    EXPECT_EQ(asset_fixtures::readFile(storage + "big.bin"), big.content);
    EXPECT_EQ(asset_fixtures::readFile(storage + "readme.txt"), kReadme.content);
}

TEST_F(AssetsManagerExTest, EachManagerHasItsOwnEventName) {
    makeManager(manifestOf({}));
    // Uses the same manifest file but another storage folder, so the names must differ by manager
    // and not by manifest. The fixture does not track this one, so the test releases it.
    auto* other = new AssetsManagerEx(temp.file("bundle/project.manifest"), temp.file("other"));
    EXPECT_NE(other->getEventName(), manager->getEventName());
    EXPECT_EQ(other->getEventName().rfind("__engine_assets_manager_", 0), 0u);
    other->release();
    frame();
}

TEST_F(AssetsManagerExTest, WithoutALocalManifestUpdateReportsIt) {
    // Set up by hand because makeManager() would write the manifest that has to be missing. The
    // fixture's pointers are still used, so TearDown() cleans up.
    manager = new AssetsManagerEx(temp.file("bundle/none.manifest"), temp.file("storage"));
    listener = EventListenerAssetsManagerEx::create(manager, [this](EventAssetsManagerEx* event) {
        heard.push_back(Heard{static_cast<int>(event->getEventCode()), "", "", 0});
    });
    listener->retain();
    Director::getInstance()->getEventDispatcher()->addEventListenerWithPriority(listener, 1);
    EXPECT_FALSE(manager->getLocalManifest()->isLoaded());
    manager->update();
    // No frame is pumped before this, so update() must report the missing manifest before it
    // returns.
    EXPECT_EQ(codes(), std::vector<int>{0});
}

} // namespace
