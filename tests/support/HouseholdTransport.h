// HouseholdTransport: an HTTPTransport that answers from a simulated household without sockets, so that a
// household with state and every fault the simulator knows can be run in virtual time. Each request goes
// through the simulator's own exchange (routing, faults, actions, the request log) at the instant it is sent;
// what the simulator would then do on the connection becomes what a real transport would report:
//   - an answer delayed by a fault arrives after that long on the executor's clock; a hang never arrives;
//     either ends as `timedOut` once the timeout (the shorter of the transport's and the request's) passes;
//   - nothing listening (no speaker at the address or port, or "refuse every request") and a connection
//     closed without an answer or halfway through the body are `cannotConnect`;
//   - a body over the size limit is `tooLarge`; a URL that is not http is `notHTTP`, at once;
//   - a job cancelled before or during the exchange gets `cancelled`.
// The simulator decides when the request arrives, so an action that a fault lets happen (a slow answer, a
// spoilt body) has taken effect even when its answer then comes too late.
//
// Threading: the test's thread, with a ManualExecutor (or any executor) whose clock is the household's. Owned
// by the test, shared with the code under test; it must outlive every exchange.
#pragma once

#include "SonosKit/HTTPTransport.h"
#include "platform/Sleep.h"
#include "tools/sim/Exchange.h"

#include <QUrl>

#include <algorithm>
#include <chrono>
#include <vector>

namespace tessary::test {

class HouseholdTransport final : public HTTPTransport {
public:
    // The household's clock starts now on `clock`, as the simulator's starts when it starts.
    HouseholdTransport(const Executor& clock, sim::Household household, Duration timeout)
        : clock_(clock), start_(clock.now()), timeout_(timeout), household_(std::move(household)) {}

    Task<HTTPResult> send(HTTPRequest request) override {
        const bool cancelled = co_await isCancelled();
        if (cancelled) {
            co_return failure(TransportError::Kind::cancelled, QStringLiteral("cancelled"));
        }
        const QString scheme = request.url.scheme();
        if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
            co_return failure(TransportError::Kind::notHTTP, QStringLiteral("not an HTTP URL"));
        }
        const QString address = request.url.host();
        const auto speaker = household_.speakerAt(address);
        if (!speaker || request.url.port(80) != household_.httpPort ||
            household_.speakers[*speaker].refusesEveryRequest()) {
            co_return failure(TransportError::Kind::cannotConnect, QStringLiteral("connection refused"));
        }
        auto exchanged = sim::exchange(household_, *speaker, address, wireRequest(request), elapsedMs());
        requests_.push_back(std::move(exchanged.logged));
        auto result = co_await deliver(std::move(exchanged.reply), std::min(timeout_, request.timeout));
        co_return result;
    }

    // The live household: read it, or change it between requests as the world would.
    sim::Household& household() { return household_; }
    const std::vector<sim::LoggedRequest>& requests() const { return requests_; }
    // Milliseconds since the household's clock started, on the clock of `requests()`.
    qint64 elapsedMs() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(clock_.now() - start_).count();
    }

private:
    static HTTPResult failure(TransportError::Kind kind, QString description) {
        return Failure{TransportError{kind, std::move(description)}};
    }

    // The request as the speaker's HTTP reader would have read it off the connection.
    static sim::HttpRequest wireRequest(const HTTPRequest& request) {
        sim::HttpRequest wire;
        wire.method = request.method;
        wire.target = request.url.path(QUrl::FullyEncoded).toUtf8();
        if (request.url.hasQuery()) {
            wire.target += '?' + request.url.query(QUrl::FullyEncoded).toUtf8();
        }
        wire.version = "HTTP/1.1";
        wire.headers.emplace_back("Host", request.url.authority(QUrl::FullyEncoded).toUtf8());
        for (const auto& field : request.headerFields) {
            wire.headers.emplace_back(field.name, field.value);
        }
        wire.body = request.body.value_or(QByteArray());
        return wire;
    }

    static Task<HTTPResult> deliver(sim::Reply reply, Duration timeout) {
        using Delivery = sim::Reply::Delivery;
        const Duration delay = std::chrono::milliseconds(reply.delayMs);
        const bool arrives = reply.delivery != Delivery::never && delay < timeout;
        if (delay > Duration::zero() || !arrives) {
            const auto slept = co_await sleepFor(arrives ? delay : timeout);
            if (!slept) {
                co_return failure(TransportError::Kind::cancelled, QStringLiteral("cancelled"));
            }
        }
        if (!arrives) {
            co_return failure(TransportError::Kind::timedOut, QStringLiteral("no answer in time"));
        }
        switch (reply.delivery) {
        case Delivery::whole:
            co_return HTTPReply{reply.status, std::move(reply.body)};
        case Delivery::truncated:
            co_return failure(TransportError::Kind::cannotConnect,
                              QStringLiteral("the connection closed halfway through the body"));
        case Delivery::oversized:
            co_return failure(TransportError::Kind::tooLarge,
                              QStringLiteral("the answer is larger than 8 MiB"));
        case Delivery::closeAtOnce:
        case Delivery::never:
            break;
        }
        co_return failure(TransportError::Kind::cannotConnect,
                          QStringLiteral("the connection closed without an answer"));
    }

    const Executor& clock_;
    Instant start_;
    Duration timeout_;
    sim::Household household_;
    std::vector<sim::LoggedRequest> requests_;
};

} // namespace tessary::test
