// Household: everything the simulator knows about the speakers it plays: who each speaker is (room, model,
// addresses, identity), how speakers are bonded (stereo pairs, home-theatre satellites, a Boost) and grouped,
// what each is doing (transport, volume, mute, play mode, source, queue), the household's favorites, and how
// a speaker is told to misbehave (faults, description form, SSDP switches). Plain values; actions change them
// in place.
//
// Threading: a value. The running Simulator keeps the live copy under its mutex; everything else works on
// copies. Owned by the Simulator once started.
#pragma once

#include "tools/sim/Soap.h"

#include <QByteArray>
#include <QLatin1String>
#include <QString>

#include <cstddef>
#include <map>
#include <optional>
#include <vector>

namespace tessary::sim {

using SpeakerIndex = std::size_t;

enum class TransportState { playing, pausedPlayback, stopped, transitioning };

enum class PlayMode { normal, repeatAll, repeatOne, shuffleNoRepeat, shuffle, shuffleRepeatOne };

// What a speaker plays, as far as GetMediaInfo/GetPositionInfo tell: each kind has its own URI form and its
// own set of transport actions. `track` is a single track set as the source without the queue.
enum class SourceKind { none, queue, radio, tv, lineIn, track };

struct Track {
    QString title;
    QString artist;
    QString album;
    QString uri;
    int durationSeconds = 0;
    QString
        art{}; // its upnp:albumArtURI as reported: a path such as "/art/blue.png", or any URL; empty: none

    bool operator==(const Track&) const = default;
};

struct Source {
    SourceKind kind = SourceKind::none;
    // Replaces the URI the kind would use (radio stream, TV input...); empty keeps the kind's own.
    QString uri;
    // Radio only: the station's name (CurrentURIMetaData) and what the station says is on (r:streamContent).
    QString station;
    QString streamContent;
    // The CurrentURIMetaData a client set with the URI; empty: the kind's own is reported.
    QString metaData;
    // The track of the kind `track`.
    Track track;

    bool operator==(const Source&) const = default;
};

// The channel a bonded speaker plays for the visible speaker of its room. A room with a right half is a
// stereo pair (ChannelMapSet); the others are home-theatre satellites (HTSatChanMapSet).
enum class BondChannel { right, leftRear, rightRear, subwoofer };

struct Bond {
    SpeakerIndex main = 0; // the visible speaker of the room
    BondChannel channel = BondChannel::right;

    bool operator==(const Bond&) const = default;
};

// The device description a speaker serves; the forms are those seen on real players of different firmware.
enum class DescriptionForm {
    current,             // roomName, friendlyName "IP - Model - RINCON_...", UDN, device list
    olderFirmware,       // template text left in <device>, tabs and spaces mixed, a prefixed element
    noRoomName,          // only friendlyName names the room
    noUdn,               // no UDN anywhere
    udnOnlyInDeviceList, // the top device has no UDN, the embedded ones do
    rawFile,             // the bytes of `Description::raw`, served as they are
    notFound,            // HTTP 404
};

struct Description {
    DescriptionForm form = DescriptionForm::current;
    QByteArray raw;

    bool operator==(const Description&) const = default;
};

enum class FaultKind {
    refuse,    // for "*": stop listening; for one request: close the connection without a byte
    hang,      // read the request, never answer, keep the connection open
    slow,      // answer normally after `delayMs`
    upnpError, // HTTP 500 with a UPnP fault carrying `upnpCode`
    forbidden, // HTTP 403, as a household with local control switched off
    truncated, // Content-Length announces the whole reply, half of it is sent, then the connection closes
    malformed, // HTTP 200 with a body that is not well-formed XML
    oversized, // HTTP 200 with a body of more than 8 MiB, streamed
    redirect,  // HTTP 307 back to the URL that was asked for, as a hostile device might answer
};

// `delayMs` delays whatever answer the fault gives (not only `slow`). The faults that answer with a body
// built from the action (slow, truncated, malformed, oversized) perform the action first; the others do not.
struct Fault {
    FaultKind kind = FaultKind::slow;
    int upnpCode = 0;
    int delayMs = 0;

    bool operator==(const Fault&) const = default;
};

// The scope that stands for every request a speaker receives; any other scope names one SOAP action
// ("SetVolume") or one GET path ("/xml/device_description.xml"). A narrower scope wins over "*".
inline constexpr QLatin1String kAnyRequest{"*"};

enum class SsdpAnswer { answer, silent };
enum class SsdpLocation { description, notFound };

struct Ssdp {
    SsdpAnswer answer = SsdpAnswer::answer;
    SsdpLocation location = SsdpLocation::description;

    bool operator==(const Ssdp&) const = default;
};

// An event subscription a speaker holds (GENA): where to send its NOTIFYs and what it last sent there.
struct Subscription {
    QString sid; // "uuid:RINCON_…_sub0000000071"
    Service service = Service::avTransport;
    QByteArray callback; // the first URL of the CALLBACK header
    qint64 expiresMs = 0;
    quint32 nextSeq = 0;
    QByteArray lastBody; // empty until the initial event went out

    bool operator==(const Subscription&) const = default;
};

// How a speaker sends its events: as a real player does, never, or late.
enum class EventSending { sent, never };

struct Eventing {
    EventSending sending = EventSending::sent;
    int delayMs = 0;              // before each event goes out
    int maxTimeoutSeconds = 3600; // the longest subscription it grants
    int answerTimeoutMs = 5000;   // how long it waits for a callback to answer

    bool operator==(const Eventing&) const = default;
};

struct Speaker {
    // Identity.
    QString room;
    QString model = QStringLiteral("Sonos One");
    QString modelNumber = QStringLiteral("S18");
    QString softwareVersion = QStringLiteral("79.1-56030");
    QString hardwareVersion = QStringLiteral("1.16.4.1-2.0");
    QString mac; // 12 upper-case hex digits; the UUID is RINCON_<mac>01400
    QString ip;
    std::vector<QString> extraIps; // further addresses it also answers and serves from, with the same UUID
    int bootSeq = 85;
    Description description;
    Ssdp ssdp;

    // Playback.
    TransportState transport = TransportState::stopped;
    int volume = 20;
    bool muted = false;
    PlayMode playMode = PlayMode::normal;
    Source source;
    std::vector<Track> queue;
    int trackIndex = 0;         // into `queue`
    qint64 positionMs = 0;      // of the current track, as of `positionSinceMs`
    qint64 positionSinceMs = 0; // simulator time at which `positionMs` was taken
    int startDelayMs = 0;       // after Play, how long the speaker reports TRANSITIONING
    qint64 transitionUntilMs = 0;
    int playFailures = 0; // how many Play requests are still to be refused with 701, as a stream settling

    // Household role: a bonded speaker is an invisible part of its room's speaker; a zone bridge (Boost,
    // Bridge) is an invisible group of its own that plays nothing.
    std::optional<Bond> bond;
    bool zoneBridge = false;

    // Events.
    std::vector<Subscription> subscriptions;
    Eventing eventing;

    // Misbehaviour.
    std::map<QString, Fault> faults;       // by scope, see `kAnyRequest`
    std::map<QString, QByteArray> replies; // by action: a body served as it is with HTTP 200

    QString uuid() const { return QStringLiteral("RINCON_") + mac + QStringLiteral("01400"); }
    // The SERVER header of its HTTP and SSDP answers: "Linux UPnP/1.0 Sonos/79.1-56030 (ZPS18)".
    QString server() const;
    std::vector<QString> addresses() const;
    const Fault* faultFor(const QString& scope) const;
    // Told to refuse every request: nothing listens at its addresses, whatever narrower faults say.
    bool refusesEveryRequest() const;
    // Listed as a visible member of the zone-group state, able to be grouped.
    bool visible() const { return !bond && !zoneBridge; }

    bool operator==(const Speaker&) const = default;
};

// Speakers playing together: the coordinator holds the transport, source and queue; the members follow it.
// A main speaker in no group is a group of one.
struct Group {
    QString id; // "RINCON_...:57"; its prefix need not be the coordinator's UUID
    SpeakerIndex coordinator = 0;
    std::vector<SpeakerIndex> members; // main speakers in the order the zone-group state lists them

    bool operator==(const Group&) const = default;
};

enum class FavoriteKind { station, playlist, album, track, shortcut };

// One entry of the favorites container "FV:2". Playlists and albums are containers: AddURIToQueue of their
// URI enqueues `tracks`.
struct Favorite {
    FavoriteKind kind = FavoriteKind::station;
    QString id; // "FV:2/21"
    QString title;
    QString uri; // empty for a shortcut
    QString artist;
    QString description;   // r:description, "TuneIn Station"
    QString streamContent; // a station: what is on once it plays
    std::vector<Track> tracks;

    bool operator==(const Favorite&) const = default;
};

// GetZoneGroupState as the current firmware writes it (<ZoneGroupState> root with VanishedDevices), or as an
// older one (<ZoneGroups> root).
enum class ZoneGroupStateForm { current, older };

// A player the household has lost, listed under VanishedDevices.
struct VanishedDevice {
    QString uuid;
    QString room;
    QString reason;

    bool operator==(const VanishedDevice&) const = default;
};

struct Household {
    QString id = QStringLiteral("Sonos_ZmQ3OTk2YjQ5ZTk1NWJkZTc5");
    // Upper bound of the random wait before each SSDP answer (real players wait 0 to MX seconds); 0 answers
    // at once so that tests stay fast.
    int ssdpMaxDelayMs = 0;
    std::vector<Speaker> speakers;
    std::vector<Group> groups; // groups of more than one, or declared; every other main speaker is alone
    std::vector<Favorite> favorites;
    int favoritesUpdateId = 1;
    ZoneGroupStateForm zoneGroupStateForm = ZoneGroupStateForm::current;
    // GetZoneGroupState fails with 501 once its document is longer than this many bytes; 0: never.
    int zoneGroupStateLimit = 0;
    std::vector<VanishedDevice> vanished;
    // The HTTP port every speaker serves on, for the Locations of the zone-group state; the Simulator sets
    // it.
    quint16 httpPort = 1400;
    int nextGroupNumber = 70; // the number after the ':' of the next group that forms
    int nextSubscriptionNumber = 1;

    std::optional<SpeakerIndex> speakerAt(const QString& address) const;
    std::optional<SpeakerIndex> speakerInRoom(const QString& room) const;
    std::optional<SpeakerIndex> speakerWithUuid(const QString& uuid) const;

    // The visible speaker a bonded one belongs to; any other speaker is its own main speaker.
    SpeakerIndex mainOf(SpeakerIndex speaker) const;
    // The group the speaker's main speaker is listed in; absent when it is alone.
    std::optional<std::size_t> groupOf(SpeakerIndex speaker) const;
    SpeakerIndex coordinatorOf(SpeakerIndex speaker) const;
    // The main speakers of the speaker's group, the coordinator included; the main speaker alone when it is.
    std::vector<SpeakerIndex> groupMembers(SpeakerIndex speaker) const;

    bool operator==(const Household&) const = default;
};

// The main speaker leaves its group. When it coordinated, the next member takes over what the group plays.
void leaveGroup(Household& household, SpeakerIndex main);
// The main speaker leaves its group and joins the group `coordinator` coordinates.
void joinGroup(Household& household, SpeakerIndex main, SpeakerIndex coordinator);

QString wireName(TransportState state);
QString wireName(PlayMode mode);
std::optional<TransportState> transportStateFromWire(const QString& text);
std::optional<PlayMode> playModeFromWire(const QString& text);

} // namespace tessary::sim
