// SOAPClient: performs one UPnP action on a speaker. It builds the SOAP envelope for an action and its
// ordered arguments, posts it to the service's control URL on port 1400 and returns the reply text, or fails
// with a SonosError (or the cancellation error of its job, unchanged).
//
// Threading: calls are awaited from jobs on the main thread; any number may run at once and share the
// transport. Lifetime: a plain value; each call keeps the transport alive until it ends. Keeps no state
// between calls and never retries.
#pragma once

#include "SonosKit/HTTPTransport.h"
#include "SonosKit/SonosError.h"
#include "SonosKit/SonosService.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>
#include <vector>

namespace tessary {

struct SOAPArgument {
    QString name;
    QString value;

    bool operator==(const SOAPArgument&) const = default;
};
// In envelope order; names may repeat.
using SOAPArguments = std::vector<SOAPArgument>;

// Replaces the five XML special characters in one pass, so entities already in the text are escaped again.
QString xmlEscape(QStringView text);

// "http://<ip>:1400<control path>", or absent when the address does not make exactly that URL: the text must
// parse strictly and be the whole host part (no user, port, path, query or fragment of its own).
std::optional<QUrl> controlURL(QStringView ip, SonosService service);

// The request body: one line, UTF-8, argument values escaped, names written as given.
QByteArray soapEnvelope(SonosService service, QStringView action, const SOAPArguments& arguments);

// Reads a fault's errorCode text: optional sign, ASCII digits only, within 64 bits. Absent otherwise.
std::optional<qint64> parseDecimalInteger(QStringView text);

class SOAPClient {
public:
    explicit SOAPClient(std::shared_ptr<HTTPTransport> transport);

    // The reply body of any 2xx answer as text (invalid UTF-8 replaced by U+FFFD). Fails with
    // malformed("invalid speaker address: " + ip) without sending, upnp(code) for a fault with a readable
    // errorCode, http(status) for other non-2xx answers (a redirect included: it is not followed),
    // unreachable when the exchange fails or the body is longer than `maximumReplySize` bytes (the
    // transport's own limit when absent).
    Task<SonosResult<QString>> call(QString ip, SonosService service, QString action, SOAPArguments arguments,
                                    std::optional<qint64> maximumReplySize = std::nullopt) const;

    const std::shared_ptr<HTTPTransport>& transport() const { return transport_; }

private:
    std::shared_ptr<HTTPTransport> transport_;
};

} // namespace tessary
