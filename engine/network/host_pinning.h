#pragma once

#include <cstdint>
#include <string>
#include <vector>

// libcurl's handle type, named here so that callers need not include curl.
typedef void CURL;

namespace engine::network {

// The addresses of the asset service and the web site, fixed when the
// program is built.
const char* assetServerHost();
const char* webSiteHost();
const char* webSiteSecondHost();
// Numeric IPv4 addresses: the CDN in front of both hosts, and the origin and
// reserve servers behind it.
const char* cdnAddress();
const char* originAddress();
const char* reserveAddress();
// The asset server's https base address, without a final "/".
const char* assetServerBaseUrl();

// Redirects any transfer follows at most.
inline constexpr long kMaxRedirects = 10;

// The settings a transfer's set-up needs, copied on the main thread when a
// request or task is made: worker threads never read the settings store.
struct TransferSettings {
    bool dnsCached = false;        // "Network:DnsCahed": pin the web site's hosts to the CDN
    std::string assetsAddress;     // "Network:AssetsIP": pin the asset host to it (three dots)
    std::string caFile;            // trust roots in place of the system's; empty in the program
    bool plainHttpAllowed = false; // http besides https: the build's asset server is plain http
};

// Main thread: reads the pinning settings, and resets a stored asset address
// that equals the CDN's (the store is not flushed).
TransferSettings readTransferSettings();

// Tests only: trust the certificates of this file instead of the system's
// roots (empty: the system's). Main thread, before requests are made.
void setTrustedCaFileForTesting(const std::string& path);

// Tests only: let transfers use plain http, which the fault server speaks.
// Main thread, before requests are made.
void setPlainHttpAllowedForTesting(bool allowed);

// True when a transfer may fetch the URL: https, or http where the settings
// allow it. Everything else libcurl speaks (file, ftp, ...) is refused, since
// URLs come from downloaded manifests and user-chosen archives.
bool urlSchemeAllowed(const std::string& url, const TransferSettings& settings);
// The message a refused URL fails with.
std::string refusedUrlMessage(const std::string& url, const TransferSettings& settings);

// Once per process, before the first handle: libcurl's global set-up.
void initCurlOnce();

// The port a transfer to the URL connects to: the explicit one, else the
// scheme's (443 for https, 80 otherwise); 0 when the URL names an invalid port.
std::int32_t urlPort(const std::string& url);

// The verification of the peer's certificate and host name, against the
// system's roots or the test seam's file.
void applyPeerVerification(CURL* handle, const TransferSettings& settings);

// The last step of every transfer's set-up: forces the pinned addresses for
// the asset and web hosts on the URL's port, limits redirects, and holds the
// transfer and every redirect to the allowed schemes. Any thread; the cache
// of resolve lists is shared under one mutex.
void applyHostPinning(CURL* handle, const TransferSettings& settings, const std::string& url);

// The resolve entries ("host:port:address") pinning makes for the settings
// and port, in order.
std::vector<std::string> pinningEntries(const TransferSettings& settings, std::int32_t port);

} // namespace engine::network
