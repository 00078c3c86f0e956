/*
 * Runs HTTP requests on one detached worker thread and hands the results back to the main thread.
 * send queues a request with its settings, the worker performs it and queues the response, and a
 * posted dispatch then runs the callback and releases the response. Each queue has its own mutex,
 * and transfers and callbacks run with none of them held. The client's lifetime is a count of
 * holds, one for the owner and one for the worker, and whichever is given up last deletes it.
 * destroyInstance stops the worker with a marker request instead of joining it.
 */
#include "engine/network/http_client.h"

#include "engine/core/scheduler.h"
#include "engine/frame/director.h"

#include <curl/curl.h>

#include <thread>

namespace engine::network {

namespace {

HttpClient* instance = nullptr;

// Serves both body and header data, with target being the response's vector for each. libcurl may
// call it many times per transfer, so it appends, and it must return the full byte count because
// any other value makes libcurl abort the transfer.
std::size_t appendTo(char* bytes, std::size_t size, std::size_t count, void* target) {
    auto* buffer = static_cast<std::vector<char>*>(target);
    buffer->insert(buffer->end(), bytes, bytes + size * count);
    return size * count;
}

// A libcurl easy handle and its header list, freed together.
class CurlHandle {
public:
    CurlHandle() : handle_(curl_easy_init()) {}
    // The handle goes first because it still points to the header list. Freeing a null list is
    // allowed, so requests without headers need no test.
    ~CurlHandle() {
        if (handle_ != nullptr) {
            curl_easy_cleanup(handle_);
        }
        curl_slist_free_all(headers_);
    }
    // A copy would free the same handle and list twice.
    CurlHandle(const CurlHandle&) = delete;
    CurlHandle& operator=(const CurlHandle&) = delete;

    CURL* get() const { return handle_; }

    // Stops at the first refused option that it checks, and the caller then skips the transfer.
    // The handle keeps pointers to the response's two vectors, the error buffer and the header
    // list, so all of them must stay in place until the transfer ends.
    bool init(HttpResponse* response, char* errorBuffer, std::int32_t readTimeout, std::int32_t connectTimeout,
              const TransferSettings& settings) {
        HttpRequest* request = response->request;
        if (handle_ == nullptr ||
            !configureTransfer(errorBuffer, readTimeout, connectTimeout, settings, request->url)) {
            return false;
        }
        for (const std::string& line : request->headers) {
            headers_ = curl_slist_append(headers_, line.c_str());
        }
        // A request without header lines leaves the list null and the option unset, so libcurl
        // sends just its own headers.
        if (headers_ != nullptr && curl_easy_setopt(handle_, CURLOPT_HTTPHEADER, headers_) != CURLE_OK) {
            return false;
        }
        return curl_easy_setopt(handle_, CURLOPT_URL, request->url.c_str()) == CURLE_OK &&
               curl_easy_setopt(handle_, CURLOPT_WRITEFUNCTION, appendTo) == CURLE_OK &&
               curl_easy_setopt(handle_, CURLOPT_WRITEDATA, &response->responseData) == CURLE_OK &&
               curl_easy_setopt(handle_, CURLOPT_HEADERFUNCTION, appendTo) == CURLE_OK &&
               curl_easy_setopt(handle_, CURLOPT_HEADERDATA, &response->responseHeader) == CURLE_OK;
    }

private:
    bool configureTransfer(char* errorBuffer, std::int32_t readTimeout, std::int32_t connectTimeout,
                           const TransferSettings& settings, const std::string& url) {
        if (curl_easy_setopt(handle_, CURLOPT_ERRORBUFFER, errorBuffer) != CURLE_OK ||
            curl_easy_setopt(handle_, CURLOPT_TIMEOUT, static_cast<long>(readTimeout)) != CURLE_OK ||
            curl_easy_setopt(handle_, CURLOPT_CONNECTTIMEOUT, static_cast<long>(connectTimeout)) != CURLE_OK) {
            return false;
        }
        applyPeerVerification(handle_, settings);
        // Keeps libcurl from using signals for timeouts, since signal handlers are process-wide
        // and the transfer runs on a thread beside others.
        curl_easy_setopt(handle_, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(handle_, CURLOPT_ACCEPT_ENCODING, "");
        applyHostPinning(handle_, settings, url);
        return true;
    }

    CURL* handle_;
    curl_slist* headers_ = nullptr;
};

// The method's options after the common set-up; false at the first refused.
bool setMethod(CURL* handle, HttpRequest* request) {
    const std::vector<char>& body = request->requestData;
    // libcurl does not copy the body given as POSTFIELDS; it stays valid because the response
    // holds the request during the transfer. The size is passed explicitly since the bytes may
    // contain zeros and have no terminator, and for an empty body the explicit 0 makes a request
    // with no content.
    const char* bodyBytes = body.empty() ? nullptr : body.data();
    switch (request->type) {
    case HttpRequest::Type::GET:
        return curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK;
    case HttpRequest::Type::POST:
        return curl_easy_setopt(handle, CURLOPT_POST, 1L) == CURLE_OK &&
               curl_easy_setopt(handle, CURLOPT_POSTFIELDS, bodyBytes) == CURLE_OK &&
               curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size())) == CURLE_OK;
    case HttpRequest::Type::PUT:
        // PUT is sent the way a POST with a body is, with only the method word replaced.
        return curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, "PUT") == CURLE_OK &&
               curl_easy_setopt(handle, CURLOPT_POSTFIELDS, bodyBytes) == CURLE_OK &&
               curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size())) == CURLE_OK;
    case HttpRequest::Type::DELETE:
        return curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, "DELETE") == CURLE_OK &&
               curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK;
    case HttpRequest::Type::UNKNOWN:
        break;
    }
    // No sender makes one; performing it as some method would guess.
    return false;
}

} // namespace

// The name on the left is the member, the one in parentheses the parameter. There is no retain, so
// the caller must own a reference to hand over.
HttpResponse::HttpResponse(HttpRequest* request) : request(request) {}

HttpResponse::~HttpResponse() {
    if (request != nullptr) {
        request->release();
    }
}

HttpClient* HttpClient::getInstance() {
    if (instance == nullptr) {
        instance = new HttpClient();
    }
    return instance;
}

void HttpClient::destroyInstance() {
    HttpClient* client = instance;
    if (client == nullptr) {
        return;
    }
    // Cleared first, so a later getInstance builds a new client even while the old one is still
    // finishing its transfer.
    instance = nullptr;
    {
        std::lock_guard<std::mutex> lock(client->schedulerMutex_);
        if (client->scheduler_ != nullptr) {
            client->scheduler_->unscheduleTarget(client);
        }
        // Set under the mutex that the worker holds while posting, so once this block ends the old
        // worker posts nothing more.
        client->scheduler_ = nullptr;
    }
    {
        // Requests not yet started are dropped here, on the main thread that
        // owns their reference counts; the worker ends after its transfer.
        std::lock_guard<std::mutex> lock(client->requestQueueMutex_);
        for (Queued& dropped : client->requestQueue_) {
            dropped.request->release();
        }
        client->requestQueue_.clear();
        // The marker goes in after the queue has been emptied, so it is the next thing the worker
        // takes.
        client->requestQueue_.push_back(Queued{client->endMarker_, {}});
    }
    client->wakeUpWorker();
    client->dropUndispatchedResponses();
    // Must stay last: if no request ever started the worker, this is the only hold and the client
    // is deleted here.
    client->releaseThreadHold();
}

// Dispatches already posted may still run: the closed queue gives them
// nothing, so no completion runs once the client has been destroyed.
void HttpClient::dropUndispatchedResponses() {
    std::vector<HttpResponse*> dropped;
    {
        std::lock_guard<std::mutex> lock(responseQueue_->mutex);
        // Set under the mutex where the worker makes its check, so a finished response is either
        // already in the list and swapped out here, or released by the worker when it sees the
        // flag. None is left behind.
        responseQueue_->closed = true;
        dropped.swap(responseQueue_->responses);
    }
    for (HttpResponse* response : dropped) {
        response->release();
    }
}

// The marker is recognised by its address alone; its fields are never filled in and it is never
// performed.
HttpClient::HttpClient() : scheduler_(Director::getInstance()->getScheduler()), endMarker_(new HttpRequest()) {
    initCurlOnce();
}

HttpClient::~HttpClient() {
    endMarker_->release();
}

void HttpClient::send(HttpRequest* request) {
    // started_ has no lock because only send touches it, and send belongs to the main thread.
    if (!started_) {
        addThreadHold();
        std::thread(&HttpClient::workerThread, this).detach();
        started_ = true;
    }
    if (request == nullptr) {
        return;
    }
    // Taken before the request becomes visible to the worker. This reference travels through the
    // queue into the response, whose destructor gives it up.
    request->retain();
    {
        std::lock_guard<std::mutex> lock(requestQueueMutex_);
        // The settings are copied for each request, so a change in the store affects later sends
        // but not those already queued.
        requestQueue_.push_back(Queued{request, readTransferSettings()});
    }
    wakeUpWorker();
}

std::int32_t HttpClient::getTimeoutForConnect() {
    std::lock_guard<std::mutex> lock(connectTimeoutMutex_);
    return connectTimeout_;
}

std::int32_t HttpClient::getTimeoutForRead() {
    std::lock_guard<std::mutex> lock(readTimeoutMutex_);
    return readTimeout_;
}

void HttpClient::wakeUpWorker() {
    // One notification is enough, since a single worker waits on the condition.
    requestQueueCondition_.notify_one();
}

void HttpClient::addThreadHold() {
    std::lock_guard<std::mutex> lock(threadHoldsMutex_);
    ++threadHolds_;
}

void HttpClient::releaseThreadHold() {
    bool last = false;
    {
        std::lock_guard<std::mutex> lock(threadHoldsMutex_);
        // With a running worker the count is 2: destroyInstance and the worker's exit take it to 1
        // and then 0, in either order. The delete comes after the lock's scope because it destroys
        // the mutex itself.
        last = --threadHolds_ == 0;
    }
    if (last) {
        delete this;
    }
}

void HttpClient::workerThread() {
    // The hold was taken by send, before the thread started, so that a
    // destroyInstance right after the first send cannot delete the client
    // under the starting worker.
    while (true) {
        Queued queued;
        {
            std::unique_lock<std::mutex> lock(requestQueueMutex_);
            // The predicate is tested before waiting and after each wake-up, so a notification
            // sent while the worker was busy is not lost and a spurious one does no harm.
            requestQueueCondition_.wait(lock, [this] { return !requestQueue_.empty(); });
            // Moved out so that the lock is free during the transfer and send does not block the
            // main thread.
            queued = std::move(requestQueue_.front());
            requestQueue_.erase(requestQueue_.begin());
        }
        if (queued.request == endMarker_) {
            break;
        }
        // The response takes over the queue's reference: reference counts
        // are not atomic, so the worker never changes one while the main
        // thread may.
        auto* response = new HttpResponse(queued.request);
        performRequest(response, queued.settings);
        {
            std::lock_guard<std::mutex> lock(responseQueue_->mutex);
            if (responseQueue_->closed) {
                response->release();
                // The end marker was queued before the response queue was closed, so the next pass
                // finds it and leaves the loop.
                continue;
            }
            responseQueue_->responses.push_back(response);
        }
        std::lock_guard<std::mutex> lock(schedulerMutex_);
        if (scheduler_ != nullptr) {
            // Runs with the scheduler mutex held, so destroyInstance cannot slip in between the
            // null check and the post. The lambda captures the queue and not the client, which may
            // be gone when it runs. One dispatch is posted for each response, and each takes one
            // from the front.
            scheduler_->postToMainThread([queue = responseQueue_] { dispatchResponse(queue); });
        }
    }
    // May delete the client, so nothing may touch a member after it.
    releaseThreadHold();
}

void HttpClient::dispatchResponse(const std::shared_ptr<ResponseQueue>& queue) {
    HttpResponse* response = nullptr;
    {
        std::lock_guard<std::mutex> lock(queue->mutex);
        if (queue->closed || queue->responses.empty()) {
            return;
        }
        response = queue->responses.front();
        // Removed before the callback runs and outside its reach: a callback that calls
        // destroyInstance cannot cause this response to be released twice, and with the mutex free
        // it does not deadlock.
        queue->responses.erase(queue->responses.begin());
    }
    HttpRequest* request = response->request;
    if (request->callback) {
        request->callback(instance, response);
    }
    // The response's release gives up the request's queued reference too.
    response->release();
}

void HttpClient::performRequest(HttpResponse* response, const TransferSettings& settings) {
    response->responseCode = -1;
    // The buffer belongs to the client and is reused for each transfer, so text from an earlier
    // failure has to be cleared.
    errorBuffer_[0] = '\0';
    // Checked before a handle exists, so a refused URL causes no network activity and ends with
    // code -1 and its own message.
    if (!urlSchemeAllowed(response->request->url, settings)) {
        response->succeeded = false;
        response->errorText = refusedUrlMessage(response->request->url, settings);
        return;
    }
    CurlHandle handle;
    bool ok = handle.init(response, errorBuffer_, getTimeoutForRead(), getTimeoutForConnect(), settings) &&
              setMethod(handle.get(), response->request);
    long code = -1;
    if (ok) {
        ok = curl_easy_perform(handle.get()) == CURLE_OK;
        // The status is read even after a failed transfer, which is why ok comes last in the
        // condition. If the connection breaks in the body of a 200 reply, responseCode is 200 but
        // succeeded is false.
        ok = curl_easy_getinfo(handle.get(), CURLINFO_RESPONSE_CODE, &code) == CURLE_OK && ok;
    }
    // libcurl reports 0 when no status line arrived.
    response->responseCode = code > 0 ? static_cast<std::int32_t>(code) : -1;
    response->succeeded = ok && code >= 200 && code <= 299;
    if (!response->succeeded) {
        // A 404 is a completed transfer for libcurl, so this text can be empty; responseCode then
        // tells the reason.
        response->errorText = errorBuffer_;
    }
}

} // namespace engine::network
