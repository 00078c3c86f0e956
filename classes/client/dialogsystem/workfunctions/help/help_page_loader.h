#pragma once

// Fetches the help pages for the help window and keeps the last ten in a
// history: a load starts only once the window has shown the outcome of the
// one before and never while one is in flight; a fetched page goes after
// the page shown at that moment, dropping the pages that followed it.

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace engine::network {
class HttpClient;
class HttpRequest;
class HttpResponse;
} // namespace engine::network

class HelpPageLoader {
public:
    enum State : std::int32_t {
        kIdle = 0,
        kLoading = 1,
        kLoaded = 2,
        kFailed = 3,
    };
    static constexpr std::int32_t kHistorySize = 10;
    static constexpr std::int32_t kNoPage = -1;

    // Hands a request to the HTTP client; the process's client when empty.
    using Sender = std::function<void(engine::network::HttpRequest* request)>;

    explicit HelpPageLoader(Sender sender = {}) : sender_(std::move(sender)) {}
    // Cancels a pending request.
    ~HelpPageLoader();
    HelpPageLoader(const HelpPageLoader&) = delete;
    HelpPageLoader& operator=(const HelpPageLoader&) = delete;

    // Starts fetching the page at `address` (see above); false when no load
    // started.
    bool Load(const std::string& address);
    // Drops the pending request: its answer reaches nobody.
    void Cancel();
    // The request's completion (main thread); a null response failed.
    void OnResponse(engine::network::HttpClient* client, engine::network::HttpResponse* response);

    // The history slot the window shows; empty when none.
    const std::string& CurrentPage() const;
    bool HasNextPage() const;
    bool HasPreviousPage() const;
    // Walks the history; false at either end.
    bool ShowNext();
    bool ShowPrevious();

    std::int32_t shownState = kIdle;
    std::int32_t state = kIdle;
    std::int32_t currentIndex = kNoPage;
    std::array<std::string, kHistorySize> history;
    std::string errorText;
    engine::network::HttpRequest* pendingRequest = nullptr;

private:
    Sender sender_;
};
