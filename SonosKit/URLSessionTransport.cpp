#include "SonosKit/URLSessionTransport.h"

#include "platform/Completion.h"

#include <QSocketNotifier>
#include <QTimer>

#include <curl/curl.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <unordered_map>

using namespace Qt::Literals::StringLiterals;

namespace tessary {

namespace {

using Kind = TransportError::Kind;

bool isScheme(const QUrl& url, QStringView scheme) {
    return url.scheme().compare(scheme, Qt::CaseInsensitive) == 0;
}

bool isHTTPScheme(const QUrl& url) {
    return isScheme(url, u"http") || isScheme(url, u"https");
}

QString secondsText(Duration duration) {
    return QString::number(std::chrono::duration<double>(duration).count());
}

// Qt timers take whole milliseconds, and 0 would fire at once: round up, at least 1.
int timerMilliseconds(Duration duration) {
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(duration).count();
    return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(ms, 1, INT_MAX));
}

Kind kindOf(CURLcode code) {
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_GOT_NOTHING:  // closed without a byte of the answer
    case CURLE_PARTIAL_FILE: // closed before the announced end of the body
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR: // reset
        return Kind::cannotConnect;
    case CURLE_UNSUPPORTED_PROTOCOL: // an answer without an HTTP status line, or a redirect to another scheme
    case CURLE_WEIRD_SERVER_REPLY:
        return Kind::notHTTP;
    case CURLE_OPERATION_TIMEDOUT:
        return Kind::timedOut;
    case CURLE_FILESIZE_EXCEEDED: // the announced length alone passes the limit
        return Kind::tooLarge;
    default:
        return Kind::other;
    }
}

TransportError tooLargeError(qint64 limit) {
    constexpr qint64 mebibyte = 1024 * 1024;
    return {Kind::tooLarge, limit % mebibyte == 0
                                ? u"the answer is larger than %1 MiB"_s.arg(limit / mebibyte)
                                : u"the answer is larger than %1 bytes"_s.arg(limit)};
}

// Timers and socket notifiers are dropped from inside their own signals; deleteLater lets the emission end
// first, and cutting the connections first means nothing of ours runs after the drop.
struct DeleteLater {
    void operator()(QObject* object) const {
        QObject::disconnect(object, nullptr, nullptr, nullptr);
        object->deleteLater();
    }
};
template <typename T>
using LaterPtr = std::unique_ptr<T, DeleteLater>;

// One exchange, from start to its one resolution. libcurl's callbacks see it through their user pointer.
struct Exchange {
    std::optional<Resolver<HTTPResult>> resolve;
    CURL* easy = nullptr; // null once it has ended
    curl_slist* headerList = nullptr;
    QByteArray body;
    std::vector<HTTPHeaderField> headerFields;
    qint64 bodyLimit = URLSessionTransport::maximumBodySize;
    curl_off_t uploaded = 0;
    // Why a callback of ours made libcurl stop, when one did.
    std::optional<TransportError> abortedBecause;
    Duration idleTimeout{};
    Duration wholeTimeout{};
    MonotonicClock::time_point started;
    MonotonicClock::time_point lastData; // when a byte last moved either way
    LaterPtr<QTimer> expiry;
    char errorText[CURL_ERROR_SIZE] = {};

    bool isRunning() const { return easy != nullptr; }
    // Every byte that moves, in either direction, postpones the wait for data; the timer is left as it is.
    void noteData() { lastData = MonotonicClock::now(); }
};

// libcurl hands over each header line whole (it bounds their size itself), including the status lines of
// interim answers: a status line starts the list again, so only the final answer's fields are kept.
size_t onHeader(char* data, size_t size, size_t count, void* opaque) {
    auto& exchange = *static_cast<Exchange*>(opaque);
    const size_t length = size * count;
    exchange.noteData();
    const QByteArrayView line(data, static_cast<qsizetype>(length));
    if (line.startsWith("HTTP/")) {
        exchange.headerFields.clear();
        return length;
    }
    const auto colon = line.indexOf(':');
    if (colon > 0 && exchange.headerFields.size() < kMaxReplyHeaderFields) {
        exchange.headerFields.push_back(
            {line.first(colon).trimmed().toByteArray(), line.sliced(colon + 1).trimmed().toByteArray()});
    }
    return length;
}

size_t onBody(char* data, size_t size, size_t count, void* opaque) {
    auto& exchange = *static_cast<Exchange*>(opaque);
    const size_t length = size * count;
    exchange.noteData();
    if (exchange.body.size() + static_cast<qint64>(length) > exchange.bodyLimit) {
        exchange.abortedBecause = tooLargeError(exchange.bodyLimit);
        return CURL_WRITEFUNC_ERROR;
    }
    exchange.body.append(data, static_cast<qsizetype>(length));
    return length;
}

int onProgress(void* opaque, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded) {
    auto& exchange = *static_cast<Exchange*>(opaque);
    if (uploaded > exchange.uploaded) {
        exchange.uploaded = uploaded;
        exchange.noteData();
    }
    return 0;
}

HTTPResult outcome(Exchange& exchange, CURLcode code) {
    if (exchange.abortedBecause) {
        return Failure{*exchange.abortedBecause};
    }
    if (code == CURLE_FILESIZE_EXCEEDED) {
        return Failure{tooLargeError(exchange.bodyLimit)};
    }
    if (code != CURLE_OK) {
        const char* text = exchange.errorText[0] != '\0' ? exchange.errorText : curl_easy_strerror(code);
        return Failure{TransportError{kindOf(code), QString::fromUtf8(text)}};
    }
    long status = 0;
    curl_easy_getinfo(exchange.easy, CURLINFO_RESPONSE_CODE, &status);
    if (status <= 0) {
        return Failure{TransportError{Kind::notHTTP, u"the answer is not an HTTP response"_s}};
    }
    return HTTPReply{static_cast<int>(status), std::move(exchange.body), std::move(exchange.headerFields)};
}

// A header without a value is written "Name;": "Name:" would tell libcurl to leave the header out.
QByteArray headerLine(const HTTPHeaderField& field) {
    return field.value.isEmpty() ? field.name + ';' : field.name + ": " + field.value;
}

} // namespace

// The multi handle of one transport and the exchanges in flight on it. libcurl says which sockets to watch
// and when to wake it; the Qt event loop does the watching and waking. Main thread only.
class URLSessionTransport::Session {
public:
    Session();
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    void start(const std::shared_ptr<Exchange>& exchange, const HTTPRequest& request, Duration idleTimeout,
               Duration wholeTimeout);
    // Ends a running exchange with `result` at once, closing its connection.
    void finish(Exchange& exchange, HTTPResult result);

private:
    // Ends the exchange as timed out when one of its expiries has passed, else arms its timer for the nearer.
    void checkExpiry(Exchange& exchange);

    struct Watch {
        LaterPtr<QSocketNotifier> read;
        LaterPtr<QSocketNotifier> write;
    };

    static int onSocket(CURL*, curl_socket_t socket, int what, void* session, void*);
    static int onTimer(CURLM*, long milliseconds, void* session);
    void watch(curl_socket_t socket, int what);
    void unwatch(curl_socket_t socket);
    void act(curl_socket_t socket, int events);

    CURLM* multi_ = nullptr;
    QTimer timer_;
    std::unordered_map<curl_socket_t, Watch> watches_;
    std::unordered_map<CURL*, std::shared_ptr<Exchange>> exchanges_;
};

URLSessionTransport::Session::Session() {
    // libcurl's process-wide set-up, once; it is never torn down, as the process may still use it at exit.
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    multi_ = initialised ? curl_multi_init() : nullptr;
    if (multi_ == nullptr) {
        return;
    }
    curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &Session::onSocket);
    curl_multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &Session::onTimer);
    curl_multi_setopt(multi_, CURLMOPT_TIMERDATA, this);
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] { act(CURL_SOCKET_TIMEOUT, 0); });
}

URLSessionTransport::Session::~Session() {
    const auto inFlight = std::move(exchanges_);
    for (const auto& [easy, exchange] : inFlight) {
        finish(*exchange, Failure{TransportError{Kind::other, u"the transport was closed"_s}});
    }
    if (multi_ != nullptr) {
        curl_multi_cleanup(multi_);
    }
    while (!watches_.empty()) {
        unwatch(watches_.begin()->first);
    }
}

void URLSessionTransport::Session::start(const std::shared_ptr<Exchange>& exchange,
                                         const HTTPRequest& request, Duration idleTimeout,
                                         Duration wholeTimeout) {
    CURL* easy = multi_ != nullptr ? curl_easy_init() : nullptr;
    if (easy == nullptr) {
        (*exchange->resolve)(Failure{TransportError{Kind::other, u"the HTTP client could not start"_s}});
        return;
    }
    Exchange& ex = *exchange;
    ex.easy = easy;
    exchanges_.emplace(easy, exchange);

    curl_easy_setopt(easy, CURLOPT_URL, request.url.toEncoded().constData());
    curl_easy_setopt(easy, CURLOPT_PRIVATE, &ex);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, ex.errorText);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // A fresh connection for every exchange, closed after it: libcurl sends a request again only when a
    // reused connection turns out dead, so this is what makes each request reach the peer at most once.
    curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    // An exchange that ends while its name is still being resolved lets the resolver thread go instead of
    // joining it on this thread.
    curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
    // Keep nothing for later: no proxy from the environment, no TLS session, no resolved name. Cookies,
    // credentials from .netrc and compressed answers are off unless asked for, and they are not.
    curl_easy_setopt(easy, CURLOPT_PROXY, "");
    curl_easy_setopt(easy, CURLOPT_SSL_SESSIONID_CACHE, 0L);
    curl_easy_setopt(easy, CURLOPT_DNS_CACHE_TIMEOUT, 0L);
    ex.bodyLimit = std::min(maximumBodySize, request.maximumBodySize.value_or(maximumBodySize));
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(ex.bodyLimit));
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &ex);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &ex);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &ex);

    // A body always goes as one length-delimited piece: speakers do not accept chunked bodies.
    if (request.body) {
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
        curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, request.body->constData());
    }
    // GET, and POST with a body, are libcurl's own methods; any other method is named as it is.
    if (request.method == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (request.method != (request.body ? "POST" : "GET")) {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.constData());
    }
    for (const auto& field : request.headerFields) {
        ex.headerList = curl_slist_append(ex.headerList, headerLine(field).constData());
    }
    // Send the body at once rather than wait for "100 Continue" from a peer that may never say it.
    ex.headerList = curl_slist_append(ex.headerList, "Expect:");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, ex.headerList);

    ex.idleTimeout = idleTimeout;
    ex.wholeTimeout = wholeTimeout;
    ex.started = MonotonicClock::now();
    ex.lastData = ex.started;
    ex.expiry.reset(new QTimer);
    ex.expiry->setSingleShot(true);
    ex.expiry->setTimerType(Qt::PreciseTimer);
    QObject::connect(ex.expiry.get(), &QTimer::timeout, ex.expiry.get(), [this, &ex] { checkExpiry(ex); });
    ex.expiry->start(timerMilliseconds(std::min(idleTimeout, wholeTimeout)));
    if (curl_multi_add_handle(multi_, easy) != CURLM_OK) {
        finish(ex, Failure{TransportError{Kind::other, u"the HTTP client could not start"_s}});
    }
}

void URLSessionTransport::Session::finish(Exchange& exchange, HTTPResult result) {
    if (!exchange.isRunning()) {
        return;
    }
    // Holds the exchange until this function ends.
    const auto owner = exchanges_.extract(exchange.easy);
    CURL* easy = std::exchange(exchange.easy, nullptr);
    curl_multi_remove_handle(multi_, easy);
    curl_easy_cleanup(easy);
    curl_slist_free_all(std::exchange(exchange.headerList, nullptr));
    exchange.expiry.reset();
    (*exchange.resolve)(std::move(result));
}

void URLSessionTransport::Session::checkExpiry(Exchange& exchange) {
    const auto now = MonotonicClock::now();
    const auto idleEnds = exchange.lastData + exchange.idleTimeout;
    const auto wholeEnds = exchange.started + exchange.wholeTimeout;
    if (now >= idleEnds) {
        finish(exchange, Failure{TransportError{
                             Kind::timedOut, u"no data for %1 s"_s.arg(secondsText(exchange.idleTimeout))}});
    } else if (now >= wholeEnds) {
        finish(exchange, Failure{TransportError{Kind::timedOut, u"no complete answer within %1 s"_s.arg(
                                                                    secondsText(exchange.wholeTimeout))}});
    } else {
        exchange.expiry->start(timerMilliseconds(std::min(idleEnds, wholeEnds) - now));
    }
}

int URLSessionTransport::Session::onSocket(CURL*, curl_socket_t socket, int what, void* session, void*) {
    auto& self = *static_cast<Session*>(session);
    if (what == CURL_POLL_REMOVE) {
        self.unwatch(socket);
    } else {
        self.watch(socket, what);
    }
    return 0;
}

int URLSessionTransport::Session::onTimer(CURLM*, long milliseconds, void* session) {
    auto& self = *static_cast<Session*>(session);
    // libcurl must not be called back from inside this callback, so even "now" goes through the loop.
    if (milliseconds < 0) {
        self.timer_.stop();
    } else {
        self.timer_.start(static_cast<int>(std::min<long>(milliseconds, INT_MAX)));
    }
    return 0;
}

void URLSessionTransport::Session::watch(curl_socket_t socket, int what) {
    Watch& watch = watches_[socket];
    const auto arm = [this, socket](LaterPtr<QSocketNotifier>& notifier, QSocketNotifier::Type type,
                                    int event, bool wanted) {
        if (!notifier && wanted) {
            notifier.reset(new QSocketNotifier(static_cast<qintptr>(socket), type));
            QObject::connect(notifier.get(), &QSocketNotifier::activated, notifier.get(),
                             [this, socket, event] { act(socket, event); });
        }
        if (notifier) {
            notifier->setEnabled(wanted);
        }
    };
    arm(watch.read, QSocketNotifier::Read, CURL_CSELECT_IN, (what & CURL_POLL_IN) != 0);
    arm(watch.write, QSocketNotifier::Write, CURL_CSELECT_OUT, (what & CURL_POLL_OUT) != 0);
}

void URLSessionTransport::Session::unwatch(curl_socket_t socket) {
    const auto found = watches_.find(socket);
    if (found == watches_.end()) {
        return;
    }
    // libcurl closes the socket next; a notifier still enabled would have the loop poll a closed descriptor.
    for (auto* notifier : {found->second.read.get(), found->second.write.get()}) {
        if (notifier != nullptr) {
            notifier->setEnabled(false);
        }
    }
    watches_.erase(found);
}

void URLSessionTransport::Session::act(curl_socket_t socket, int events) {
    int running = 0;
    curl_multi_socket_action(multi_, socket, events, &running);
    int left = 0;
    while (const CURLMsg* message = curl_multi_info_read(multi_, &left)) {
        if (message->msg != CURLMSG_DONE) {
            continue;
        }
        // The message belongs to the handle that finish() frees: read it first.
        const CURLcode code = message->data.result;
        const auto found = exchanges_.find(message->easy_handle);
        if (found != exchanges_.end()) {
            const auto exchange = found->second;
            finish(*exchange, outcome(*exchange, code));
        }
    }
}

URLSessionTransport::URLSessionTransport(Duration timeout)
    : timeout_(timeout), session_(std::make_unique<Session>()) {}

URLSessionTransport::~URLSessionTransport() = default;

Task<HTTPResult> URLSessionTransport::send(HTTPRequest request) {
    auto scope = co_await currentScope();
    if (scope->isCancelled()) {
        co_return Failure{TransportError{Kind::cancelled, u"cancelled"_s}};
    }
    if (!isHTTPScheme(request.url)) {
        co_return Failure{
            TransportError{Kind::notHTTP, u"not an HTTP URL (scheme \"%1\")"_s.arg(request.url.scheme())}};
    }

    auto exchange = std::make_shared<Exchange>();
    // The session outlives every running exchange: destroying it ends them all first.
    const auto registration = scope->onCancel([session = session_.get(), weak = std::weak_ptr(exchange)] {
        const auto running = weak.lock();
        if (running && running->isRunning()) {
            session->finish(*running, Failure{TransportError{Kind::cancelled, u"cancelled"_s}});
        }
    });
    const Duration idleTimeout = std::min(timeout_, request.timeout);
    const Duration wholeTimeout = std::min(timeout_, request.wholeTimeout.value_or(timeout_));

    co_return co_await awaitCompletion<HTTPResult>([&](Resolver<HTTPResult> resolve) {
        exchange->resolve = std::move(resolve);
        session_->start(exchange, request, idleTimeout, wholeTimeout);
    });
}

} // namespace tessary
