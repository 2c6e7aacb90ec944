// FailingTransport: wraps another transport (a FakeHTTPTransport, a HouseholdTransport) and fails from the
// nth request on, in the spirit of Boost.Beast's fail_count: requests before the nth go to the wrapped
// transport, the nth and every later one fail at once with the given error and never reach it. Running a
// flow with n = 1, 2, 3, ... until it no longer fails breaks it at every request it makes, one after another.
// failFrom() starts the count again, so that a flow can be broken after a healthy set-up, and heal() ends
// the failures, so that a test can see whether the code under test recovers.
//
// Threading: the test's thread. Owned by the test, shared with the code under test; it keeps the wrapped
// transport alive.
#pragma once

#include "SonosKit/HTTPTransport.h"

#include <cstddef>
#include <memory>

namespace tessary::test {

class FailingTransport final : public HTTPTransport {
public:
    // `failFrom` counts from 1.
    FailingTransport(std::shared_ptr<HTTPTransport> inner, std::size_t failFrom,
                     TransportError error = {TransportError::Kind::cannotConnect, QStringLiteral("failed")})
        : inner_(std::move(inner)), failFrom_(failFrom), error_(std::move(error)) {}

    Task<HTTPResult> send(HTTPRequest request) override {
        ++count_;
        if (!healed_ && count_ >= failFrom_) {
            reached_ = true;
            co_return Failure{error_};
        }
        auto result = co_await inner_->send(std::move(request));
        co_return result;
    }

    // Counts from zero again and fails from the nth request after this call on; `n` counts from 1.
    void failFrom(std::size_t n) {
        count_ = 0;
        failFrom_ = n;
        healed_ = false;
        reached_ = false;
    }
    // Every later request goes through, as when the network comes back.
    void heal() { healed_ = true; }

    // How many requests it was given since the count started, failed ones included.
    std::size_t requestCount() const { return count_; }
    // Whether the failure was reached: once a run ends without it, every request of the run was broken once.
    bool failed() const { return reached_; }

private:
    std::shared_ptr<HTTPTransport> inner_;
    std::size_t failFrom_;
    TransportError error_;
    std::size_t count_ = 0;
    bool healed_ = false;
    bool reached_ = false;
};

} // namespace tessary::test
