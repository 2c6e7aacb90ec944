// URLSessionTransport: the HTTPTransport of the running program. It is configured to keep nothing between
// exchanges (no cookie store, no cache, no proxy, no credentials, no connection, TLS session or name kept
// for later) and to give up after a fixed time: the transport's timeout bounds both the wait for further
// data and the whole exchange.
//
// Each exchange reaches the peer at most once. A speaker command must never be repeated behind its caller's
// back (a second Next skips two tracks), yet Qt's HTTP layer sends a request again when the connection
// closes before any byte of the answer, and offers no setting to stop it. So the exchanges run on libcurl's
// multi interface, driven by the Qt event loop: libcurl resends only on a connection it reused, and here
// every exchange opens a fresh connection that is never reused. A well-kept, continuously fuzzed HTTP client
// beats a parser of our own for chunked, read-to-close and TLS answers from whatever device answers.
//
// What it sends and refuses:
//   - only http and https URLs; any other scheme fails at once as `notHTTP`, before anything is sent;
//   - HTTP/1.1 only; a body always goes with Content-Length, never chunked, and without waiting for
//     "100 Continue";
//   - bodies of at most 8 MiB, or the request's own smaller limit; a longer one fails as `tooLarge` as soon
//     as its announced length or the bytes received pass the limit, without buffering the rest;
//   - redirects are never followed: speakers do not redirect, and following one would send a command again
//     (a 307 to the same URL) or to another host with its SOAPAction. A 3xx comes back as it is, like any
//     other status;
//   - a host name is resolved on libcurl's resolver thread, and an exchange that ends before the name does is
//     let go without waiting for that thread (a name that never resolves must not hold up the main thread).
// The body comes back whatever the status; judging the status is the caller's business.
//
// Timers: one per exchange, armed for the nearer of its two expiries. Data arriving only notes the time;
// when the timer fires early for that reason it is armed again for the new expiry, so a busy exchange costs
// no timer restarts per read.
//
// Threading: created, used and destroyed on the main thread (its sockets are watched by that thread's event
// loop); exchanges are awaited from jobs on that thread's QtExecutor. Lifetime: shared by its users;
// destroying it ends exchanges still in flight with kind `other`.
#pragma once

#include "SonosKit/HTTPTransport.h"

#include <memory>

namespace tessary {

class URLSessionTransport final : public HTTPTransport {
public:
    static constexpr qint64 maximumBodySize = 8 * 1024 * 1024;

    // `timeout`: the longest wait for further data and the longest whole exchange; a request may ask for
    // less of either.
    explicit URLSessionTransport(Duration timeout);
    ~URLSessionTransport() override;

    Task<HTTPResult> send(HTTPRequest request) override;

    Duration timeout() const { return timeout_; }

private:
    class Session; // the libcurl multi handle and the exchanges in flight on it

    Duration timeout_;
    std::unique_ptr<Session> session_;
};

} // namespace tessary
