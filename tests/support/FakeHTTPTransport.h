// FakeHTTPTransport: an HTTPTransport that answers from memory, for protocol tests. It records every request
// it was given and answers each with what its handler returns; a job cancelled before the exchange gets the
// cancellation kind, as from the real transport. An asynchronous handler can take its time in virtual time
// (`after`): an answer that comes late, or a request that hangs until the exchange times out or the job is
// cancelled.
//
// Threading: the test's thread. Owned by the test (shared with the code under test).
#pragma once

#include "SonosKit/HTTPTransport.h"
#include "platform/Sleep.h"

#include <functional>
#include <vector>

namespace tessary::test {

class FakeHTTPTransport final : public HTTPTransport {
public:
    using Handler = std::function<HTTPResult(const HTTPRequest&)>;
    using AsyncHandler = std::function<Task<HTTPResult>(const HTTPRequest&)>;

    explicit FakeHTTPTransport(Handler handler) : handler_(std::move(handler)) {}
    explicit FakeHTTPTransport(AsyncHandler handler) : asyncHandler_(std::move(handler)) {}

    Task<HTTPResult> send(HTTPRequest request) override {
        requests_.push_back(request);
        const bool cancelled = co_await isCancelled();
        if (cancelled) {
            co_return Failure{TransportError{TransportError::Kind::cancelled, QStringLiteral("cancelled")}};
        }
        if (asyncHandler_) {
            auto result = co_await asyncHandler_(request);
            co_return result;
        }
        co_return handler_(request);
    }

    const std::vector<HTTPRequest>& requests() const { return requests_; }

    static HTTPResult reply(int status, QByteArray body = {}) { return HTTPReply{status, std::move(body)}; }
    static HTTPResult failure(TransportError::Kind kind, QString description = QStringLiteral("failed")) {
        return Failure{TransportError{kind, std::move(description)}};
    }
    // For an asynchronous handler: `result` once `delay` has passed on the executor's clock, or the
    // cancellation kind when the job is cancelled first.
    static Task<HTTPResult> after(Duration delay, HTTPResult result) {
        const auto slept = co_await sleepFor(delay);
        if (!slept) {
            co_return failure(TransportError::Kind::cancelled, QStringLiteral("cancelled"));
        }
        co_return result;
    }

private:
    Handler handler_;
    AsyncHandler asyncHandler_;
    std::vector<HTTPRequest> requests_;
};

} // namespace tessary::test
