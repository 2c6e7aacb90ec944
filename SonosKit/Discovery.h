// Discovery: finds the speakers on the local network. An SSDP search collects the LOCATION of every answer,
// every location's device description is fetched through an HTTPTransport, a few at a time, and the parsed
// devices are ordered with duplicates of one speaker dropped.
//
// Any device or local process can answer a search, so what one sends is bounded: at most kMaxLocations
// locations per search, at most kMaxFetchesInFlight fetches at once, all of them within one description
// timeout, descriptions of at most kMaxDescriptionSize bytes, and only locations whose host is an IPv4
// address (a name would have to be resolved, and may never be).
//
// A namespace of operations: `discover` is the entry point; the others are its stages, public so that each
// can be tested on its own. Nothing is kept between runs. Log lines go to the category "discovery".
//
// Threading: `discover` and `fetchDevice` are awaited from jobs on the main thread; `searchLocations` blocks
// in system calls and runs on a detached thread of its own; the rest are pure and run anywhere.
#pragma once

#include "SonosKit/HTTPTransport.h"
#include "platform/XMLParser.h"

#include <QString>
#include <QUrl>

#include <netinet/in.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace tessary {

// A discovered speaker.
struct SonosDevice {
    QString udn;      // as its description states it, "uuid:" prefix included
    QString roomName; // as shown to the user; may be empty
    QString ip;       // the host of the LOCATION it answered with

    bool operator==(const SonosDevice&) const = default;
};

// Reads one device description: captures "friendlyName", "roomName" and "UDN" only where they are direct
// children of the root's first-level "device", so the embedded devices of its device list never overwrite
// the speaker's own values. A handler for one run, owned by whoever runs it.
class DescriptionParser final : public XMLHandler {
public:
    void startElement(QStringView name, const XMLAttributes& attributes) override;
    void characters(QStringView text) override;
    void endElement(QStringView name) override;

    // Trimmed values by element name; a later element of a name replaces an earlier one.
    const std::map<QString, QString>& fields() const { return fields_; }

private:
    std::map<QString, QString> fields_;
    // Only a depth and one flag: a list of the open names would cost an allocation per element.
    int depth_ = 0;         // open elements, the root counting 1
    bool inDevice_ = false; // the open element at depth 2 is a "device"
    std::optional<QString> current_;
    QString buffer_;
};

namespace Discovery {

// The second search request goes out this long after the first, when the listening window is longer.
inline constexpr Duration kResendDelay = std::chrono::milliseconds(200);
// The longest description read, in bytes. Real ones are 5-20 KB; a megabyte leaves a margin of fifty, and
// even one made of nothing but empty elements reads in a few tens of milliseconds on the main thread.
inline constexpr qsizetype kMaxDescriptionSize = 1024 * 1024;
// The description fetch's own timeout, which also bounds the fetch stage as a whole.
inline constexpr Duration kDescriptionTimeout = std::chrono::seconds(3);
// The most locations one search keeps; answers with further new locations are counted and dropped. A
// household has at most 32 players, some 100 devices with bridges and subwoofers.
inline constexpr std::size_t kMaxLocations = 256;
// The most description fetches under way at once; the others wait for a free place in order of arrival.
inline constexpr std::size_t kMaxFetchesInFlight = 16;

// Searches, fetches and merges. `listen` is the SSDP listening window (below 2^31 ms). Never fails: every
// failure only shortens the list. Ends within `listen` plus kDescriptionTimeout: a fetch gets what is left
// of that stage's time, and a location still waiting when it has run out is not fetched (a debug line
// counts them). Cancelling the calling job does not stop the search, which runs to its deadline; it ends
// the description fetches, which then give no device.
Task<std::vector<SonosDevice>> discover(std::shared_ptr<HTTPTransport> transport, Duration listen);

// The LOCATION header of one SSDP answer, in any letter case. The first location line decides: absent when
// its value is not a valid URL, whatever later lines hold.
std::optional<QUrl> locationHeader(QStringView answer);

// The speaker a description describes; absent without a UDN or when `location`'s host is not an IPv4
// address. Malformed XML
// keeps what was read before the error. A description longer than kMaxDescriptionSize is not read at all
// (absent, and a debug line).
std::optional<SonosDevice> device(const QByteArray& description, const QUrl& location);

// The 126-byte M-SEARCH datagram for zone players.
QByteArray searchRequest();

// Blocking: sends the search out of every search interface (see sendSearches) at once and again after
// `kResendDelay` (when the window is longer), listens on the one socket for the answers to all of them
// until `listen` has passed, and returns the new LOCATION URLs in order of first arrival, at most
// kMaxLocations of them (an info line counts the answers dropped beyond that).
std::vector<QUrl> searchLocations(Duration listen);

// Sends the search request once from `socket` to `destination`; a failure is logged, not returned.
void sendSearch(int socket, const sockaddr_in& destination);

// One entry of the system's interface list: a name, its IFF_* flags and, for an IPv4 entry, the address
// (host byte order). An interface with several addresses appears once per address.
struct InterfaceEntry {
    QString name;
    unsigned flags = 0;
    std::optional<quint32> ipv4;
};

// An interface the search goes out of, named by its first IPv4 address (host byte order).
struct SearchInterface {
    QString name;
    quint32 address = 0;

    bool operator==(const SearchInterface&) const = default;
};

// The interfaces a search goes out of, in list order, each once: up, able to multicast, with an IPv4
// address, and not loopback. Empty when none qualifies; the search then leaves by the system's route.
std::vector<SearchInterface> searchInterfaces(const std::vector<InterfaceEntry>& entries);

// The system's interface list (getifaddrs); empty when it cannot be read.
std::vector<InterfaceEntry> systemInterfaces();

// Sends the search request once out of each of `interfaces` (IP_MULTICAST_IF on the one `socket`, so every
// answer comes back to one port), or once by the system's route when the list is empty. An interface that
// refuses is logged and skipped.
void sendSearches(int socket, const sockaddr_in& destination, const std::vector<SearchInterface>& interfaces);

// GETs one description, reading at most kMaxDescriptionSize bytes, within `budget` (no longer than
// kDescriptionTimeout). Absent, with a debug line, when the location's host is not an IPv4 address (nothing
// is sent), when the exchange fails, and for a redirect (3xx: "unexpected status"); absent without a line
// for any other status outside 2xx.
Task<std::optional<SonosDevice>> fetchDevice(QUrl location, std::shared_ptr<HTTPTransport> transport,
                                             Duration budget = kDescriptionTimeout);

// Orders by room name then address, keeps the first device of each UDN, and orders the rest by room name
// then UDN. Texts compare by code point, canonically equivalent texts as equal.
std::vector<SonosDevice> merge(std::vector<SonosDevice> devices);

} // namespace Discovery

} // namespace tessary
