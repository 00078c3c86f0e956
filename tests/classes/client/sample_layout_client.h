#pragma once

#include "classes/client/client.h"
#include "engine/platform/file_utils.h"
#include "tests/classes/client/client_conversation_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace client_testing {

// What the dialog fixtures share: the file search pointed at the fixture's
// folders, the client made as the program makes it with the sample dialog
// layouts read, and the tear-down that undoes both. The steps stay callable
// one by one for fixtures that order them otherwise.
class SampleLayoutClient {
public:
    // Points the file search at `searchPaths`; Finish puts the earlier
    // paths back.
    void SetSearchPaths(const std::vector<std::string>& searchPaths) {
        files = engine::FileUtils::getInstance();
        savedPaths = files->getSearchPaths();
        files->setSearchPaths(searchPaths);
    }
    // Makes the client as the program makes it. Callers wrap it in
    // ASSERT_NO_FATAL_FAILURE so that a failure ends their set-up.
    static void MakeClient(Client*& client) {
        SetClientFactory([] { return new Client(); });
        client = CreateClient();
        ASSERT_NE(client, nullptr);
    }
    // SetSearchPaths, MakeClient, then the layouts read into the client;
    // callers wrap it in ASSERT_NO_FATAL_FAILURE as well.
    void Start(Client*& client, const std::vector<std::string>& searchPaths) {
        SetSearchPaths(searchPaths);
        MakeClient(client);
        if (::testing::Test::HasFatalFailure()) {
            return;
        }
        ASSERT_TRUE(LoadLayoutsOnWorker(*client));
    }
    // Gives the client back, then the search paths where SetSearchPaths
    // changed them.
    void Finish(Client*& client) {
        ShutdownClient();
        SetClientFactory({});
        client = nullptr;
        if (files != nullptr) {
            files->setSearchPaths(savedPaths);
        }
    }
    // Whether SetSearchPaths ran: a fixture skipped before its set-up has
    // nothing to undo.
    bool Started() const { return files != nullptr; }

private:
    engine::FileUtils* files = nullptr;
    std::vector<std::string> savedPaths;
};

} // namespace client_testing
