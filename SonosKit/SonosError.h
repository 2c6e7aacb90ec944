// SonosError: why a speaker operation failed. SonosFailure adds the one other way an operation can end, the
// cancellation of its job, which says nothing about the speaker and is passed on unchanged. Every speaker
// operation completes with a SonosResult<T>.
#pragma once

#include "platform/Cancellation.h"
#include "platform/Result.h"

#include <QString>

#include <variant>

namespace tessary {

struct SonosError {
    enum class Kind {
        upnp,        // the speaker refused the action; `code` is its UPnP error code
        http,        // an HTTP status outside 200-299 without a readable UPnP code; `code` is the status
        malformed,   // a request could not be built, or a reply lacks what the operation needs; `text` says
                     // what
        unreachable, // the exchange itself failed: no connection, timeout, no HTTP answer
    };

    Kind kind = Kind::unreachable;
    qint64 code = 0;
    QString text;

    static SonosError upnp(qint64 code) { return {Kind::upnp, code, {}}; }
    static SonosError http(qint64 status) { return {Kind::http, status, {}}; }
    static SonosError malformed(QString text) { return {Kind::malformed, 0, std::move(text)}; }
    static SonosError unreachable() { return {Kind::unreachable, 0, {}}; }

    bool operator==(const SonosError&) const = default;

    // For the log, in the form the rest of the household tooling prints: upnp(code: 701), http(status: 403),
    // malformed("missing or invalid CurrentVolume"), unreachable.
    QString description() const;
};

class SonosFailure {
public:
    SonosFailure(SonosError error) : value_(std::move(error)) {}
    SonosFailure(Cancelled cancelled) : value_(cancelled) {}

    bool isCancelled() const { return std::holds_alternative<Cancelled>(value_); }
    // The speaker's error; only when !isCancelled().
    const SonosError& error() const { return std::get<SonosError>(value_); }

    bool operator==(const SonosFailure&) const = default;

    QString description() const {
        return isCancelled() ? QStringLiteral("cancelled") : error().description();
    }

private:
    std::variant<SonosError, Cancelled> value_;
};

template <typename T>
using SonosResult = Result<T, SonosFailure>;

} // namespace tessary
