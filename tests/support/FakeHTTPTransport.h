// FakeHTTPTransport: an HTTPTransport that answers from memory, for protocol tests. It records every request
// it was given and answers each with what its handler returns; a job cancelled before the exchange gets the
// cancellation kind, as from the real transport.
//
// Threading: the test's thread. Owned by the test (shared with the code under test).
#pragma once

#include "SonosKit/HTTPTransport.h"

#include <functional>
#include <vector>

namespace tessary::test {

class FakeHTTPTransport final : public HTTPTransport {
public:
    using Handler = std::function<HTTPResult(const HTTPRequest&)>;

    explicit FakeHTTPTransport(Handler handler) : handler_(std::move(handler)) {}

    Task<HTTPResult> send(HTTPRequest request) override {
        requests_.push_back(request);
        const bool cancelled = co_await isCancelled();
        if (cancelled) {
            co_return Failure{TransportError{TransportError::Kind::cancelled, QStringLiteral("cancelled")}};
        }
        co_return handler_(request);
    }

    const std::vector<HTTPRequest>& requests() const { return requests_; }

    static HTTPResult reply(int status, QByteArray body = {}) { return HTTPReply{status, std::move(body)}; }
    static HTTPResult failure(TransportError::Kind kind, QString description = QStringLiteral("failed")) {
        return Failure{TransportError{kind, std::move(description)}};
    }

private:
    Handler handler_;
    std::vector<HTTPRequest> requests_;
};

} // namespace tessary::test
