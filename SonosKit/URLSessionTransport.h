// URLSessionTransport: the HTTPTransport of the running program, over QNetworkAccessManager. It is configured
// to keep nothing between exchanges (no cookie store, no cache, no proxy, no credentials) and to give up
// after a fixed time: the transport's timeout bounds both the wait for further data and the whole exchange.
//
// What it sends and refuses:
//   - only http and https URLs; any other scheme fails at once as `notHTTP`, before anything is sent;
//   - bodies of at most 8 MiB; a longer one fails as `tooLarge` as soon as its announced length or the bytes
//     received pass the limit, without buffering the rest;
//   - redirects follow Qt's default for such a client (NoLessSafeRedirectPolicy: http and https redirects,
//     never from https down to http), like the platform default the design names.
// The body comes back whatever the status; judging the status is the caller's business.
//
// Threading: created, used and destroyed on the main thread (the thread of its QNetworkAccessManager);
// exchanges are awaited from jobs on that thread's QtExecutor. Lifetime: shared by its users; destroying it
// ends exchanges still in flight with kind `other`.
#pragma once

#include "SonosKit/HTTPTransport.h"

#include <memory>

class QNetworkAccessManager;

namespace tessary {

class URLSessionTransport final : public HTTPTransport {
public:
    static constexpr qint64 maximumBodySize = 8 * 1024 * 1024;

    // `timeout`: the longest wait for further data and the longest whole exchange.
    explicit URLSessionTransport(Duration timeout);
    ~URLSessionTransport() override;

    Task<HTTPResult> send(HTTPRequest request) override;

    Duration timeout() const { return timeout_; }

private:
    Duration timeout_;
    std::unique_ptr<QNetworkAccessManager> manager_;
};

} // namespace tessary
