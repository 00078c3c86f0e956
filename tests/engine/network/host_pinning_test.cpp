#include "engine/network/host_pinning.h"

#include "tests/support/memory_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace engine::network;

TEST(HostPinningTest, EntriesUseTheGivenPortForEachPinnedHost) {
    const std::string asset = assetServerHost();
    const std::string cdn = cdnAddress();
    struct Case {
        bool dnsCached;
        std::string address;
        std::int32_t port;
        std::vector<std::string> entries;
    };
    const std::vector<Case> cases = {
        {false, "", 443, {}},
        {false, "10.0.0", 443, {}}, // two dots: no entry
        {false, "10.0.0.7", 443, {asset + ":443:10.0.0.7"}},
        {false, "not.an.ad.dress", 8443, {asset + ":8443:not.an.ad.dress"}}, // three dots, unchecked
        {false, "1.2.3.4.5", 443, {}},
        {true, "", 80, {webSiteHost() + std::string(":80:") + cdn, webSiteSecondHost() + std::string(":80:") + cdn}},
        {true,
         "127.0.0.1",
         4443,
         {asset + ":4443:127.0.0.1", webSiteHost() + std::string(":4443:") + cdn,
          webSiteSecondHost() + std::string(":4443:") + cdn}},
    };
    for (const Case& c : cases) {
        TransferSettings settings;
        settings.dnsCached = c.dnsCached;
        settings.assetsAddress = c.address;
        EXPECT_EQ(pinningEntries(settings, c.port), c.entries) << c.address << " dns " << c.dnsCached;
    }
}

TEST(HostPinningTest, PortComesFromTheUrlOrItsScheme) {
    const std::vector<std::pair<std::string, std::int32_t>> cases = {
        {"https://assets.example/x", 443},
        {"http://assets.example/x", 80},
        {"https://assets.example:8443/x?y=1", 8443},
        {"https://user:secret@assets.example/x", 443},
        {"https://user:secret@assets.example:9000", 9000},
        {"https://[::1]:7000/x", 7000},
        {"https://[::1]/x", 443},
        {"https://assets.example:/x", 443},
        {"https://assets.example:99999/x", 0},
        {"https://assets.example:12ab/x", 0},
        {"https://assets.example:0/x", 0},
    };
    for (const auto& [url, port] : cases) {
        EXPECT_EQ(urlPort(url), port) << url;
    }
}

TEST(HostPinningTest, SettingsAreReadOnceAndAStoredCdnAddressIsReset) {
    testing_support::MemorySettings store;
    store.setBool("Network:DnsCahed", true);
    store.setString("Network:AssetsIP", cdnAddress());
    TransferSettings settings = readTransferSettings();
    EXPECT_TRUE(settings.dnsCached);
    EXPECT_EQ(settings.assetsAddress, "");
    EXPECT_EQ(store.getString("Network:AssetsIP", "unset"), "");
    EXPECT_EQ(store.flushCount, 0) << "the store is not flushed here";

    store.setString("Network:AssetsIP", "10.1.2.3");
    settings = readTransferSettings();
    EXPECT_EQ(settings.assetsAddress, "10.1.2.3");
    EXPECT_EQ(store.getString("Network:AssetsIP", "unset"), "10.1.2.3");
}

} // namespace
