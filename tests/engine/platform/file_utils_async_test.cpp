/*
 * Exercises the asynchronous file operations, which run on a worker and hand their results back on
 * the main thread. A test queues operations, calls deliver to wait for the worker and run one
 * director frame, and then checks the recorded labels and results. Operations run one at a time in
 * the order they were queued, and the tests rely on this both for file contents and for callback
 * order. The file utilities, the worker pool and the director are global, so the fixture renews or
 * resets them around each test.
 */
#include "engine/core/worker_task_pool.h"
#include "engine/frame/director.h"
#include "engine/platform/file_utils.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

using engine::Data;
using engine::Director;
using engine::FileUtils;
using engine::Value;
using engine::ValueMap;
using engine::WorkerTaskPool;
using Strings = std::vector<std::string>;

// Bounds each wait, so that a stuck worker makes a test fail instead of hanging.
constexpr auto kWaitLimit = std::chrono::seconds(10);

// A fresh file-utility instance searching temp + "/root/", a director whose
// frames deliver the callbacks, and a record of what arrived on which thread.
class FileUtilsAsyncTest : public testing_support::TempDirTest {
protected:
    void SetUp() override {
        mainThread = std::this_thread::get_id();
        // Starts from a new instance, so search paths or cached lookups from an earlier test
        // cannot affect this one.
        FileUtils::destroyInstance();
        files = FileUtils::getInstance();
        ASSERT_NE(files, nullptr);
        root = temp.file("root") + "/";
        std::filesystem::create_directories(root);
        files->setDefaultResourceRootPath(root);
        Director::getInstance();
    }
    void TearDown() override {
        // The director is reset first because that ends the worker pool. Destroying FileUtils
        // earlier could leave a queued operation using an instance that is gone.
        Director::getInstance()->end();
        Director::getInstance()->mainLoop();
        FileUtils::destroyInstance();
    }

    // Waits until the file worker has finished every operation queued so far
    // (it runs them one at a time), then runs one frame's posted functions.
    void deliver() {
        // Shared because the task is stored as a copyable function and a promise can only be
        // moved. It also keeps the promise alive for the worker if the wait below times out.
        auto reached = std::make_shared<std::promise<void>>();
        std::future<void> done = reached->get_future();
        WorkerTaskPool::getInstance()->enqueue(
            WorkerTaskPool::TaskKind::FILE_IO, [reached] { reached->set_value(); }, [](void*) {}, nullptr);
        // A failed assertion returns from deliver only. The calling test goes on, and its own
        // checks then fail too.
        ASSERT_EQ(done.wait_for(kWaitLimit), std::future_status::ready);
        Director::getInstance()->mainLoop();
    }

    // Builds a callback that records its label and, if given a target, stores the result there.
    // The target must outlive the delivery.
    template <typename Result>
    std::function<void(Result)> note(const std::string& label, Result* into = nullptr) {
        return [this, label, into](Result result) {
            arrived.push_back(label);
            // Once false it stays false, so a single callback on another thread is enough to fail
            // the check.
            onMainThread = onMainThread && std::this_thread::get_id() == mainThread;
            if (into != nullptr) {
                *into = result;
            }
        };
    }

    FileUtils* files = nullptr;
    std::string root;
    std::thread::id mainThread;
    Strings arrived;
    bool onMainThread = true;
};

TEST_F(FileUtilsAsyncTest, WritesToOnePathLandInOrderAndCallBackInOrder) {
    const std::string path = root + "save.txt";
    std::string between;
    files->writeStringToFileAsync("first", path, note<bool>("write first"));
    files->getStringFromFileAsync(path, note<std::string>("read", &between));
    files->writeStringToFileAsync("second", path, note<bool>("write second"));
    // Even if the worker has already finished, callbacks wait for a frame, and none has run yet.
    EXPECT_TRUE(arrived.empty());

    deliver();

    EXPECT_EQ(arrived, (Strings{"write first", "read", "write second"}));
    EXPECT_TRUE(onMainThread);
    // Reading "first" proves that the read ran between the two writes. Had it run after both, it
    // would have seen "second".
    EXPECT_EQ(between, "first");
    EXPECT_EQ(testing_support::TempDir::read(path), "second");
}

TEST_F(FileUtilsAsyncTest, MissingNamesCallBackWithEmptyResults) {
    // Each result starts with a value that differs from the expected one, so a callback that never
    // ran cannot pass for an empty answer.
    std::string text = "not called";
    Data data;
    data.copy(reinterpret_cast<const std::uint8_t*>("x"), 1);
    bool exists = true;
    int32_t size = -7;
    Strings listed{"not called"};
    Strings listedDeep{"not called"};
    files->getStringFromFileAsync("missing.txt", note<std::string>("string", &text));
    files->getDataFromFileAsync("missing.bin", note<Data>("data", &data));
    files->fileExistsAsync("missing.txt", note<bool>("exists", &exists));
    files->getFileSizeAsync("missing.txt", note<int32_t>("size", &size));
    files->listFilesAsync("missing/", note<Strings>("list", &listed));
    files->listFilesRecursivelyAsync("missing/", note<Strings>("deep", &listedDeep));

    deliver();

    EXPECT_EQ(arrived, (Strings{"string", "data", "exists", "size", "list", "deep"}));
    EXPECT_EQ(text, "");
    EXPECT_TRUE(data.isNull());
    EXPECT_FALSE(exists);
    EXPECT_EQ(size, files->getFileSize(""));
    EXPECT_TRUE(listed.empty());
    EXPECT_TRUE(listedDeep.empty());
}

TEST_F(FileUtilsAsyncTest, FoundNamesAreResolvedThroughTheSearchPaths) {
    temp.write("root/ui/panel.xml", "<panel/>");
    temp.write("root/old.txt", "x");
    std::string text;
    int32_t size = 0;
    bool removed = false;
    Strings listed;
    files->getStringFromFileAsync("ui/panel.xml", note<std::string>("string", &text));
    files->getFileSizeAsync("ui/panel.xml", note<int32_t>("size", &size));
    files->listFilesAsync("ui", note<Strings>("list", &listed));
    // A relative name is searched for, unlike removeFile's plain path.
    files->removeFileAsync("old.txt", note<bool>("remove", &removed));

    deliver();

    EXPECT_EQ(text, "<panel/>");
    // "<panel/>" is eight characters long.
    EXPECT_EQ(size, 8);
    // The folder was given by its relative name, yet its entries come back with the full path.
    EXPECT_NE(std::find(listed.begin(), listed.end(), root + "ui/panel.xml"), listed.end());
    EXPECT_TRUE(removed);
    EXPECT_FALSE(std::filesystem::exists(root + "old.txt"));
}

TEST_F(FileUtilsAsyncTest, DirectoriesAndRenamesRunOnTheWorker) {
    const std::string folder = root + "saves/";
    bool created = false;
    bool renamed = false;
    bool stillThere = true;
    // Each step depends on the one before: the write needs the folder, the rename needs the file,
    // and the final query must see the removal.
    files->createDirectoryAsync(folder, note<bool>("create", &created));
    files->writeStringToFileAsync("data", folder + "a.txt", note<bool>("write"));
    files->renameFileAsync(folder, "a.txt", "b.txt", note<bool>("rename", &renamed));
    files->removeDirectoryAsync(folder, note<bool>("remove"));
    files->directoryExistsAsync(folder, note<bool>("exists", &stillThere));

    deliver();

    EXPECT_EQ(arrived, (Strings{"create", "write", "rename", "remove", "exists"}));
    EXPECT_TRUE(created);
    EXPECT_TRUE(renamed);
    EXPECT_FALSE(stillThere);
}

TEST_F(FileUtilsAsyncTest, ValuesAndDataAreWrittenFromTheirOwnCopies) {
    ValueMap map;
    map["level"] = Value(3);
    Data data;
    data.copy(reinterpret_cast<const std::uint8_t*>("bytes"), 5);
    bool mapWritten = false;
    bool dataWritten = false;
    files->writeValueMapToFileAsync(map, root + "map.plist", note<bool>("map", &mapWritten));
    files->writeDataToFileAsync(data, root + "data.bin", note<bool>("data", &dataWritten));
    // The originals are emptied before delivery, while the operations may still be waiting. Had
    // the calls kept references, the files could come out empty.
    map.clear();
    data.clear();

    deliver();

    EXPECT_TRUE(mapWritten);
    EXPECT_TRUE(dataWritten);
    EXPECT_EQ(files->getValueMapFromFile("map.plist").at("level").asInt(), 3);
    EXPECT_EQ(testing_support::TempDir::read(root + "data.bin"), "bytes");
}

// Both a null pointer and an empty function count as no callback. The write is skipped altogether,
// not merely left unreported.
TEST_F(FileUtilsAsyncTest, AnEmptyCallbackQueuesNothing) {
    files->writeStringToFileAsync("x", root + "never.txt", nullptr);
    files->getStringFromFileAsync("never.txt", std::function<void(std::string)>());
    deliver();
    EXPECT_FALSE(std::filesystem::exists(root + "never.txt"));
}

// Runs an action when the last copy of the callback that holds it goes.
class OnDrop {
public:
    // Meant to be held through a shared pointer. Copies of the object itself would each run the
    // action when destroyed.
    explicit OnDrop(std::function<void()> action) : action_(std::move(action)) {}
    ~OnDrop() { action_(); }

private:
    std::function<void()> action_;
};

// The director's reset destroys the worker pool: an operation still waiting
// behind a running job is dropped and never calls back.
TEST_F(FileUtilsAsyncTest, PendingOperationsAreDroppedAtTheDirectorsReset) {
    // Holds the worker inside the first job, so the write queued later cannot start.
    std::promise<void> releaseBlocker;
    std::shared_future<void> released = releaseBlocker.get_future().share();
    std::promise<void> blockerStarted;
    WorkerTaskPool::getInstance()->enqueue(
        WorkerTaskPool::TaskKind::FILE_IO,
        [&blockerStarted, released] {
            blockerStarted.set_value();
            // The timed wait lets the worker finish even if the release never comes.
            released.wait_for(kWaitLimit);
        },
        [](void*) {}, nullptr);
    // The blocker must be running before the write is queued; otherwise the test would not know
    // that the write is waiting behind a busy worker.
    ASSERT_EQ(blockerStarted.get_future().wait_for(kWaitLimit), std::future_status::ready);

    std::promise<void> dropped;
    auto guard = std::make_shared<OnDrop>([&dropped] { dropped.set_value(); });
    bool called = false;
    files->writeStringToFileAsync("never", root + "dropped.txt", [guard, &called](bool) { called = true; });
    // Gives up the test's own reference. Only copies of the callback now hold the guard, so its
    // action runs exactly when the last of them is discarded.
    guard.reset();
    // The blocker is released only once the reset has dropped the write.
    std::thread releaser([&dropped, &releaseBlocker] {
        dropped.get_future().wait_for(kWaitLimit);
        releaseBlocker.set_value();
    });
    Director::getInstance()->end();
    Director::getInstance()->mainLoop();
    // The releaser uses promises that live in this function, so it has to finish before they are
    // destroyed.
    releaser.join();
    // Runs one more frame, so that a callback posted by mistake would have its chance to run and
    // be noticed.
    Director::getInstance()->mainLoop();

    EXPECT_FALSE(called);
    EXPECT_FALSE(std::filesystem::exists(root + "dropped.txt"));
}

} // namespace
