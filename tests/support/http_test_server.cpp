/*
 * Runs two real servers as child processes for network tests: nginx for ordinary https traffic,
 * and a Python script for faults. In both, start() launches the child, polls its port until a TCP
 * connect succeeds and leaves the process id in processId_, which stop() uses to signal and reap
 * it. Configuration, certificates and logs pass through the server's folder_, so the logs can
 * still be read after stop(). url() is useful only after start() has set port_.
 */
#include "tests/support/http_test_server.h"

#include "engine/network/host_pinning.h"
#include "os/process.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace testing_support {

namespace {

using Clock = std::chrono::steady_clock;

// How long nginx may take to accept connections, and to end.
constexpr auto kStartLimit = std::chrono::seconds(10);
constexpr auto kStopLimit = std::chrono::seconds(5);
// Between two looks at a starting or ending nginx.
constexpr auto kLookInterval = std::chrono::milliseconds(5);
// Attempts at a free port when another process takes the one picked first.
constexpr int kStartAttempts = 5;
// Days the test certificates stay valid.
constexpr const char* kCertificateDays = "2";
// Logged times have millisecond resolution: intervals are narrowed by this
// much on each side before overlaps are counted.
constexpr double kLogResolutionSeconds = 0.005;

// Separated by spaces because both users depend on it: nginx takes the text unchanged as its
// server_name list, and makeCertificates() splits it into one DNS entry per name. A name added
// here therefore reaches the certificate too.
std::string hostNames() {
    return std::string(engine::network::assetServerHost()) + " " + engine::network::webSiteHost() + " " +
           engine::network::webSiteSecondHost() + " localhost";
}

// Binds to port 0 so that the kernel picks a free port, then reads the choice back with
// getsockname. The socket is closed before nginx binds, so another process can take the port in
// between; start() picks again when that happens. Returns 0 on failure.
int freeLoopbackPort() {
    const int socketId = ::socket(AF_INET, SOCK_STREAM, 0);
    if (socketId < 0) {
        return 0;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    int port = 0;
    if (::bind(socketId, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        ::getsockname(socketId, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    ::close(socketId);
    return port;
}

// Proves only that something listens on the port: the connection is closed at once, with no TLS
// handshake and no request.
bool accepts(int port) {
    const int socketId = ::socket(AF_INET, SOCK_STREAM, 0);
    if (socketId < 0) {
        return false;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool connected = ::connect(socketId, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    ::close(socketId);
    return connected;
}

// True only when the program is found and exits with 0. The first argument is both the name looked
// up and the child's argv[0], so the list must not be empty.
bool runQuietly(const std::vector<std::string>& arguments) {
    const std::string program = os::findExecutable(arguments.front());
    return !program.empty() && os::spawnAndWait(program, arguments, os::ChildOutput::Discard) == 0;
}

// One field of a log line: a quoted one may hold spaces.
std::string nextField(std::istringstream& in) {
    in >> std::ws;
    if (in.peek() != '"') {
        std::string field;
        in >> field;
        return field;
    }
    // Drops the opening quote; getline then consumes the closing one without storing it, so the
    // next field starts at the space. A range such as "bytes=0-9, 20-29" comes back whole. nginx
    // escapes quotes inside logged values, so they do not end the field early.
    in.get();
    std::string field;
    std::getline(in, field, '"');
    return field;
}

} // namespace

HttpTestServer::HttpTestServer() = default;

// The destructor body runs before folder_ is destroyed, so nginx has ended before its folder
// object goes.
HttpTestServer::~HttpTestServer() {
    stop();
}

// The path must begin with a slash, since nothing is put between it and the port.
std::string HttpTestServer::url(const std::string& path, const std::string& host) const {
    const std::string name = host.empty() ? engine::network::assetServerHost() : host;
    return "https://" + name + ":" + std::to_string(port_) + path;
}

std::string HttpTestServer::writeFile(const std::string& relative, const std::string& bytes) const {
    return folder_.write("www/" + relative, bytes);
}

bool HttpTestServer::start() {
    if (running()) {
        return true;
    }
    // Made once per object, so a caFile() that a client has already loaded stays valid across
    // stop() and start().
    if (!certificatesMade_ && !(certificatesMade_ = makeCertificates())) {
        ADD_FAILURE() << "openssl could not make the test certificates";
        return false;
    }
    // nginx creates its own temp folders under tmp but not their parent, so tmp must exist before
    // it starts.
    folder_.write("www/.keep", "");
    folder_.write("tmp/.keep", "");
    // Read before the loop, because the loop itself sets port_: tested inside, the first pick
    // would count as a port to keep and a taken one would be tried again each time.
    const bool keepPort = port_ != 0;
    for (int attempt = 0; attempt < kStartAttempts; ++attempt) {
        if (!keepPort) {
            port_ = freeLoopbackPort();
        }
        if (!writeConfiguration()) {
            break;
        }
        const std::string nginx = os::findExecutable("nginx");
        // The -e option names the log for errors that come before the configuration is read, so a
        // rejected nginx.conf also shows up in the failure message below.
        processId_ = nginx.empty() ? -1
                                   : os::startProcess(nginx,
                                                      {"nginx", "-p", folder_.path() + "/", "-e",
                                                       folder_.file("error.log"), "-c", folder_.file("nginx.conf")},
                                                      os::ChildOutput::Discard);
        // When waitUntilServing() fails it has already reaped or stopped the child and reset
        // processId_, so the next attempt starts with no process left over.
        if (processId_ > 0 && waitUntilServing()) {
            return true;
        }
    }
    ADD_FAILURE() << "nginx did not start; see " << folder_.file("error.log") << ":\n"
                  << TempDir::read(folder_.file("error.log"));
    return false;
}

void HttpTestServer::stop() {
    // More than a shortcut: kill() with -1 would signal every process this user may signal.
    if (!running()) {
        return;
    }
    ::kill(processId_, SIGTERM);
    const auto deadline = Clock::now() + kStopLimit;
    int status = 0;
    // waitpid gives 0 only while the child still runs. Once it has been reaped, or on an error,
    // the loop ends; past the deadline SIGKILL ends it, and the blocking wait then collects it.
    while (::waitpid(processId_, &status, WNOHANG) == 0) {
        if (Clock::now() > deadline) {
            ::kill(processId_, SIGKILL);
            ::waitpid(processId_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(kLookInterval);
    }
    // port_ is left alone, which is how a later start() knows to reuse it.
    processId_ = -1;
}

// nginx accepts connections, or has ended (the port was taken).
bool HttpTestServer::waitUntilServing() {
    const auto deadline = Clock::now() + kStartLimit;
    while (Clock::now() < deadline) {
        int status = 0;
        if (::waitpid(processId_, &status, WNOHANG) == processId_) {
            // The child is already reaped here, so its id may be given to another process;
            // forgetting it keeps stop() from signalling a stranger.
            processId_ = -1;
            return false;
        }
        if (accepts(port_)) {
            return true;
        }
        std::this_thread::sleep_for(kLookInterval);
    }
    // Still running but not accepting in time: it is ended here so that a further attempt does not
    // compete with it for the port.
    stop();
    return false;
}

// Three openssl runs, each needing the files of the one before: a self-signed CA, a server key
// with its signing request, and the server certificate signed by that CA. The first failure skips
// the rest. The -nodes option leaves the keys without a passphrase, which nobody could type in for
// nginx.
bool HttpTestServer::makeCertificates() {
    const std::string ca = folder_.file("ca.pem");
    const std::string caKey = folder_.file("ca.key");
    const std::string key = folder_.file("server.key");
    const std::string request = folder_.file("server.csr");
    const std::string certificate = folder_.file("server.pem");
    std::string names = "subjectAltName=IP:127.0.0.1";
    std::istringstream hosts(hostNames());
    for (std::string host; hosts >> host;) {
        names += ",DNS:" + host;
    }
    // Given to the signing step as a file because openssl x509 -req does not copy extensions from
    // the request by default. Clients check the host against subjectAltName, so a name absent here
    // fails verification.
    const std::string extensions = folder_.write("server.ext", names + "\nbasicConstraints=CA:FALSE\n"
                                                                       "extendedKeyUsage=serverAuth\n");
    return runQuietly({"openssl",
                       "req",
                       "-x509",
                       "-newkey",
                       "ec",
                       "-pkeyopt",
                       "ec_paramgen_curve:P-256",
                       "-nodes",
                       "-keyout",
                       caKey,
                       "-out",
                       ca,
                       "-days",
                       kCertificateDays,
                       "-subj",
                       "/CN=Tarnhold Test CA",
                       "-addext",
                       "basicConstraints=critical,CA:TRUE",
                       "-addext",
                       "keyUsage=critical,keyCertSign,cRLSign"}) &&
           runQuietly({"openssl", "req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                       "-keyout", key, "-out", request, "-subj",
                       std::string("/CN=") + engine::network::assetServerHost()}) &&
           runQuietly({"openssl", "x509", "-req", "-in", request, "-CA", ca, "-CAkey", caKey, "-CAcreateserial", "-out",
                       certificate, "-days", kCertificateDays, "-extfile", extensions});
}

// Written afresh on each attempt, since the port appears in the listen line and in two of the
// redirects.
bool HttpTestServer::writeConfiguration() const {
    const std::string dir = folder_.path();
    std::ostringstream conf;
    // With no daemon and no master process, the process started is the one that serves, so
    // processId_ is the right target for signals and waitpid.
    conf << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
         << "pid " << dir << "/nginx.pid;\nerror_log " << dir << "/error.log warn;\n"
         << "events { worker_connections 512; }\n"
         << "http {\n"
         << "  log_format tarnhold '$msec $request_time $request_method \"$request_uri\" $status "
            "$body_bytes_sent \"$http_range\" \"$http_content_length\"';\n"
         << "  access_log " << dir << "/access.log tarnhold;\n";
    // nginx sets up these folders at start even if no request uses them, and its built-in
    // locations may be closed to an ordinary user.
    for (const char* kind : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"}) {
        conf << "  " << kind << "_temp_path " << dir << "/tmp/" << kind << ";\n";
    }
    // Without gzip, logged body sizes match the files and byte ranges keep working. The high
    // keepalive limit stops nginx from closing a connection after many requests. With
    // absolute_redirect off, /hop redirects reach the client as bare paths.
    conf << "  default_type application/octet-stream;\n  gzip off;\n  keepalive_requests 100000;\n"
         << "  server {\n"
         << "    listen 127.0.0.1:" << port_ << " ssl http2;\n"
         << "    server_name " << hostNames() << ";\n"
         << "    ssl_certificate " << dir << "/server.pem;\n    ssl_certificate_key " << dir << "/server.key;\n"
         << "    root " << dir << "/www;\n    absolute_redirect off;\n"
         << "    location = /status/204 { return 204; }\n"
         << "    location = /post { return 200 \"posted\"; }\n"
         << "    location /noranges/ { max_ranges 0; }\n"
         << "    location /rangesnone/ { max_ranges 0; add_header Accept-Ranges none; }\n"
         << "    location /slow/ { limit_rate " << kSlowBytesPerSecond << "; }\n"
         << "    location = /hop/0 { return 200 \"landed\"; }\n"
         << "    location = /redirect/file { return 302 file://" << dir << "/www/redirected.txt; }\n"
         << "    location = /redirect/ftp { return 302 ftp://127.0.0.1:" << port_ << "/redirected.txt; }\n"
         << "    location = /redirect/http { return 302 http://127.0.0.1:" << port_ << "/redirected.txt; }\n";
    // Each hop points one lower, so /hop/3 takes three redirects to reach /hop/0, and /hop/12
    // takes the full twelve.
    for (int hop = 1; hop <= kMaxRedirectHops; ++hop) {
        conf << "    location = /hop/" << hop << " { return 302 /hop/" << hop - 1 << "; }\n";
    }
    conf << "  }\n}\n";
    std::ofstream out(folder_.file("nginx.conf"), std::ios::binary);
    out << conf.str();
    return static_cast<bool>(out);
}

std::vector<AccessEntry> HttpTestServer::accessLog() const {
    std::vector<AccessEntry> entries;
    std::istringstream lines(TempDir::read(folder_.file("access.log")));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream in(line);
        AccessEntry entry;
        double requestTime = 0;
        in >> entry.endSeconds >> requestTime;
        // nginx writes the line when the request ends, so the start is derived: an end of 12.500
        // with a request time of 0.250 gives 12.250.
        entry.startSeconds = entry.endSeconds - requestTime;
        entry.method = nextField(in);
        entry.uri = nextField(in);
        in >> entry.status >> entry.bodyBytes;
        entry.range = nextField(in);
        entry.contentLength = nextField(in);
        if (entry.range == "-") {
            entry.range.clear();
        }
        // Stream failure is sticky, so one check after the last field covers them all. A blank
        // line, or one that breaks off before its last field, is left out.
        if (!in.fail()) {
            entries.push_back(entry);
        }
    }
    return entries;
}

int HttpTestServer::peakConcurrent(const std::string& method, const std::string& uriPrefix) const {
    // +1 at each start, -1 at each end; at one moment ends count first.
    std::vector<std::pair<double, int>> events;
    for (const AccessEntry& entry : accessLog()) {
        // Rounded times could make back-to-back requests seem to overlap. Logged as 1.000 to 2.000
        // and 1.995 to 3.000, two requests narrow to 1.005 to 1.995 and 2.000 to 2.995, a peak of
        // 1. Requests shorter than 10 ms have nothing left after narrowing and are not counted.
        const double start = entry.startSeconds + kLogResolutionSeconds;
        const double end = entry.endSeconds - kLogResolutionSeconds;
        // rfind with position 0 matches only at the start of the URI, and an empty prefix matches
        // every URI.
        if (entry.method == method && entry.uri.rfind(uriPrefix, 0) == 0 && end > start) {
            events.emplace_back(start, 1);
            events.emplace_back(end, -1);
        }
    }
    // Pairs sort by time and then by change, so -1 comes before +1 at equal times.
    std::sort(events.begin(), events.end());
    int current = 0;
    int peak = 0;
    for (const auto& [time, change] : events) {
        current += change;
        peak = std::max(peak, current);
    }
    return peak;
}

FaultHttpServer::FaultHttpServer() = default;

FaultHttpServer::~FaultHttpServer() {
    stop();
}

// The script chooses its own port and reports it through a file, so there is no port to pick
// beforehand and no retry loop as with nginx.
bool FaultHttpServer::start() {
    const std::string python = os::findExecutable("python3");
    const std::string portFile = folder_.file("port");
    processId_ =
        python.empty()
            ? -1
            : os::startProcess(python, {"python3", TARNHOLD_FAULT_HTTP_SERVER, portFile, folder_.file("requests.log")},
                               os::ChildOutput::Discard);
    const auto deadline = Clock::now() + kStartLimit;
    while (processId_ > 0 && Clock::now() < deadline) {
        const std::string port = TempDir::read(portFile);
        // Empty means the port has not been reported yet. The file is read again on each pass
        // until a connect succeeds.
        if (!port.empty()) {
            port_ = std::stoi(port);
            if (accepts(port_)) {
                return true;
            }
        }
        int status = 0;
        if (::waitpid(processId_, &status, WNOHANG) == processId_) {
            processId_ = -1;
            break;
        }
        std::this_thread::sleep_for(kLookInterval);
    }
    // Ends a script that ran out of time; does nothing if it was never started or has already been
    // reaped.
    stop();
    ADD_FAILURE() << "the fault server did not start";
    return false;
}

void FaultHttpServer::stop() {
    // Keeps kill() from getting 0 or -1, which address whole groups of processes.
    if (processId_ <= 0) {
        return;
    }
    ::kill(processId_, SIGKILL);
    // SIGKILL cannot be caught or ignored, so this wait needs no deadline, unlike the one for
    // nginx.
    int status = 0;
    ::waitpid(processId_, &status, 0);
    processId_ = -1;
}

std::string FaultHttpServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> FaultHttpServer::requests() const {
    std::vector<std::string> lines;
    std::istringstream in(TempDir::read(folder_.file("requests.log")));
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

std::string FaultHttpServer::patternBytes(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        // The i / 251 term shifts the sequence by one every 251 bytes, so it does not simply
        // repeat every 256: byte 0 is 0 but byte 256 is 1, and byte 251 is 114 where the product
        // alone gives 113. A block joined at the wrong offset therefore shows up in a comparison.
        bytes[i] = static_cast<char>((i * 131 + i / 251) & 0xff);
    }
    return bytes;
}

} // namespace testing_support
