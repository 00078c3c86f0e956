#pragma once

#include "engine/core/ref.h"
#include "engine/network/host_pinning.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace engine {
class Scheduler;
}

namespace engine::network {

class HttpClient;
class HttpResponse;

// One request to the HTTP client; built on the main thread.
class HttpRequest : public Ref {
public:
    enum class Type { GET = 0, POST = 1, PUT = 2, DELETE = 3, UNKNOWN = 4 };
    using Callback = std::function<void(HttpClient* client, HttpResponse* response)>;

    ~HttpRequest() override = default;

    Type type = Type::UNKNOWN;
    std::string url;
    std::vector<char> requestData;    // body of POST and PUT
    std::string tag;                  // the caller's; the client never reads it
    Callback callback;                // on the main thread once the response is ready
    void* userData = nullptr;         // the caller's; the client never reads it
    std::vector<std::string> headers; // whole lines: name, colon, value
};

// The outcome of one request, made by the worker.
class HttpResponse : public Ref {
public:
    // Takes over one reference to the request, given up by the destructor.
    explicit HttpResponse(HttpRequest* request);
    ~HttpResponse() override;

    HttpRequest* request = nullptr;
    bool succeeded = false;           // the transfer ended with a status 200-299
    std::vector<char> responseData;   // the body, content encoding decoded
    std::vector<char> responseHeader; // every header line as received
    std::int32_t responseCode = -1;   // -1 when no status was obtained
    std::string errorText;            // libcurl's message on failure
};

// The process-wide asynchronous HTTP client: one worker performs the requests
// strictly one after another in the order sent; completions run on the main
// thread through the scheduler.
class HttpClient {
public:
    static constexpr std::int32_t kConnectTimeoutSeconds = 30;
    static constexpr std::int32_t kReadTimeoutSeconds = 60; // a whole transfer
    static constexpr std::size_t kErrorBufferBytes = 256;

    // Main thread.
    static HttpClient* getInstance();
    // Main thread: ends the worker after its current transfer; requests not
    // yet started and responses not yet dispatched are dropped without their
    // completions.
    static void destroyInstance();

    // Main thread: queues the request (retained until its completion has
    // run). A null request only starts the worker.
    void send(HttpRequest* request);

    std::int32_t getTimeoutForConnect();
    std::int32_t getTimeoutForRead();

private:
    struct Queued {
        HttpRequest* request = nullptr;
        TransferSettings settings;
    };
    // Responses waiting for the main thread; shared with the posted dispatch
    // so that a dispatch that runs after the client has gone finds it alive,
    // and closed by destroyInstance so that it finds nothing to run.
    struct ResponseQueue {
        std::mutex mutex;
        std::vector<HttpResponse*> responses;
        bool closed = false;
    };

    HttpClient();
    virtual ~HttpClient();

    void workerThread();
    void wakeUpWorker();
    void addThreadHold();
    void releaseThreadHold();
    void dropUndispatchedResponses();
    void performRequest(HttpResponse* response, const TransferSettings& settings);
    static void dispatchResponse(const std::shared_ptr<ResponseQueue>& queue);

    bool started_ = false;
    std::int32_t connectTimeout_ = kConnectTimeoutSeconds;
    std::mutex connectTimeoutMutex_;
    std::int32_t readTimeout_ = kReadTimeoutSeconds;
    std::mutex readTimeoutMutex_;
    std::int32_t threadHolds_ = 1;
    std::mutex threadHoldsMutex_;
    Scheduler* scheduler_ = nullptr;
    std::mutex schedulerMutex_;
    std::vector<Queued> requestQueue_;
    std::mutex requestQueueMutex_;
    std::condition_variable requestQueueCondition_;
    std::shared_ptr<ResponseQueue> responseQueue_ = std::make_shared<ResponseQueue>();
    char errorBuffer_[kErrorBufferBytes] = {};
    HttpRequest* endMarker_ = nullptr;
};

} // namespace engine::network
