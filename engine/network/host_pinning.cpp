/*
 * Turns a snapshot of stored and build-time settings into libcurl options that verify the peer,
 * restrict schemes and send chosen hosts to fixed addresses. The snapshot from
 * readTransferSettings is handed to the later steps, so they need no access to the settings store.
 * For pinning, the URL gives a port, the port and settings give resolve entries, and the entries
 * select a cached list that the handle points to. The state shared between calls is the pair of
 * test seams, which have no lock, and the list cache, which has its own mutex.
 */
#include "engine/network/host_pinning.h"

#include "engine/platform/user_default.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <map>
#include <mutex>

namespace engine::network {

namespace {

constexpr const char* kDnsCachedKey = "Network:DnsCahed";
constexpr const char* kAssetsAddressKey = "Network:AssetsIP";
constexpr std::int32_t kHttpsPort = 443;
constexpr std::int32_t kHttpPort = 80;
constexpr std::int32_t kMaxPort = 65535;

constexpr const char* kHttpsScheme = "https";
constexpr const char* kHttpScheme = "http";
constexpr const char* kHttpsOnly = "https";
constexpr const char* kHttpsAndHttp = "https,http";

// The static lives inside the function, so it is built on first use, and the returned reference
// lets the setter and readTransferSettings work on the same string.
std::string& caFileSeam() {
    static std::string path;
    return path;
}

bool& plainHttpSeam() {
    static bool allowed = false;
    return allowed;
}

std::string lowerCase(std::string text) {
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char above 127 can be.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The scheme before "://", in lower case; empty when the URL names none.
std::string urlScheme(const std::string& url) {
    const std::size_t end = url.find("://");
    return end == std::string::npos ? std::string() : lowerCase(url.substr(0, end));
}

// Plain http is allowed only where the build itself names a plain http server.
bool buildUsesPlainHttp() {
    return urlScheme(TARNHOLD_ASSET_SERVER_URL) == kHttpScheme;
}

// One source for both the libcurl protocol options and the refusal text, so the message names the
// same schemes that the handle is held to.
const char* allowedSchemes(const TransferSettings& settings) {
    return settings.plainHttpAllowed ? kHttpsAndHttp : kHttpsOnly;
}

// Resolve lists by their joined entries; built once and kept for the life of
// the process, since libcurl reads them during transfers on any thread.
class ResolveListCache {
public:
    curl_slist* listFor(const std::vector<std::string>& entries) {
        std::string key;
        for (const std::string& entry : entries) {
            key += entry;
        }
        // The lock covers lookup, building and insertion together, so two threads asking for the
        // same entries cannot both build a list.
        std::lock_guard<std::mutex> lock(mutex_);
        auto found = lists_.find(key);
        if (found != lists_.end()) {
            return found->second;
        }
        curl_slist* list = nullptr;
        for (const std::string& entry : entries) {
            // libcurl copies the entry's text into the node, so the list does not depend on the
            // caller's vector.
            list = curl_slist_append(list, entry.c_str());
        }
        lists_.emplace(key, list);
        // The cache keeps ownership. A caller must neither free nor extend the list, as other
        // handles may point to the same one.
        return list;
    }

private:
    std::mutex mutex_;
    std::map<std::string, curl_slist*> lists_;
};

ResolveListCache& resolveLists() {
    // Never destroyed: transfers of detached workers may still use a list
    // while the process ends.
    static auto* cache = new ResolveListCache;
    return *cache;
}

bool hasThreeDots(const std::string& address) {
    return std::count(address.begin(), address.end(), '.') == 3;
}

} // namespace

const char* assetServerHost() {
    return TARNHOLD_ASSET_HOST;
}
const char* webSiteHost() {
    return TARNHOLD_WEB_HOST;
}
const char* webSiteSecondHost() {
    return TARNHOLD_WEB_SECOND_HOST;
}
const char* cdnAddress() {
    return TARNHOLD_CDN_ADDRESS;
}
const char* originAddress() {
    return TARNHOLD_ORIGIN_ADDRESS;
}
const char* reserveAddress() {
    return TARNHOLD_RESERVE_ADDRESS;
}
const char* assetServerBaseUrl() {
    return TARNHOLD_ASSET_SERVER_URL;
}

TransferSettings readTransferSettings() {
    TransferSettings settings;
    settings.caFile = caFileSeam();
    // Set before the store is looked up, so the scheme rule and the CA file hold even when the
    // early return below leaves the pinning fields at their defaults.
    settings.plainHttpAllowed = buildUsesPlainHttp() || plainHttpSeam();
    UserDefault* store = UserDefault::getInstance();
    if (store == nullptr) {
        return settings;
    }
    settings.dnsCached = store->getBool(kDnsCachedKey, false);
    settings.assetsAddress = store->getString(kAssetsAddressKey, "");
    if (settings.assetsAddress == cdnAddress()) {
        store->setString(kAssetsAddressKey, "");
        // The copy is cleared along with the stored value, so this very snapshot already makes no
        // asset entry.
        settings.assetsAddress.clear();
    }
    return settings;
}

void setTrustedCaFileForTesting(const std::string& path) {
    caFileSeam() = path;
}

void setPlainHttpAllowedForTesting(bool allowed) {
    plainHttpSeam() = allowed;
}

bool urlSchemeAllowed(const std::string& url, const TransferSettings& settings) {
    const std::string scheme = urlScheme(url);
    // A URL without "://" has an empty scheme, which matches neither constant and is refused.
    return scheme == kHttpsScheme || (settings.plainHttpAllowed && scheme == kHttpScheme);
}

std::string refusedUrlMessage(const std::string& url, const TransferSettings& settings) {
    return "URL refused, only " + std::string(allowedSchemes(settings)) + " may be fetched: " + url;
}

void initCurlOnce() {
    static std::once_flag once;
    // A second thread arriving during the set-up waits in call_once until it is done, so no caller
    // goes on with libcurl half initialised.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::int32_t urlPort(const std::string& url) {
    const std::size_t schemeEnd = url.find("://");
    const std::string scheme = schemeEnd == std::string::npos ? "" : url.substr(0, schemeEnd);
    const std::size_t hostStart = schemeEnd == std::string::npos ? 0 : schemeEnd + 3;
    const std::size_t authorityEnd = url.find_first_of("/?#", hostStart);
    std::string authority =
        url.substr(hostStart, authorityEnd == std::string::npos ? std::string::npos : authorityEnd - hostStart);
    // User information may itself hold a colon, as in "user:word@host", so it has to go before the
    // search for the port's colon.
    const std::size_t at = authority.rfind('@');
    if (at != std::string::npos) {
        authority.erase(0, at + 1);
    }
    // A bracketed IPv6 literal holds colons of its own.
    const std::size_t bracket = authority.rfind(']');
    const std::size_t colon = authority.rfind(':');
    const bool schemeIsHttps = scheme == "https" || scheme == "HTTPS";
    // In "[::1]" the last colon is at 2 and the bracket at 4, so no port is given; in "[::1]:8080"
    // the colon at 5 lies behind the bracket and starts one.
    if (colon == std::string::npos || (bracket != std::string::npos && colon < bracket)) {
        return schemeIsHttps ? kHttpsPort : kHttpPort;
    }
    const std::string digits = authority.substr(colon + 1);
    if (digits.empty()) {
        return schemeIsHttps ? kHttpsPort : kHttpPort;
    }
    std::int32_t port = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    // The end check rejects trailing characters, as in "80a", and the error check rejects text
    // without digits and numbers too large for the type. "70000" parses but exceeds kMaxPort, so
    // it also gives 0.
    if (error != std::errc() || end != digits.data() + digits.size() || port <= 0 || port > kMaxPort) {
        return 0;
    }
    return port;
}

std::vector<std::string> pinningEntries(const TransferSettings& settings, std::int32_t port) {
    std::vector<std::string> entries;
    // For port 443 this is ":443:", which makes entries of the form "host:443:address". libcurl
    // matches an entry by host and port, so the port must be the one the transfer connects to.
    const std::string portText = ":" + std::to_string(port) + ":";
    if (hasThreeDots(settings.assetsAddress)) {
        entries.push_back(assetServerHost() + portText + settings.assetsAddress);
    }
    if (settings.dnsCached) {
        entries.push_back(webSiteHost() + portText + cdnAddress());
        entries.push_back(webSiteSecondHost() + portText + cdnAddress());
    }
    return entries;
}

void applyPeerVerification(CURL* handle, const TransferSettings& settings) {
    // The two checks are separate: this one requires a certificate chain to a trusted root, the
    // next one that the certificate names the requested host. Pinning changes only the address, so
    // the name checked is still the URL's.
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    // With an empty path the option is left untouched, and libcurl keeps its default roots.
    if (!settings.caFile.empty()) {
        curl_easy_setopt(handle, CURLOPT_CAINFO, settings.caFile.c_str());
    }
}

void applyHostPinning(CURL* handle, const TransferSettings& settings, const std::string& url) {
    const std::int32_t port = urlPort(url);
    // An invalid port gives no entries, so only pinning is skipped; the redirect and scheme limits
    // below are still set.
    const std::vector<std::string> entries = port > 0 ? pinningEntries(settings, port) : std::vector<std::string>{};
    if (!entries.empty()) {
        curl_easy_setopt(handle, CURLOPT_IPRESOLVE, static_cast<long>(CURL_IPRESOLVE_V4));
        // libcurl keeps this pointer and does not copy the list, so the list must outlive the
        // transfer. That is why it comes from the cache and not from a local.
        curl_easy_setopt(handle, CURLOPT_RESOLVE, resolveLists().listFor(entries));
    }
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, kMaxRedirects);
    // A redirect must not lead where the URL itself could not.
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, allowedSchemes(settings));
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, allowedSchemes(settings));
}

} // namespace engine::network
