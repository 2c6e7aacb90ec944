#include "SonosKit/URLSessionTransport.h"

#include "platform/Completion.h"

#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <climits>

namespace tessary {

namespace {

using Kind = TransportError::Kind;

// A cookie store that keeps nothing, so that no exchange sees what an earlier one was sent.
class NoCookies final : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

bool isHTTPScheme(const QUrl& url) {
    const QString scheme = url.scheme();
    return scheme.compare(u"http", Qt::CaseInsensitive) == 0 ||
           scheme.compare(u"https", Qt::CaseInsensitive) == 0;
}

QString secondsText(Duration duration) {
    return QString::number(std::chrono::duration<double>(duration).count());
}

// Qt timers take whole milliseconds, and 0 would switch the transfer timeout off: round up, at least 1.
int timerMilliseconds(Duration duration) {
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(duration).count();
    return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(ms, 1, INT_MAX));
}

Kind kindOf(QNetworkReply::NetworkError error) {
    switch (error) {
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::TimeoutError:
        // Every abort of our own records its reason first; an abort without one is Qt's transfer timeout.
        return Kind::timedOut;
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::UnknownProxyError:
        return Kind::cannotConnect;
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::ProtocolFailure:
        return Kind::notHTTP;
    default:
        return Kind::other;
    }
}

// Errors Qt derives from the HTTP status alone: the exchange itself succeeded.
bool isStatusError(QNetworkReply::NetworkError error) {
    return (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError) ||
           (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError);
}

// One exchange in flight, shared by the reply's signal handlers and the job's cancellation reaction.
struct Exchange {
    QPointer<QNetworkReply> reply;
    QByteArray body;
    std::optional<TransportError> abortedBecause;

    void abort(TransportError reason) {
        if (reply.isNull() || reply->isFinished()) {
            return;
        }
        if (!abortedBecause) {
            abortedBecause = std::move(reason);
        }
        reply->abort();
    }

    void abortIfTooLarge(qint64 size) {
        if (size > URLSessionTransport::maximumBodySize) {
            abort({Kind::tooLarge, QStringLiteral("the answer is larger than 8 MiB")});
        }
    }

    void drain() {
        // After an abort the reply is closed and has nothing left to read.
        if (reply.isNull() || !reply->isOpen()) {
            return;
        }
        body += reply->readAll();
        abortIfTooLarge(body.size());
    }

    HTTPResult finish(Duration idleTimeout) {
        drain();
        if (abortedBecause) {
            return Failure{*abortedBecause};
        }
        const auto error = reply->error();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (error != QNetworkReply::NoError && !(isStatusError(error) && status.isValid())) {
            const Kind kind = kindOf(error);
            return Failure{
                TransportError{kind, kind == Kind::timedOut
                                         ? QStringLiteral("no data for %1 s").arg(secondsText(idleTimeout))
                                         : reply->errorString()}};
        }
        if (!status.isValid()) {
            return Failure{
                TransportError{Kind::notHTTP, QStringLiteral("the answer is not an HTTP response")}};
        }
        return HTTPReply{status.toInt(), std::move(body)};
    }
};

} // namespace

URLSessionTransport::URLSessionTransport(Duration timeout)
    : timeout_(timeout), manager_(std::make_unique<QNetworkAccessManager>()) {
    manager_->setCookieJar(new NoCookies(manager_.get()));
    manager_->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    manager_->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

URLSessionTransport::~URLSessionTransport() = default;

Task<HTTPResult> URLSessionTransport::send(HTTPRequest request) {
    auto scope = co_await currentScope();
    if (scope->isCancelled()) {
        co_return Failure{TransportError{Kind::cancelled, QStringLiteral("cancelled")}};
    }
    if (!isHTTPScheme(request.url)) {
        co_return Failure{TransportError{
            Kind::notHTTP, QStringLiteral("not an HTTP URL (scheme \"%1\")").arg(request.url.scheme())}};
    }

    auto exchange = std::make_shared<Exchange>();
    const auto registration = scope->onCancel([exchange] {
        exchange->abort({Kind::cancelled, QStringLiteral("cancelled")});
    });
    const Duration idleTimeout = std::min(timeout_, request.timeout);

    co_return co_await awaitCompletion<HTTPResult>([&](Resolver<HTTPResult> resolve) {
        QNetworkRequest outgoing(request.url);
        for (const auto& field : request.headerFields) {
            outgoing.setRawHeader(field.name, field.value);
        }
        outgoing.setTransferTimeout(timerMilliseconds(idleTimeout));
        QNetworkReply* reply = nullptr;
        if (request.body) {
            // Speakers do not accept chunked bodies; Qt would send the length of a byte array anyway, but
            // the request says so itself rather than rely on that.
            outgoing.setHeader(QNetworkRequest::ContentLengthHeader, request.body->size());
            reply = manager_->sendCustomRequest(outgoing, request.method, *request.body);
        } else {
            reply = manager_->sendCustomRequest(outgoing, request.method);
        }
        exchange->reply = reply;

        auto* deadline = new QTimer(reply);
        deadline->setSingleShot(true);
        deadline->setTimerType(Qt::PreciseTimer);
        QObject::connect(deadline, &QTimer::timeout, reply, [exchange, timeout = timeout_] {
            exchange->abort(
                {Kind::timedOut, QStringLiteral("no complete answer within %1 s").arg(secondsText(timeout))});
        });
        deadline->start(timerMilliseconds(timeout_));

        QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [exchange] {
            bool known = false;
            const qint64 announced =
                exchange->reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
            if (known) {
                exchange->abortIfTooLarge(announced);
            }
        });
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [exchange] { exchange->drain(); });
        QObject::connect(reply, &QNetworkReply::finished, reply, [exchange, resolve, idleTimeout] {
            resolve(exchange->finish(idleTimeout));
            exchange->reply->deleteLater();
        });
        // A reply deleted before it finished (its manager went away with this transport) still ends the
        // exchange; after a normal finish the resolver ignores this.
        QObject::connect(reply, &QObject::destroyed, [resolve] {
            resolve(Failure{TransportError{Kind::other, QStringLiteral("the transport was closed")}});
        });
    });
}

} // namespace tessary
