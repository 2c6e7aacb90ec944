/*
 * Finds speakers in two stages. A blocking SSDP search runs off the main thread: it multicasts the
 * M-SEARCH request out of each qualifying IPv4 interface, sends it again after kResendDelay, and
 * gathers distinct LOCATION URLs until the listening window closes. Back on the main thread, up to
 * kMaxFetchesInFlight fetchInTurn workers share one FetchQueue and its single deadline. Each
 * worker GETs descriptions that DescriptionParser reads into a SonosDevice. merge then sorts the
 * devices and keeps one per UDN.
 */
#include "SonosKit/Discovery.h"

#include "SonosKit/IPAddress.h"
#include "SonosKit/TextOrder.h"
#include "platform/Detached.h"
#include "platform/Executor.h"
#include "platform/Group.h"
#include "platform/Log.h"

#include <QSet>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

using namespace Qt::Literals::StringLiterals;

namespace tessary {

namespace {

using std::chrono::steady_clock;

// The SSDP multicast group and port; the HOST line of searchRequest spells out the same pair, so
// the two must change together.
constexpr char kSearchAddress[] = "239.255.255.250";
constexpr quint16 kSearchPort = 1900;
// One datagram per recv; on a datagram socket the bytes of an answer beyond this size are
// discarded, so a LOCATION line past them is never seen.
constexpr std::size_t kReceiveBufferSize = 4096;

// Exact, case-sensitive comparison of the local name, with the namespace prefix already removed by
// the caller.
bool isCapturedName(QStringView name) {
    return name == u"friendlyName" || name == u"roomName" || name == u"UDN";
}

// CR and LF count separately, so "\r\n" yields an empty line between them, which locationHeader
// skips for lacking a colon.
bool isLineBreak(QChar c) {
    switch (c.unicode()) {
    case u'\n':
    case u'\r':
    case u'\v':
    case u'\f':
    case 0x0085:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

// An absent name gives a null QString, which the callers' isEmpty checks treat the same as an
// empty element.
QString fieldValue(const std::map<QString, QString>& fields, const QString& name) {
    const auto it = fields.find(name);
    return it == fields.end() ? QString() : it->second;
}

// The fetch stage of one discovery: the locations in order of arrival, the next one to take, the time the
// stage ends and what was found. Shared by its workers on the main thread.
struct FetchQueue {
    // Filled once before any worker starts; workers only read it.
    std::vector<QUrl> locations;
    // Index of the next location to hand out; after the stage, locations.size() - next is the
    // count never fetched.
    std::size_t next = 0;
    // One deadline for every worker, so the whole stage ends at most kDescriptionTimeout after it
    // was set.
    Instant deadline;
    std::vector<SonosDevice> devices;
};

// One of the stage's places: fetches one location after another until none is left or the stage's time has
// run out. Once the job is cancelled each fetch fails at once, with its line, as every fetch did before.
Task<void> fetchInTurn(std::shared_ptr<FetchQueue> queue, std::shared_ptr<HTTPTransport> transport) {
    const Executor& executor = co_await currentExecutor();
    // Reading and advancing next happens with no co_await between them, so two workers on the main
    // thread never take the same location.
    while (queue->next < queue->locations.size()) {
        // Each fetch gets what remains of the shared deadline: in a 3 s stage, a fetch begun at
        // 2.4 s gets a 0.6 s budget.
        const Duration left = queue->deadline - executor.now();
        if (left <= Duration::zero()) {
            co_return;
        }
        QUrl location = queue->locations[queue->next++];
        auto found = co_await Discovery::fetchDevice(std::move(location), transport, left);
        if (found) {
            queue->devices.push_back(std::move(*found));
        }
    }
}

// Sends the search request once; 0, or the errno of the failure.
int sendRequest(int socket, const sockaddr_in& destination) {
    const QByteArray request = Discovery::searchRequest();
    if (::sendto(socket, request.constData(), static_cast<std::size_t>(request.size()), 0,
                 reinterpret_cast<const sockaddr*>(&destination), sizeof destination) < 0) {
        // errno is read straight after the failing sendto, before a later call could overwrite it.
        return errno;
    }
    return 0;
}

// Milliseconds to wait, truncated toward zero, never below 0.
int pollTimeout(steady_clock::time_point now, steady_clock::time_point wake) {
    // For example, 1.9 ms left gives 1, and under 1 ms gives 0, so poll returns at once and the
    // caller's loop polls again until its deadline passes. The clamp also fits the int that poll
    // takes.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(wake - now).count();
    return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(ms, 0, INT_MAX));
}

} // namespace

void DescriptionParser::startElement(QStringView name, const XMLAttributes&) {
    // Incremented first, so the root element is depth 1 and its children depth 2.
    ++depth_;
    const QStringView local = localName(name);
    // Every depth-2 element sets the flag anew, so a sibling that is not "device" clears it and
    // only children of a depth-2 "device" are captured.
    if (depth_ == 2) {
        inDevice_ = local == u"device";
    } else if (depth_ == 3 && inDevice_ && isCapturedName(local)) {
        // Capture starts; buffer_ is cleared so the text of an earlier capture does not leak in.
        current_ = local.toString();
        buffer_.clear();
    }
}

void DescriptionParser::characters(QStringView text) {
    // current_ stays set until its depth-3 element closes, so text of elements nested inside a
    // captured one is appended too.
    if (current_) {
        buffer_ += text;
    }
}

void DescriptionParser::endElement(QStringView) {
    if (current_ && depth_ == 3) {
        // Stored under the element's name; map assignment lets a later element of the same name
        // replace an earlier one.
        fields_[*current_] = buffer_.trimmed();
        current_.reset();
    }
    if (depth_ == 2) {
        inDevice_ = false;
    }
    // Never below zero, even when end events outnumber start events.
    depth_ = std::max(0, depth_ - 1);
}

namespace Discovery {

Task<std::vector<SonosDevice>> discover(std::shared_ptr<HTTPTransport> transport, Duration listen) {
    // searchLocations blocks in system calls for the whole window, so it runs on a detached thread
    // and this job resumes when it returns.
    std::vector<QUrl> locations = co_await runDetached([listen] { return searchLocations(listen); });
    Log::discovery().info("SSDP found %ld location(s)", locations.size());

    const Executor& executor = co_await currentExecutor();
    auto queue = std::make_shared<FetchQueue>();
    queue->locations = std::move(locations);
    // The deadline starts only after the search, so the fetch stage has its full
    // kDescriptionTimeout whatever the listening window was.
    queue->deadline = executor.now() + kDescriptionTimeout;
    std::vector<Task<void>> places;
    // One worker per location up to the cap: 3 locations give 3 workers and 40 give 16. With no
    // locations there is no worker, and gather finishes at once.
    for (std::size_t i = 0; i < std::min(kMaxFetchesInFlight, queue->locations.size()); ++i) {
        places.push_back(fetchInTurn(queue, transport));
    }
    co_await gather(std::move(places));
    // Nonzero only when workers stopped at the deadline with locations still queued.
    if (const std::size_t left = queue->locations.size() - queue->next; left > 0) {
        Log::discovery().debug("%ld location(s) not fetched in time", static_cast<long>(left));
    }
    co_return merge(std::move(queue->devices));
}

std::optional<QUrl> locationHeader(QStringView answer) {
    qsizetype start = 0;
    // Walks the answer one line at a time; start moves past exactly one break character, so "\r\n"
    // produces an empty line in between.
    while (start < answer.size()) {
        qsizetype end = start;
        while (end < answer.size() && !isLineBreak(answer[end])) {
            ++end;
        }
        const QStringView line = answer.sliced(start, end - start);
        start = end + 1;
        // Split at the first colon, so the colons inside the URL stay in the value.
        const qsizetype colon = line.indexOf(u':');
        if (colon < 0) {
            continue;
        }
        // The name is trimmed and lower-cased, so "Location :" and "LOCATION:" both match.
        if (line.first(colon).trimmed().toString().toLower() != u"location") {
            continue;
        }
        // StrictMode makes QUrl refuse values it would otherwise tolerate; no later line is looked
        // at after this one.
        const QUrl url(line.sliced(colon + 1).trimmed().toString(), QUrl::StrictMode);
        if (!url.isValid()) {
            return std::nullopt;
        }
        return url;
    }
    return std::nullopt;
}

std::optional<SonosDevice> device(const QByteArray& description, const QUrl& location) {
    // Checked before parsing, so an oversized description costs no parse time.
    if (description.size() > kMaxDescriptionSize) {
        Log::discovery().debug("description refused: %ld bytes", static_cast<long>(description.size()));
        return std::nullopt;
    }
    DescriptionParser parser;
    (void)parseXML(description, parser);
    const auto& fields = parser.fields();

    QString udn = fieldValue(fields, u"UDN"_s);
    if (udn.isEmpty()) {
        return std::nullopt;
    }
    // The address comes from the location URL, not from the description's content.
    QString ip = location.host();
    if (!isIPv4Address(ip)) {
        return std::nullopt;
    }
    QString roomName = fieldValue(fields, u"roomName"_s);
    if (roomName.isEmpty()) {
        // Without a room name, "192.168.1.10 - Sonos One" names the room after the first separator.
        roomName = fieldValue(fields, u"friendlyName"_s);
        // Only the first separator splits, so "a - b - c" gives "b - c". Without a separator the
        // whole friendly name is kept, and with neither field the room name stays empty.
        const qsizetype separator = roomName.indexOf(u" - ");
        if (separator >= 0) {
            roomName = roomName.sliced(separator + 3);
        }
    }
    return SonosDevice{std::move(udn), std::move(roomName), std::move(ip)};
}

QByteArray searchRequest() {
    // MX: 1 lets responders delay their answers by up to one second; ST limits answers to zone
    // players.
    return QByteArrayLiteral("M-SEARCH * HTTP/1.1\r\n"
                             "HOST: 239.255.255.250:1900\r\n"
                             "MAN: \"ssdp:discover\"\r\n"
                             "MX: 1\r\n"
                             "ST: urn:schemas-upnp-org:device:ZonePlayer:1\r\n"
                             "\r\n");
}

void sendSearch(int socket, const sockaddr_in& destination) {
    // Failures are only logged; the caller carries on listening.
    if (const int error = sendRequest(socket, destination); error != 0) {
        Log::discovery().error("sendto failed: %d", error);
    }
}

std::vector<SearchInterface> searchInterfaces(const std::vector<InterfaceEntry>& entries) {
    // Both flags must be set; an entry with only one of them does not qualify.
    constexpr unsigned required = IFF_UP | IFF_MULTICAST;
    std::vector<SearchInterface> chosen;
    for (const auto& entry : entries) {
        // Entries without an IPv4 address, such as IPv6 ones, are skipped, so an interface is
        // named by its first IPv4 entry in list order.
        if ((entry.flags & required) != required || (entry.flags & IFF_LOOPBACK) != 0 || !entry.ipv4) {
            continue;
        }
        // A second address of one interface would only send the same request out of it again.
        const bool known = std::any_of(chosen.begin(), chosen.end(),
                                       [&](const SearchInterface& c) { return c.name == entry.name; });
        if (!known) {
            chosen.push_back({entry.name, *entry.ipv4});
        }
    }
    return chosen;
}

std::vector<InterfaceEntry> systemInterfaces() {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) {
        Log::discovery().error("getifaddrs failed: %d", errno);
        return {};
    }
    std::vector<InterfaceEntry> entries;
    for (const ifaddrs* item = list; item != nullptr; item = item->ifa_next) {
        // Every entry is kept, with ipv4 absent unless the address is AF_INET.
        InterfaceEntry entry{QString::fromUtf8(item->ifa_name), item->ifa_flags, std::nullopt};
        if (item->ifa_addr != nullptr && item->ifa_addr->sa_family == AF_INET) {
            sockaddr_in address{};
            // Copied into a local sockaddr_in rather than read through a cast pointer.
            std::memcpy(&address, item->ifa_addr, sizeof address);
            // ntohl gives host byte order, which InterfaceEntry and SearchInterface hold.
            entry.ipv4 = ntohl(address.sin_addr.s_addr);
        }
        entries.push_back(std::move(entry));
    }
    ::freeifaddrs(list);
    return entries;
}

void sendSearches(int socket, const sockaddr_in& destination,
                  const std::vector<SearchInterface>& interfaces) {
    if (interfaces.empty()) {
        // With no chosen interface, the request leaves once by the system's route for the group.
        sendSearch(socket, destination);
        return;
    }
    for (const auto& interface : interfaces) {
        in_addr address{};
        // Back to network byte order for the socket option.
        address.s_addr = htonl(interface.address);
        int error = 0;
        // IP_MULTICAST_IF applies to later sends on this socket, so each sendRequest goes out of
        // the interface just set. When setsockopt fails, the send for that interface is skipped.
        if (::setsockopt(socket, IPPROTO_IP, IP_MULTICAST_IF, &address, sizeof address) != 0) {
            error = errno;
        } else {
            error = sendRequest(socket, destination);
        }
        if (error != 0) {
            Log::discovery().error("search not sent on %{public}s: %d", interface.name, error);
        }
    }
}

std::vector<QUrl> searchLocations(Duration listen) {
    // Never bound: the system assigns a port at the first sendto, and answers from every interface
    // searched come back to it.
    const int socket = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (socket < 0) {
        Log::discovery().error("socket() failed: %d", errno);
        return {};
    }
    sockaddr_in destination{};
    destination.sin_family = AF_INET;
    destination.sin_port = htons(kSearchPort);
    ::inet_pton(AF_INET, kSearchAddress, &destination.sin_addr);

    // Read once: an interface that comes or goes during the window waits for the next search.
    const std::vector<SearchInterface> interfaces = searchInterfaces(systemInterfaces());

    const auto start = steady_clock::now();
    const auto deadline = start + listen;
    // A window of kResendDelay or less ends before the second request would go out, so it never does.
    const auto resendAt = start + kResendDelay;
    // For example, a 1 s window has its resend due at 200 ms, while a 200 ms window gets no
    // resend.
    bool resendPending = resendAt < deadline;
    std::vector<char> buffer(kReceiveBufferSize);
    QSet<QUrl> seen;
    std::vector<QUrl> found;
    // Counts answers, not distinct URLs: a dropped URL is not added to seen, so each repeat of it
    // counts again.
    long dropped = 0; // answers with a new location after kMaxLocations were kept

    sendSearches(socket, destination, interfaces);
    for (auto now = steady_clock::now(); now < deadline; now = steady_clock::now()) {
        // Wakes at the resend time while one is pending, else at the deadline; with a 1 s window
        // the first poll waits at most 200 ms.
        const auto wake = resendPending ? std::min(resendAt, deadline) : deadline;
        pollfd waiting{socket, POLLIN, 0};
        const int ready = ::poll(&waiting, 1, pollTimeout(now, wake));
        // An interrupted poll just loops; any other error ends listening early with what was found
        // so far.
        if (ready < 0 && errno != EINTR) {
            break;
        }
        // POLLERR also leads to recv; MSG_DONTWAIT keeps that call from blocking when no datagram
        // is queued.
        if (ready > 0 && (waiting.revents & (POLLIN | POLLERR)) != 0) {
            const auto received = ::recv(socket, buffer.data(), buffer.size(), MSG_DONTWAIT);
            if (received > 0) {
                // Only the received bytes are decoded, since the buffer is reused between
                // datagrams.
                const auto url = locationHeader(QString::fromUtf8(buffer.data(), received));
                // Equality is on the whole URL, so two locations differing only in path count as
                // two.
                if (url && !seen.contains(*url)) {
                    if (found.size() < kMaxLocations) {
                        seen.insert(*url);
                        found.push_back(*url);
                    } else {
                        ++dropped;
                    }
                }
            }
        }
        // The clock is read again after a datagram is handled, so a resend that fell due meanwhile
        // goes out on this pass.
        if (resendPending && steady_clock::now() >= resendAt) {
            sendSearches(socket, destination, interfaces);
            resendPending = false;
        }
    }
    ::close(socket);
    if (dropped > 0) {
        Log::discovery().info("SSDP kept %ld location(s), dropped %ld answer(s) beyond that",
                              static_cast<long>(found.size()), dropped);
    }
    return found;
}

Task<std::optional<SonosDevice>> fetchDevice(QUrl location, std::shared_ptr<HTTPTransport> transport,
                                             Duration budget) {
    // Checked before anything is sent, so a named host is never resolved.
    if (!isIPv4Address(location.host())) {
        Log::discovery().debug("description location refused: %{public}s", location.toString());
        co_return std::nullopt;
    }
    HTTPRequest request;
    request.url = location;
    request.method = QByteArrayLiteral("GET");
    // The budget caps both timeouts: a 0.6 s budget gives 0.6 s for each, and a budget above 3 s
    // still gives 3 s.
    request.timeout = std::min(kDescriptionTimeout, budget);
    request.wholeTimeout = std::min(kDescriptionTimeout, budget);
    // The transport stops reading at this size; device() checks the same limit again on the body
    // it gets.
    request.maximumBodySize = kMaxDescriptionSize;
    const auto result = co_await transport->send(std::move(request));
    if (!result) {
        Log::discovery().debug("description fetch failed: %{public}s", result.error().description);
        co_return std::nullopt;
    }
    const HTTPReply& reply = result.value();
    // Speakers never redirect, and the redirect is not followed: say so, as a failed exchange would.
    if (reply.statusCode >= 300 && reply.statusCode <= 399) {
        Log::discovery().debug("description fetch failed: unexpected status %d", reply.statusCode);
        co_return std::nullopt;
    }
    // Any remaining status outside 2xx, such as 404 or 500, is dropped without a log line.
    if (reply.statusCode < 200 || reply.statusCode > 299) {
        co_return std::nullopt;
    }
    co_return device(reply.body, location);
}

std::vector<SonosDevice> merge(std::vector<SonosDevice> devices) {
    struct Keyed {
        SonosDevice device;
        QString room;
        QString ip;
        QString udn;
    };
    // Sort keys are computed once per device, not on every comparison.
    std::vector<Keyed> keyed;
    keyed.reserve(devices.size());
    for (auto& d : devices) {
        Keyed k{std::move(d), {}, {}, {}};
        k.room = sortKey(k.device.roomName);
        k.ip = sortKey(k.device.ip);
        k.udn = sortKey(k.device.udn);
        keyed.push_back(std::move(k));
    }
    // Builds a comparator ordering by room key, then by the member that tieBreak points to.
    auto byRoomThen = [](QString Keyed::*tieBreak) {
        return [tieBreak](const Keyed& a, const Keyed& b) {
            const int room = compareCodePoints(a.room, b.room);
            return room != 0 ? room < 0 : compareCodePoints(a.*tieBreak, b.*tieBreak) < 0;
        };
    };

    std::stable_sort(keyed.begin(), keyed.end(), byRoomThen(&Keyed::ip));
    QSet<QString> kept;
    std::vector<Keyed> unique;
    for (auto& k : keyed) {
        // Deduplicates on the UDN's sort key, so UDNs whose keys are equal count as one device.
        if (!kept.contains(k.udn)) {
            kept.insert(k.udn);
            unique.push_back(std::move(k));
        }
    }
    // The final order is by room, then UDN; the address tie-break no longer applies.
    std::stable_sort(unique.begin(), unique.end(), byRoomThen(&Keyed::udn));

    std::vector<SonosDevice> merged;
    merged.reserve(unique.size());
    for (auto& k : unique) {
        merged.push_back(std::move(k.device));
    }
    return merged;
}

} // namespace Discovery

} // namespace tessary
