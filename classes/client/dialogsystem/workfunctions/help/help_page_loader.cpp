/*
 * Fetches one help page at a time over HTTP and stores the successful answers in a fixed array
 * that serves as history. Load sends the request, OnResponse turns its outcome into a state plus a
 * page or an error text, and the Show functions merely move the index. The owner has to copy state
 * into shownState after each change, because Load refuses to start while the two differ.
 */
#include "classes/client/dialogsystem/workfunctions/help/help_page_loader.h"

#include "engine/network/http_client.h"

HelpPageLoader::~HelpPageLoader() {
    Cancel();
}

bool HelpPageLoader::Load(const std::string& address) {
    if (shownState != state || state == kLoading) {
        return false;
    }
    Cancel();
    auto* request = new engine::network::HttpRequest();
    request->url = address;
    request->type = engine::network::HttpRequest::Type::GET;
    // The callback holds a bare this, which is why the destructor goes through Cancel to clear it.
    request->callback = [this](engine::network::HttpClient* client, engine::network::HttpResponse* response) {
        OnResponse(client, response);
    };
    // The loader keeps the reference it was made with; the client takes its
    // own until the completion has run.
    pendingRequest = request;
    if (sender_) {
        sender_(request);
    } else {
        engine::network::HttpClient::getInstance()->send(request);
    }
    // The sender must complete the request later, not inside its call: these lines would overwrite
    // the outcome.
    errorText.clear();
    state = kLoading;
    return true;
}

void HelpPageLoader::Cancel() {
    if (pendingRequest == nullptr) {
        return;
    }
    // Cleared before the release, since the client may still hold its own reference and finish the
    // request afterwards.
    pendingRequest->callback = nullptr;
    pendingRequest->release();
    pendingRequest = nullptr;
}

void HelpPageLoader::OnResponse(engine::network::HttpClient* /*client*/, engine::network::HttpResponse* response) {
    if (response != nullptr && response->request == pendingRequest) {
        pendingRequest->release();
        pendingRequest = nullptr;
    }
    if (response == nullptr) {
        state = kFailed;
        return;
    }
    if (!response->succeeded) {
        errorText = response->errorText;
        state = kFailed;
        return;
    }
    state = kLoaded;
    // The first page moves the index from -1 to 0. With slot 3 shown, the new page goes into slot
    // 4 and slots 5 to 9 are emptied, which is how HasNextPage sees the end.
    if (currentIndex < kHistorySize - 1) {
        ++currentIndex;
    }
    if (currentIndex < kHistorySize - 1) {
        for (std::int32_t after = currentIndex + 1; after < kHistorySize; ++after) {
            history[static_cast<std::size_t>(after)].clear();
        }
    }
    history[static_cast<std::size_t>(currentIndex)].assign(response->responseData.begin(),
                                                           response->responseData.end());
}

const std::string& HelpPageLoader::CurrentPage() const {
    static const std::string kNone;
    return currentIndex >= 0 && currentIndex < kHistorySize ? history[static_cast<std::size_t>(currentIndex)] : kNone;
}

bool HelpPageLoader::HasNextPage() const {
    return currentIndex < kHistorySize - 1 && !history[static_cast<std::size_t>(currentIndex + 1)].empty();
}

bool HelpPageLoader::HasPreviousPage() const {
    return currentIndex > 0;
}

bool HelpPageLoader::ShowNext() {
    if (!HasNextPage()) {
        return false;
    }
    ++currentIndex;
    return true;
}

bool HelpPageLoader::ShowPrevious() {
    if (!HasPreviousPage()) {
        return false;
    }
    --currentIndex;
    return true;
}
