#pragma once

#include "tests/support/temp_dir.h"

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

// One request as nginx logged it.
struct AccessEntry {
    double startSeconds = 0; // end time minus request time, from the log's milliseconds
    double endSeconds = 0;
    std::string method;
    std::string uri; // as requested, with the query
    int status = 0;
    std::int64_t bodyBytes = 0;
    std::string range;         // the Range header, empty when none
    std::string contentLength; // the request's Content-Length header, "-" when none
};

// nginx on a free loopback port for one test, serving https for the asset
// server's and web site's host names with a certificate of a test CA made by
// openssl at start. Clients reach it by pinning those names to 127.0.0.1 and
// trusting caFile(). Everything (configuration, logs, pid, documents) lives in
// the server's own temporary folder.
//
// Besides the files under documentRoot() it answers:
//   /status/204          204 without a body
//   /hop/<n>, n <= 12    a redirect to /hop/<n-1>; /hop/0 answers "landed"
//   /redirect/<scheme>   a redirect to redirected.txt by file, ftp or http
//   /post                200 "posted" for any method
//   /noranges/...        files without byte ranges and no "Accept-Ranges"
//   /rangesnone/...      files without byte ranges and "Accept-Ranges: none"
//   /slow/...            files sent at kSlowBytesPerSecond, for concurrency
class HttpTestServer {
public:
    static constexpr int kMaxRedirectHops = 12;
    static constexpr int kSlowBytesPerSecond = 256 * 1024;

    HttpTestServer();
    ~HttpTestServer();
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    // Makes the certificates (once) and starts nginx; on a restart the port
    // stays. False, with a test failure added, when it cannot start.
    bool start();
    // Ends nginx (transfers in progress break off). The files stay.
    void stop();
    bool running() const { return processId_ > 0; }

    int port() const { return port_; }
    // The trust roots that make the server's certificate valid.
    std::string caFile() const { return folder_.file("ca.pem"); }
    std::string documentRoot() const { return folder_.file("www"); }
    // https://<host>:<port><path>; host defaults to the asset server's.
    std::string url(const std::string& path, const std::string& host = "") const;
    // Writes a document below the root; returns its full path.
    std::string writeFile(const std::string& relative, const std::string& bytes) const;

    // The requests logged so far, in the order nginx finished them.
    std::vector<AccessEntry> accessLog() const;
    // Most requests of the method (and with URIs that start with the prefix)
    // that were in progress at one moment.
    int peakConcurrent(const std::string& method, const std::string& uriPrefix = "") const;

private:
    bool makeCertificates();
    bool writeConfiguration() const;
    bool waitUntilServing();

    TempDir folder_;
    int port_ = 0;
    int processId_ = -1;
    bool certificatesMade_ = false;
};

// tests/support/fault_http_server.py for one test: the faults nginx does not
// make (a connection dropped mid-body, a refused range, counted concurrent
// transfers). Plain http on 127.0.0.1; its paths are listed in the script.
class FaultHttpServer {
public:
    FaultHttpServer();
    ~FaultHttpServer();
    FaultHttpServer(const FaultHttpServer&) = delete;
    FaultHttpServer& operator=(const FaultHttpServer&) = delete;

    // False, with a test failure added, when it does not start serving.
    bool start();
    void stop();

    // http://127.0.0.1:<port><path>
    std::string url(const std::string& path) const;
    // One line a request: "<method> <path> <Range or ->".
    std::vector<std::string> requests() const;
    // The bytes the script serves for a body of that size.
    static std::string patternBytes(std::size_t size);

private:
    TempDir folder_;
    int port_ = 0;
    int processId_ = -1;
};

} // namespace testing_support
