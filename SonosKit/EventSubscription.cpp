/*
 * Reads event paths from a speaker's device description, builds event URLs on the speaker's port,
 * and runs the three GENA exchanges through a shared HTTPTransport. Each exchange builds its
 * request with request(), which fixes the timeouts and body limit, then awaits one send().
 * subscription() judges subscribe and renew answers: a 2xx with a SID and a readable TIMEOUT
 * becomes an EventSubscription. failureOf() maps the other outcomes: cancellation to Cancelled,
 * any other transport error to unreachable, and a non-2xx status to http(status).
 */
#include "SonosKit/EventSubscription.h"

#include "SonosKit/Discovery.h"
#include "SonosKit/IPAddress.h"
#include "platform/XMLParser.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace tessary::GENA {

namespace {

constexpr int kSpeakerPort = 1400;

// Collects serviceType and eventSubURL of each <service>, wherever it sits.
class EventPathReader final : public XMLHandler {
public:
    // A <service> start clears type_ and path_, so a service lacking one cannot inherit the
    // previous service's value. Any element start that is not serviceType or eventSubURL inside a
    // service clears field_, so a field that holds nested markup is never taken.
    void startElement(QStringView name, const XMLAttributes&) override {
        const auto local = localName(name);
        if (local == u"service") {
            type_.clear();
            path_.clear();
            inService_ = true;
        }
        field_ =
            inService_ && (local == u"serviceType" || local == u"eventSubURL") ? local.toString() : QString();
        text_.clear();
    }
    void characters(QStringView text) override {
        if (!field_.isEmpty()) {
            text_ += text;
        }
    }
    void endElement(QStringView name) override {
        const auto local = localName(name);
        // Only the matching closing tag stores the text, trimmed; for example "  /x/Event\n"
        // becomes "/x/Event".
        if (!field_.isEmpty() && local == field_) {
            (field_ == u"serviceType" ? type_ : path_) = text_.trimmed();
            field_.clear();
        } else if (local == u"service" && inService_) {
            // Only a path starting with '/' is kept, so an absolute URL on another host is
            // dropped; emplace keeps the first entry when a service type appears twice.
            if (!type_.isEmpty() && path_.startsWith(u'/')) {
                paths.emplace(type_, path_);
            }
            inService_ = false;
        }
    }

    EventPaths paths;

private:
    bool inService_ = false;
    QString field_;
    QString text_;
    QString type_;
    QString path_;
};

HTTPRequest request(QUrl url, QByteArray method, std::vector<HTTPHeaderField> fields) {
    HTTPRequest request;
    request.url = std::move(url);
    request.method = std::move(method);
    request.headerFields = std::move(fields);
    // Both limits are the same 3 seconds, so neither a stalled answer nor one trickling in slowly
    // outlasts it.
    request.timeout = kExchangeTimeout;
    request.wholeTimeout = kExchangeTimeout;
    // An answer to SUBSCRIBE has no body worth reading.
    request.maximumBodySize = 64 * 1024;
    return request;
}

// Truncates to whole seconds; for example 1800 s gives "Second-1800".
QByteArray timeoutValue(Duration timeout) {
    return "Second-" + QByteArray::number(std::chrono::duration_cast<std::chrono::seconds>(timeout).count());
}

// Needs both a completed exchange and a 2xx status; a 412 for a lost SID therefore fails here.
bool succeeded(const HTTPResult& result) {
    return result && result.value().statusCode >= 200 && result.value().statusCode <= 299;
}

// Why an exchange that did not succeed failed.
SonosFailure failureOf(const HTTPResult& result) {
    if (!result) {
        if (result.error().kind == TransportError::Kind::cancelled) {
            return SonosFailure(Cancelled{});
        }
        return SonosFailure(SonosError::unreachable());
    }
    return SonosFailure(SonosError::http(result.value().statusCode));
}

SonosResult<EventSubscription> subscription(const HTTPResult& result, const QString& knownSID = {}) {
    if (!succeeded(result)) {
        return Failure{failureOf(result)};
    }
    const auto sid = headerValue(result.value(), "SID");
    // A missing TIMEOUT header is parsed as an empty value, which parseTimeout rejects, so it ends
    // as malformed.
    const auto timeout = parseTimeout(headerValue(result.value(), "TIMEOUT").value_or(QByteArray()));
    // A renewal's answer names the SID again; one that names another is not ours.
    const QString named = sid ? QString::fromUtf8(*sid) : QString();
    // knownSID is empty for a first subscribe, so any non-empty SID is accepted there; the SID is
    // checked before TIMEOUT.
    if (named.isEmpty() || (!knownSID.isEmpty() && named != knownSID)) {
        return Failure{SonosFailure(SonosError::malformed(u"missing or foreign SID"_s))};
    }
    if (!timeout) {
        return Failure{SonosFailure(SonosError::malformed(u"missing or invalid TIMEOUT"_s))};
    }
    return EventSubscription{named, *timeout};
}

} // namespace

EventPaths eventPathsFromDescription(const QByteArray& description) {
    // An oversized description yields no paths at all, so every service falls back to its standard
    // path.
    if (description.size() > Discovery::kMaxDescriptionSize) {
        return {};
    }
    EventPathReader reader;
    // The parser's result is not checked: paths read before a parse error are kept.
    parseXML(description, reader);
    return std::move(reader.paths);
}

std::optional<QUrl> eventURL(QStringView ip, SonosService service, const EventPaths& paths) {
    if (!isIPv4Address(ip)) {
        return std::nullopt;
    }
    const auto named = paths.find(serviceType(service));
    QUrl url(u"http://%1:%2"_s.arg(ip).arg(kSpeakerPort));
    // When strict mode rejects the named path, the URL becomes invalid, and the standard path
    // replaces it.
    url.setPath(named != paths.end() ? named->second : eventPath(service), QUrl::StrictMode);
    if (!url.isValid()) {
        url.setPath(eventPath(service));
    }
    return url;
}

Task<EventPaths> fetchEventPaths(std::shared_ptr<HTTPTransport> transport, QString ip) {
    if (!isIPv4Address(ip)) {
        co_return EventPaths{};
    }
    HTTPRequest get;
    get.url = QUrl(u"http://%1:%2/xml/device_description.xml"_s.arg(ip).arg(kSpeakerPort));
    get.timeout = Discovery::kDescriptionTimeout;
    get.wholeTimeout = Discovery::kDescriptionTimeout;
    get.maximumBodySize = Discovery::kMaxDescriptionSize;
    const auto result = co_await transport->send(std::move(get));
    // Any transport failure, and any status but 200, gives empty paths, which means standard paths
    // for every service.
    if (!result || result.value().statusCode != 200) {
        co_return EventPaths{};
    }
    co_return eventPathsFromDescription(result.value().body);
}

std::optional<Duration> parseTimeout(QByteArrayView value) {
    const auto trimmed = value.trimmed();
    if (trimmed.compare("infinite", Qt::CaseInsensitive) == 0) {
        return kRequestedTimeout;
    }
    constexpr QByteArrayView prefix = "Second-";
    if (trimmed.size() < prefix.size() ||
        trimmed.first(prefix.size()).compare(prefix, Qt::CaseInsensitive) != 0) {
        return std::nullopt;
    }
    const auto digits = trimmed.sliced(prefix.size());
    // At most nine digits keeps toLongLong far from overflow; "Second-+5" fails the digit check,
    // "Second-0" passes it but is refused below.
    if (digits.isEmpty() || digits.size() > 9 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    const auto seconds = digits.toLongLong();
    if (seconds <= 0) {
        return std::nullopt;
    }
    return std::chrono::seconds(seconds);
}

Duration renewalDelay(Duration timeout) {
    // For example, 1800 s renews after 900 s; 20 s gives 10 s, raised to 15 s.
    return std::max<Duration>(timeout / 2, kShortestRenewal);
}

namespace {

// The requests are built outside the coroutines: GCC 12 cannot take arrays into a coroutine's initialiser
// lists.
HTTPRequest subscribeRequest(QUrl eventURL, const QUrl& callback, Duration timeout) {
    return request(std::move(eventURL), QByteArrayLiteral("SUBSCRIBE"),
                   {{QByteArrayLiteral("CALLBACK"), '<' + callback.toEncoded() + '>'},
                    {QByteArrayLiteral("NT"), QByteArrayLiteral("upnp:event")},
                    {QByteArrayLiteral("TIMEOUT"), timeoutValue(timeout)}});
}

HTTPRequest renewRequest(QUrl eventURL, const QString& sid, Duration timeout) {
    // A renewal carries only SID and TIMEOUT, with no CALLBACK or NT.
    return request(
        std::move(eventURL), QByteArrayLiteral("SUBSCRIBE"),
        {{QByteArrayLiteral("SID"), sid.toUtf8()}, {QByteArrayLiteral("TIMEOUT"), timeoutValue(timeout)}});
}

HTTPRequest unsubscribeRequest(QUrl eventURL, const QString& sid) {
    return request(std::move(eventURL), QByteArrayLiteral("UNSUBSCRIBE"),
                   {{QByteArrayLiteral("SID"), sid.toUtf8()}});
}

} // namespace

Task<SonosResult<EventSubscription>> subscribe(std::shared_ptr<HTTPTransport> transport, QUrl eventURL,
                                               QUrl callback, Duration timeout) {
    const auto result = co_await transport->send(subscribeRequest(std::move(eventURL), callback, timeout));
    co_return subscription(result);
}

Task<SonosResult<EventSubscription>> renew(std::shared_ptr<HTTPTransport> transport, QUrl eventURL,
                                           QString sid, Duration timeout) {
    const auto result = co_await transport->send(renewRequest(std::move(eventURL), sid, timeout));
    // Passing sid makes an answer that names another SID a malformed failure.
    co_return subscription(result, sid);
}

Task<SonosResult<void>> unsubscribe(std::shared_ptr<HTTPTransport> transport, QUrl eventURL, QString sid) {
    const auto result = co_await transport->send(unsubscribeRequest(std::move(eventURL), sid));
    // Only the exchange and its status are judged; the answer's headers are ignored.
    if (!succeeded(result)) {
        co_return Failure{failureOf(result)};
    }
    co_return SonosResult<void>{};
}

} // namespace tessary::GENA
