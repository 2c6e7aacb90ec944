/*
 * Builds and sends one SOAP action and turns the HTTP answer into text or a SonosError. perform
 * checks the address with controlURL, posts the envelope from soapEnvelope with a SOAPAction
 * header, and maps transport errors to cancellation or unreachable. replyText then searches any
 * non-2xx body for a UPnP errorCode read by parseDecimalInteger. SOAPClient only hands a copy of
 * its shared transport to each perform frame.
 */
#include "SonosKit/SOAPClient.h"

#include "SonosKit/SOAPValue.h"

#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace tessary {

namespace {

constexpr char kEnvelopePrefix[] = R"(<?xml version="1.0" encoding="utf-8"?>)"
                                   R"(<s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/")"
                                   R"( s:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/">)";
// Fails the build if the prefix's length changes, counting bytes without the terminating null.
static_assert(sizeof kEnvelopePrefix - 1 == 162);

SonosResult<QString> replyText(const HTTPReply& reply) {
    QString text = QString::fromUtf8(reply.body);
    if (reply.statusCode >= 200 && reply.statusCode <= 299) {
        return text;
    }
    // A 500 answer whose body holds <errorCode> 701 </errorCode> becomes upnp(701); with no
    // errorCode, or one such as "abc" that is not a number, the status wins and it becomes
    // http(500).
    if (const auto code = soapValue(text, u"errorCode")) {
        if (const auto number = parseDecimalInteger(code->trimmed())) {
            return Failure{SonosFailure(SonosError::upnp(*number))};
        }
    }
    return Failure{SonosFailure(SonosError::http(reply.statusCode))};
}

// A free coroutine rather than a member: the frame owns the transport and the arguments, so the call stays
// valid however briefly the client that started it lives.
Task<SonosResult<QString>> perform(std::shared_ptr<HTTPTransport> transport, QString ip, SonosService service,
                                   QString action, SOAPArguments arguments,
                                   std::optional<qint64> maximumReplySize) {
    const auto url = controlURL(ip, service);
    if (!url) {
        co_return Failure{SonosFailure(SonosError::malformed(u"invalid speaker address: "_s + ip))};
    }
    HTTPRequest request;
    request.url = *url;
    request.method = QByteArrayLiteral("POST");
    // The SOAPAction value is the service type and action joined by '#' inside double quotes.
    request.headerFields = {
        {QByteArrayLiteral("Content-Type"), QByteArrayLiteral(R"(text/xml; charset="utf-8")")},
        {QByteArrayLiteral("SOAPAction"), (u'"' + serviceType(service) + u'#' + action + u'"').toUtf8()},
    };
    request.body = soapEnvelope(service, action, arguments);
    request.maximumBodySize = maximumReplySize;

    const auto result = co_await transport->send(std::move(request));
    if (!result) {
        // Only a cancelled transport maps to Cancelled; every other transport error kind becomes
        // unreachable, whatever its detail.
        if (result.error().kind == TransportError::Kind::cancelled) {
            co_return Failure{SonosFailure(Cancelled{})};
        }
        co_return Failure{SonosFailure(SonosError::unreachable())};
    }
    co_return replyText(result.value());
}

} // namespace

QString xmlEscape(QStringView text) {
    QString escaped;
    // The reserve is only a lower bound: each escaped character adds three to five more.
    escaped.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&':
            escaped += u"&amp;";
            break;
        case u'<':
            escaped += u"&lt;";
            break;
        case u'>':
            escaped += u"&gt;";
            break;
        case u'"':
            escaped += u"&quot;";
            break;
        case u'\'':
            escaped += u"&apos;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

std::optional<QUrl> controlURL(QStringView ip, SonosService service) {
    const QString path = controlPath(service);
    QString text = u"http://"_s;
    text += ip;
    text += u":1400";
    text += path;
    QUrl url(text, QUrl::StrictMode);
    // A valid URL is not enough: "x/y?" parses as host x with a query, and "a@b" as a user at host b. The
    // address must be the host and nothing else.
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || url.port() != 1400 ||
        url.path() != path || url.hasQuery() || url.hasFragment()) {
        return std::nullopt;
    }
    return url;
}

QByteArray soapEnvelope(SonosService service, QStringView action, const SOAPArguments& arguments) {
    // Only argument values are escaped; the action, the service type and the argument names are
    // inserted as given.
    QString body = u"<s:Body><u:"_s;
    body += action;
    body += u" xmlns:u=\""_s + serviceType(service) + u"\">"_s;
    for (const auto& argument : arguments) {
        body += u'<' + argument.name + u'>' + xmlEscape(argument.value) + u"</"_s + argument.name + u'>';
    }
    body += u"</u:"_s;
    body += action;
    body += u"></s:Body></s:Envelope>"_s;
    return QByteArray(kEnvelopePrefix) + body.toUtf8();
}

std::optional<qint64> parseDecimalInteger(QStringView text) {
    bool negative = false;
    // A lone "+" or "-" leaves an empty text and is refused, as is the empty text itself.
    if (!text.isEmpty() && (text.front() == u'+' || text.front() == u'-')) {
        negative = text.front() == u'-';
        text = text.mid(1);
    }
    if (text.isEmpty()) {
        return std::nullopt;
    }
    // Accumulate towards the negative side, which holds one more value than the positive.
    qint64 value = 0;
    constexpr qint64 lowest = std::numeric_limits<qint64>::min();
    for (const QChar c : text) {
        if (c < u'0' || c > u'9') {
            return std::nullopt;
        }
        const int digit = c.unicode() - u'0';
        // value holds the negated number so far, and this asks whether value × 10 − digit would
        // fall below the lowest qint64, using division that rounds towards zero;
        // "-9223372036854775808" fits exactly, while the same digits unsigned reach lowest and are
        // refused just below.
        if (value < (lowest + digit) / 10) {
            return std::nullopt;
        }
        value = value * 10 - digit;
    }
    if (!negative) {
        if (value == lowest) {
            return std::nullopt;
        }
        value = -value;
    }
    return value;
}

SOAPClient::SOAPClient(std::shared_ptr<HTTPTransport> transport) : transport_(std::move(transport)) {}

Task<SonosResult<QString>> SOAPClient::call(QString ip, SonosService service, QString action,
                                            SOAPArguments arguments,
                                            std::optional<qint64> maximumReplySize) const {
    return perform(transport_, std::move(ip), service, std::move(action), std::move(arguments),
                   maximumReplySize);
}

} // namespace tessary
