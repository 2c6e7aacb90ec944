// SonosClient over the real transport against a simulated household: a group of three whose coordinator is
// listed second and which holds a stereo pair, a home theatre with satellites playing radio alone, and a
// Boost. Every operation goes over the wire, and what it reads or changes is checked against the simulator's
// own state and request log.
#include "SonosKit/SonosClient.h"
#include "SonosKit/URLSessionTransport.h"

#include "tests/support/QtPrinters.h"
#include "tests/support/SimulatorFixture.h"
#include "tools/sim/Favorites.h"
#include "tools/sim/HouseholdFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <type_traits>
#include <variant>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace tessary {

// Printers for failed expectations, found by argument-dependent lookup.
inline std::string shown(const std::optional<QString>& value) {
    // Shows a present text in quotes and an empty optional as "absent", so a missing field is
    // never confused with an empty string.
    return value ? '"' + value->toStdString() + '"' : "absent";
}
// gtest finds these PrintTo overloads through argument-dependent lookup because they live in the
// namespace of the printed types.
inline void PrintTo(const MediaInfo& info, std::ostream* out) {
    *out << "{uri " << shown(info.uri) << ", title " << shown(info.title) << '}';
}
inline void PrintTo(const TrackInfo& info, std::ostream* out) {
    // Durations are truncated to whole seconds, so 240.9 s prints as "240 s".
    auto seconds = [](const std::optional<Duration>& value) {
        return value ? std::to_string(std::chrono::duration_cast<std::chrono::seconds>(*value).count()) + " s"
                     : std::string("absent");
    };
    *out << "{uri " << shown(info.uri) << ", title " << shown(info.title) << ", artist " << shown(info.artist)
         << ", streamContent " << shown(info.streamContent) << ", album " << shown(info.album)
         << ", duration " << seconds(info.duration) << ", position " << seconds(info.position) << ", artURI "
         << shown(info.artURI) << '}';
}
inline void PrintTo(const ZoneMember& member, std::ostream* out) {
    *out << '{' << member.uuid.toStdString() << ", " << member.zoneName.toStdString() << ", "
         << member.ip.toStdString() << '}';
}
// Prints the coordinator's UUID and member, then each member in list order.
inline void PrintTo(const ZoneGroup& group, std::ostream* out) {
    *out << "{coordinator " << group.coordinatorUUID.toStdString() << ' ';
    PrintTo(group.coordinator, out);
    *out << ", members";
    for (const auto& member : group.members) {
        *out << ' ';
        PrintTo(member, out);
    }
    *out << '}';
}
// One group per line, so a mismatch in a topology reads group by group.
inline void PrintTo(const Topology& topology, std::ostream* out) {
    for (const auto& group : topology.groups) {
        PrintTo(group, out);
        *out << '\n';
    }
}
inline void PrintTo(const Favorite& favorite, std::ostream* out) {
    *out << '{' << favorite.id.toStdString() << ", " << favorite.title.toStdString() << ", "
         << favorite.uri.toStdString() << ", " << favorite.detail.toStdString() << ", "
         << caseName(favorite.kind).toStdString() << ", service "
         << (favorite.serviceID ? std::to_string(*favorite.serviceID) : "none") << ", metadata "
         << favorite.metadata.toStdString() << '}';
}
// if constexpr keeps the value branch from being compiled for SonosResult<void>, which has no
// value to print. Other values go back through gtest's printer, which reaches the overloads above.
template <typename T>
void PrintTo(const SonosResult<T>& result, std::ostream* out) {
    if (!result) {
        *out << result.error().description().toStdString();
    } else if constexpr (std::is_void_v<T>) {
        *out << "ok";
    } else {
        *out << ::testing::PrintToString(result.value());
    }
}

namespace {

const QString kKitchen = u"127.0.0.2"_s;
// Living Room's address; "the group's coordinator, listed second" holds for the group in
// kHouseholdJson.
const QString kLivingRoom = u"127.0.0.3"_s; // the group's coordinator, listed second
const QString kDen = u"127.0.0.4"_s;        // the left half of a stereo pair; the right half is 127.0.0.5
const QString kLounge = u"127.0.0.6"_s;     // alone, with satellites at 127.0.0.7-9
const QString kLivingRoomUUID = u"RINCON_000E58A2000201400"_s;
const QString kLoungeUUID = u"RINCON_000E58A2000501400"_s;
// Positions in the household's speakers list, in kHouseholdJson order. Index 3 is Den's right
// half, so Lounge is 4.
constexpr sim::SpeakerIndex kKitchenIndex = 0, kLivingRoomIndex = 1, kDenIndex = 2, kLoungeIndex = 4;

// Kitchen starts at volume 10 and muted. Living Room plays the second of its three queue tracks,
// "So What". Lounge plays a radio stream. The five favorites are listed in the order the favorites
// test expects.
const QByteArray kHouseholdJson = R"({
  "speakers": [
    { "room": "Kitchen", "mac": "000E58A20001", "ip": "127.0.0.2", "volume": 10, "mute": true },
    { "room": "Living Room", "mac": "000E58A20002", "ip": "127.0.0.3", "volume": 20, "transport": "PLAYING",
      "playMode": "REPEAT_ALL", "plays": { "source": "queue", "track": 2 },
      "queue": [
        { "title": "Blue in Green", "artist": "Miles Davis", "uri": "x-file-cifs://nas/jazz/01.flac" },
        { "title": "So What", "artist": "Miles Davis", "uri": "x-file-cifs://nas/jazz/02.flac" },
        { "title": "Naima", "artist": "John Coltrane", "uri": "x-file-cifs://nas/jazz/03.flac" }
      ] },
    { "room": "Den", "mac": "000E58A20003", "ip": "127.0.0.4", "volume": 33 },
    { "room": "Den", "mac": "000E58A20004", "ip": "127.0.0.5", "bond": "RF" },
    { "room": "Lounge", "model": "Sonos Arc", "mac": "000E58A20005", "ip": "127.0.0.6", "volume": 40,
      "plays": { "source": "radio", "uri": "x-sonosapi-stream:s6712?sid=254&flags=32",
                 "station": "Night Owl Radio", "streamContent": "Talk Talk - Life's What You Make It" } },
    { "room": "Lounge", "model": "Sonos One SL", "mac": "000E58A20006", "ip": "127.0.0.7", "bond": "LR" },
    { "room": "Lounge", "model": "Sonos One SL", "mac": "000E58A20007", "ip": "127.0.0.8", "bond": "RR" },
    { "room": "Lounge", "model": "Sonos Sub", "mac": "000E58A20008", "ip": "127.0.0.9", "bond": "SW" },
    { "room": "BOOST", "model": "Sonos Boost", "mac": "000E58A20009", "ip": "127.0.0.10", "bridge": true }
  ],
  "groups": [ { "coordinator": "Living Room", "members": ["Kitchen", "Living Room", "Den"] } ],
  "favorites": [
    { "kind": "station", "title": "Radio Paradise", "uri": "x-sonosapi-stream:s13606?sid=254&flags=32",
      "streamContent": "Kate Bush - Running Up That Hill" },
    { "kind": "playlist", "title": "Late Night Jazz", "uri": "x-rincon-cpcontainer:1006206cplaylist%3a42",
      "tracks": [
        { "title": "Round Midnight", "artist": "Thelonious Monk", "uri": "x-file-cifs://nas/late/01.flac" },
        { "title": "In a Sentimental Mood", "artist": "Duke Ellington", "uri": "x-file-cifs://nas/late/02.flac" }
      ] },
    { "kind": "album", "title": "A Love Supreme", "artist": "John Coltrane",
      "uri": "x-rincon-cpcontainer:1004206calbum%3a7ok?sid=9&flags=8300&sn=1" },
    { "kind": "track", "title": "Take Five", "artist": "The Dave Brubeck Quartet",
      "uri": "x-sonos-spotify:spotify%3atrack%3a1YQ?sid=12&flags=8224&sn=1" },
    { "kind": "shortcut", "title": "Daily Mix 1" }
  ]
})";

// A request as the simulator logged it, without its time.
struct Sent {
    // The speaker's address, service name, action and arguments, all as the simulator logged them.
    QString speaker;
    QString service;
    QString action;
    sim::Arguments arguments;

    // Defaulted equality lets whole request lists be compared with EXPECT_EQ.
    bool operator==(const Sent&) const = default;
};

// Prints as "address service#action name=value …", one request per line of a failure message.
void PrintTo(const Sent& sent, std::ostream* out) {
    *out << sent.speaker.toStdString() << ' ' << sent.service.toStdString() << '#'
         << sent.action.toStdString();
    for (const auto& [name, value] : sent.arguments) {
        *out << ' ' << name.toStdString() << '=' << value.toStdString();
    }
}

// Drops each logged request's time and keeps its order, so lists can be compared without the
// clock.
std::vector<Sent> sent(const std::vector<sim::LoggedRequest>& requests) {
    std::vector<Sent> result;
    for (const auto& request : requests) {
        result.push_back({request.speaker, request.service, request.action, request.arguments});
    }
    return result;
}

// The argument set sent by commands that take only the instance.
const sim::Arguments kInstance = {{u"InstanceID"_s, u"0"_s}};
const sim::Arguments kPlayArguments = {{u"InstanceID"_s, u"0"_s}, {u"Speed"_s, u"1"_s}};

class SonosClientIntegration : public test::SimulatorFixture {
protected:
    void SetUp() override {
        test::SimulatorFixture::SetUp();
        // The household is parsed from kHouseholdJson for every test, so each test starts from the
        // same state however earlier tests changed theirs.
        auto file = sim::parseHousehold(kHouseholdJson, {});
        ASSERT_TRUE(file.ok()) << file.error.toStdString();
        ASSERT_NO_FATAL_FAILURE(start(std::move(file.household)));
    }

    // The favorite as the client read it from the household.
    Favorite favorite(const QString& title) {
        // Reading favorites goes over the wire and adds a Browse to the log, so callers clear the
        // log before the request sequence they check.
        const auto all = run(client.favorites(kKitchen));
        if (!all || !*all) {
            ADD_FAILURE() << "favorites could not be read";
            // ADD_FAILURE is not fatal, so an empty Favorite is returned and the test goes on to
            // report further mismatches.
            return Favorite({}, {}, {}, {}, {});
        }
        const auto& list = all->value();
        const auto found = std::find_if(list.begin(), list.end(),
                                        [&](const Favorite& candidate) { return candidate.title == title; });
        if (found == list.end()) {
            ADD_FAILURE() << "no favorite " << title.toStdString();
            return Favorite({}, {}, {}, {}, {});
        }
        return *found;
    }

    // One client for all tests of this fixture, with a 5 s transport timeout.
    SonosClient client{std::make_shared<URLSessionTransport>(5s)};
};

TEST_F(SonosClientIntegration, TopologyListsTheVisibleMembersWithTheirCoordinatorsFromEverySpeaker) {
    const ZoneMember kitchenMember{u"RINCON_000E58A2000101400"_s, u"Kitchen"_s, kKitchen};
    const ZoneMember livingRoomMember{kLivingRoomUUID, u"Living Room"_s, kLivingRoom};
    const ZoneMember denMember{u"RINCON_000E58A2000301400"_s, u"Den"_s, kDen};
    const ZoneMember loungeMember{kLoungeUUID, u"Lounge"_s, kLounge};
    // The right half of Den, Lounge's satellites and the Boost are no members; the Boost is no group.
    const Topology expected{{
        {kLivingRoomUUID, livingRoomMember, {kitchenMember, livingRoomMember, denMember}},
        {kLoungeUUID, loungeMember, {loungeMember}},
    }};

    // Both ZoneGroupState forms must give the same topology, whichever of the four visible
    // speakers is asked.
    for (const auto form : {sim::ZoneGroupStateForm::current, sim::ZoneGroupStateForm::older}) {
        // change edits the running simulator's household in place; the next request sees the new
        // form.
        simulator->change([form](sim::Household& household) { household.zoneGroupStateForm = form; });
        for (const auto& ip : {kKitchen, kLivingRoom, kDen, kLounge}) {
            simulator->clearLog();
            const auto topology = run(client.topology(ip));

            ASSERT_TRUE(topology.has_value());
            EXPECT_EQ(*topology, SonosResult<Topology>(expected))
                << ip.toStdString() << " form " << int(form);
            // Exactly one GetZoneGroupState, to the speaker asked, with no arguments and no
            // follow-up request.
            EXPECT_EQ(sent(simulator->requests()),
                      (std::vector<Sent>{{ip, u"ZoneGroupTopology"_s, u"GetZoneGroupState"_s, {}}}));
        }
    }
}

TEST_F(SonosClientIntegration, FavoritesListEveryFavoriteWithItsKindAndService) {
    struct Row {
        const char16_t* id;
        const char16_t* title;
        const char16_t* uri;
        const char16_t* detail;
        FavoriteKind kind;
        std::optional<qint64> serviceID;
    };
    // Rows follow the household's favorites in order. The ids run from FV:2/21 upward.
    const std::vector<Row> rows = {
        // The service of the station and the track comes from "sid"; the track's metadata would say 9.
        {u"FV:2/21", u"Radio Paradise", u"x-sonosapi-stream:s13606?sid=254&flags=32", u"TuneIn Station",
         FavoriteKind::station, 254},
        // Without "sid", from the account token SA_RINCON2311_ of the metadata.
        {u"FV:2/22", u"Late Night Jazz", u"x-rincon-cpcontainer:1006206cplaylist%3a42", u"Spotify Playlist",
         FavoriteKind::playlist, 9},
        {u"FV:2/23", u"A Love Supreme", u"x-rincon-cpcontainer:1004206calbum%3a7ok?sid=9&flags=8300&sn=1",
         u"Spotify Album", FavoriteKind::album, 9},
        {u"FV:2/24", u"Take Five", u"x-sonos-spotify:spotify%3atrack%3a1YQ?sid=12&flags=8224&sn=1",
         u"Spotify Track", FavoriteKind::track, 12},
        {u"FV:2/25", u"Daily Mix 1", u"", u"Spotify", FavoriteKind::other, 9},
    };
    // The simulator's own favorites give the metadata each favorite is expected to carry back.
    const auto simulated = simulator->household().favorites;
    ASSERT_EQ(simulated.size(), rows.size());

    const auto favorites = run(client.favorites(kDen));

    ASSERT_TRUE(favorites && *favorites)
        << (favorites ? ::testing::PrintToString(*favorites) : "did not end");
    const auto& list = favorites->value();
    // qsizetype matches the list's size type, so the comparison compiles without a sign warning.
    ASSERT_EQ(list.size(), qsizetype(rows.size()));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& row = rows[i];
        // The metadata arrives escaped twice and is handed back exactly as the speaker holds it.
        const Favorite expected(QString::fromUtf16(row.id), QString::fromUtf16(row.title),
                                QString::fromUtf16(row.uri), sim::favoriteMetaData(simulated[i]),
                                QString::fromUtf16(row.detail));
        // Kind and serviceID are checked on their own lines, so a mismatch names the field and the
        // row index.
        EXPECT_EQ(list[qsizetype(i)], expected);
        EXPECT_EQ(list[qsizetype(i)].kind, row.kind) << i;
        EXPECT_EQ(list[qsizetype(i)].serviceID, row.serviceID) << i;
    }
    // A single Browse of FV:2 starting at 0, asking for 100 entries with every field and no sort.
    EXPECT_EQ(sent(simulator->requests()), (std::vector<Sent>{{kDen,
                                                               u"ContentDirectory"_s,
                                                               u"Browse"_s,
                                                               {{u"ObjectID"_s, u"FV:2"_s},
                                                                {u"BrowseFlag"_s, u"BrowseDirectChildren"_s},
                                                                {u"Filter"_s, u"*"_s},
                                                                {u"StartingIndex"_s, u"0"_s},
                                                                {u"RequestedCount"_s, u"100"_s},
                                                                {u"SortCriteria"_s, QString()}}}}));

    // One page only: of 150 favorites the first 100 arrive.
    simulator->change([](sim::Household& household) {
        // Copies the first favorite up to 150 entries and renumbers their ids FV:2/21 through
        // FV:2/170. The hundredth of them, index 99, is then FV:2/120.
        const auto first = household.favorites.front();
        household.favorites.resize(150, first);
        for (std::size_t i = 0; i < household.favorites.size(); ++i) {
            household.favorites[i].id = u"FV:2/%1"_s.arg(i + 21);
        }
    });
    const auto page = run(client.favorites(kDen));
    ASSERT_TRUE(page && *page);
    // Exactly 100 arrive, so the client asks for no second page.
    ASSERT_EQ(page->value().size(), 100);
    EXPECT_EQ(page->value().back().id, u"FV:2/120"_s);
}

// Any reply of a reading operation, so that one table holds them all.
using Reply =
    std::variant<TransportState, QSet<QString>, std::optional<PlayMode>, MediaInfo, TrackInfo, int, bool>;

// Turns a typed result into a Reply so that one row type can hold every reading. A failure passes
// through with its error unchanged.
template <typename T>
Task<SonosResult<Reply>> asReply(Task<SonosResult<T>> task) {
    auto result = co_await std::move(task);
    if (!result) {
        co_return Failure{result.error()};
    }
    co_return Reply(std::move(result).value());
}

// The position moves while a queue plays; the table compares the rest of the track.
Task<SonosResult<TrackInfo>> trackWithoutPosition(const SonosClient& client, QString ip) {
    // Clearing the position makes the whole TrackInfo comparable while a queue plays. The position
    // itself is checked once after the table.
    auto result = co_await client.trackInfo(std::move(ip));
    if (result) {
        result.value().position.reset();
    }
    co_return result;
}

TEST_F(SonosClientIntegration, EveryReadingReturnsWhatTheAskedSpeakerReports) {
    using Ask = std::function<Task<SonosResult<Reply>>(const QString&)>;
    // Each Ask captures the fixture's client by reference; it runs only inside the loop below,
    // while the client lives.
    const Ask transportState = [&](const QString& ip) { return asReply(client.transportState(ip)); };
    const Ask transportActions = [&](const QString& ip) { return asReply(client.transportActions(ip)); };
    const Ask playMode = [&](const QString& ip) { return asReply(client.playMode(ip)); };
    const Ask mediaInfo = [&](const QString& ip) { return asReply(client.mediaInfo(ip)); };
    const Ask trackInfo = [&](const QString& ip) { return asReply(trackWithoutPosition(client, ip)); };
    const Ask speakerVolume = [&](const QString& ip) { return asReply(client.speakerVolume(ip)); };
    const Ask groupVolume = [&](const QString& ip) { return asReply(client.groupVolume(ip)); };
    const Ask isMuted = [&](const QString& ip) { return asReply(client.isMuted(ip)); };
    // Builds the UPnP failure a speaker returns when it refuses a reading.
    const auto refused = [](qint64 code) { return SonosResult<Reply>(Failure{SonosError::upnp(code)}); };
    // The household gives its tracks no album and the simulator's default length of four minutes.
    const TrackInfo soWhat{.uri = u"x-file-cifs://nas/jazz/02.flac"_s,
                           .title = u"So What"_s,
                           .artist = u"Miles Davis"_s,
                           .duration = std::chrono::seconds(240)};
    const auto stream = u"x-sonosapi-stream:s6712?sid=254&flags=32"_s;

    struct Row {
        const char* name;
        Ask ask;
        QString ip;
        SonosResult<Reply> expected;
    };
    // The group volume row expects the average of 10, 20 and 33: 63 / 3 is 21.
    const std::vector<Row> rows = {
        {"transport state of the coordinator", transportState, kLivingRoom, Reply(TransportState::playing)},
        {"a member reports its coordinator's", transportState, kKitchen, Reply(TransportState::playing)},
        {"a speaker alone", transportState, kLounge, Reply(TransportState::stopped)},
        {"actions of a coordinator playing its queue", transportActions, kLivingRoom,
         Reply(QSet<QString>{u"Set"_s, u"Stop"_s, u"Pause"_s, u"Play"_s, u"X_DLNA_SeekTime"_s, u"Next"_s,
                             u"Previous"_s, u"X_DLNA_SeekTrackNr"_s})},
        {"actions of a member", transportActions, kDen, Reply(QSet<QString>{u"Stop"_s, u"Play"_s})},
        {"actions of a radio stream", transportActions, kLounge,
         Reply(QSet<QString>{u"Set"_s, u"Stop"_s, u"Pause"_s, u"Play"_s})},
        {"play mode of the coordinator", playMode, kLivingRoom, Reply(std::optional(PlayMode::repeatAll))},
        {"a member reports its coordinator's", playMode, kKitchen, Reply(std::optional(PlayMode::repeatAll))},
        {"a speaker alone", playMode, kLounge, Reply(std::optional(PlayMode::normal))},
        {"media of a queue", mediaInfo, kLivingRoom,
         Reply(MediaInfo{u"x-rincon-queue:"_s + kLivingRoomUUID + u"#0"_s, std::nullopt})},
        {"media of a member: its coordinator", mediaInfo, kKitchen,
         Reply(MediaInfo{u"x-rincon:"_s + kLivingRoomUUID, std::nullopt})},
        {"media of a radio stream", mediaInfo, kLounge, Reply(MediaInfo{stream, u"Night Owl Radio"_s})},
        {"track of the queue", trackInfo, kLivingRoom, Reply(soWhat)},
        {"a member reports its coordinator's", trackInfo, kDen, Reply(soWhat)},
        // A station puts its URI where the title would be; only streamContent says what is on.
        {"track of a radio stream", trackInfo, kLounge,
         Reply(TrackInfo{stream, stream, std::nullopt, u"Talk Talk - Life's What You Make It"_s})},
        {"volume of a member", speakerVolume, kKitchen, Reply(10)},
        {"volume of the coordinator", speakerVolume, kLivingRoom, Reply(20)},
        {"volume of a stereo pair", speakerVolume, kDen, Reply(33)},
        {"group volume: the members' average", groupVolume, kLivingRoom, Reply(21)},
        {"group volume is the coordinator's to tell", groupVolume, kKitchen, refused(800)},
        {"mute of a muted member", isMuted, kKitchen, Reply(true)},
        {"mute of the coordinator", isMuted, kLivingRoom, Reply(false)},
        {"mute of a stereo pair", isMuted, kDen, Reply(false)},
    };
    // Each reading sends exactly one request, and only to the asked speaker. A member reporting
    // its coordinator's state is answered by the member itself.
    for (const auto& row : rows) {
        simulator->clearLog();
        const auto reply = run(row.ask(row.ip));

        ASSERT_TRUE(reply.has_value()) << row.name;
        EXPECT_EQ(*reply, row.expected) << row.name << " (" << row.ip.toStdString() << ')';
        const auto requests = simulator->requests();
        ASSERT_EQ(requests.size(), 1u) << row.name;
        EXPECT_EQ(requests[0].speaker, row.ip) << row.name;
    }

    // Reads the track again with its position, which must be present and within the 240 s track.
    const auto playing = run(client.trackInfo(kLivingRoom));
    ASSERT_TRUE(playing && *playing);
    ASSERT_TRUE(playing->value().position);
    EXPECT_LE(*playing->value().position, std::chrono::seconds(240));
}

// The simulator's state that a command changes, as text.
using Probe = std::function<QString(const sim::Household&)>;

// Each Probe reads the simulator's state for one speaker as text, so a row can give its state
// before and after as plain strings.
Probe transportOf(sim::SpeakerIndex index) {
    return [index](const sim::Household& household) {
        return sim::wireName(household.speakers[index].transport);
    };
}

// trackIndex counts from zero. Living Room's second track, index 1, reads "2", the same numbering
// as "track": 2 in the household.
Probe trackNumberOf(sim::SpeakerIndex index) {
    return [index](const sim::Household& household) {
        return QString::number(household.speakers[index].trackIndex + 1);
    };
}

Probe playModeOf(sim::SpeakerIndex index) {
    return [index](const sim::Household& household) {
        return sim::wireName(household.speakers[index].playMode);
    };
}

// Kitchen, Living Room, Den.
Probe groupVolumes() {
    // Volumes of the group's three speakers, space-separated: the household starts at "10 20 33".
    return [](const sim::Household& household) {
        return u"%1 %2 %3"_s.arg(household.speakers[kKitchenIndex].volume)
            .arg(household.speakers[kLivingRoomIndex].volume)
            .arg(household.speakers[kDenIndex].volume);
    };
}

Probe groupMutes() {
    // One digit per speaker, 1 for muted. Only Kitchen starts muted, giving "100".
    return [](const sim::Household& household) {
        QString text;
        for (const auto index : {kKitchenIndex, kLivingRoomIndex, kDenIndex}) {
            text += household.speakers[index].muted ? u'1' : u'0';
        }
        return text;
    };
}

TEST_F(SonosClientIntegration, EveryCommandReachesTheSpeakerAndChangesWhatItDoes) {
    const QStringList group = {kKitchen, kLivingRoom, kDen};
    const auto rendering = u"RenderingControl"_s;
    const auto transport = u"AVTransport"_s;
    // Builds the SetVolume request expected at one address; every member gets the same channel and
    // value.
    const auto volume = [&](const QString& ip, const QString& value) {
        return Sent{ip,
                    rendering,
                    u"SetVolume"_s,
                    {{u"InstanceID"_s, u"0"_s}, {u"Channel"_s, u"Master"_s}, {u"DesiredVolume"_s, value}}};
    };
    const auto mute = [&](const QString& ip, const QString& value) {
        return Sent{ip,
                    rendering,
                    u"SetMute"_s,
                    {{u"InstanceID"_s, u"0"_s}, {u"Channel"_s, u"Master"_s}, {u"DesiredMute"_s, value}}};
    };

    struct Row {
        const char* name;
        std::function<Task<SonosResult<void>>()> command;
        SonosResult<void> expected;
        std::vector<Sent> requests; // ordered by address
        // Reads the state that the command should change, before and after it runs.
        Probe probe;
        const char16_t* before;
        const char16_t* after;
    };
    // In this order: each row starts from the state the row before left.
    const std::vector<Row> rows = {
        {"pause",
         [&] { return client.pause(kLivingRoom); },
         {},
         {{kLivingRoom, transport, u"Pause"_s, kInstance}},
         transportOf(kLivingRoomIndex),
         u"PLAYING",
         u"PAUSED_PLAYBACK"},
        {"play",
         [&] { return client.play(kLivingRoom); },
         {},
         {{kLivingRoom, transport, u"Play"_s, kPlayArguments}},
         transportOf(kLivingRoomIndex),
         u"PAUSED_PLAYBACK",
         u"PLAYING"},
        {"next",
         [&] { return client.next(kLivingRoom); },
         {},
         {{kLivingRoom, transport, u"Next"_s, kInstance}},
         trackNumberOf(kLivingRoomIndex),
         u"2",
         u"3"},
        {"previous",
         [&] { return client.previous(kLivingRoom); },
         {},
         {{kLivingRoom, transport, u"Previous"_s, kInstance}},
         trackNumberOf(kLivingRoomIndex),
         u"3",
         u"2"},
        {"stop",
         [&] { return client.stop(kLivingRoom); },
         {},
         {{kLivingRoom, transport, u"Stop"_s, kInstance}},
         transportOf(kLivingRoomIndex),
         u"PLAYING",
         u"STOPPED"},
        {"play on a member is refused",
         [&] { return client.play(kKitchen); },
         Failure{SonosFailure(SonosError::upnp(800))},
         {{kKitchen, transport, u"Play"_s, kPlayArguments}},
         transportOf(kLivingRoomIndex),
         u"STOPPED",
         u"STOPPED"},
        {"set play mode",
         [&] { return client.setPlayMode(PlayMode::shuffleNoRepeat, kLivingRoom); },
         {},
         {{kLivingRoom,
           transport,
           u"SetPlayMode"_s,
           {{u"InstanceID"_s, u"0"_s}, {u"NewPlayMode"_s, u"SHUFFLE_NOREPEAT"_s}}}},
         playModeOf(kLivingRoomIndex),
         u"REPEAT_ALL",
         u"SHUFFLE_NOREPEAT"},
        {"volume of every member",
         [&] { return client.setVolume(45, group); },
         {},
         {volume(kKitchen, u"45"_s), volume(kLivingRoom, u"45"_s), volume(kDen, u"45"_s)},
         groupVolumes(),
         u"10 20 33",
         u"45 45 45"},
        {"mute every member",
         [&] { return client.setMute(true, group); },
         {},
         {mute(kKitchen, u"1"_s), mute(kLivingRoom, u"1"_s), mute(kDen, u"1"_s)},
         groupMutes(),
         u"100",
         u"111"},
        {"unmute every member",
         [&] { return client.setMute(false, group); },
         {},
         {mute(kKitchen, u"0"_s), mute(kLivingRoom, u"0"_s), mute(kDen, u"0"_s)},
         groupMutes(),
         u"111",
         u"000"},
    };
    // The state before is checked as well, so a row that depends on an earlier row's effect fails
    // loudly if that effect was missing.
    for (const auto& row : rows) {
        EXPECT_EQ(row.probe(simulator->household()), QString::fromUtf16(row.before)) << row.name;
        simulator->clearLog();
        const auto result = run(row.command());

        ASSERT_TRUE(result.has_value()) << row.name;
        EXPECT_EQ(*result, row.expected) << row.name;
        // A command to several speakers sends them all at once, so they arrive in any order.
        auto requests = sent(simulator->requests());
        std::stable_sort(requests.begin(), requests.end(),
                         [](const Sent& a, const Sent& b) { return a.speaker < b.speaker; });
        EXPECT_EQ(requests, row.requests) << row.name;
        // The probe must show the change in the simulator, not just an accepted reply.
        EXPECT_EQ(row.probe(simulator->household()), QString::fromUtf16(row.after)) << row.name;
    }
}

TEST_F(SonosClientIntegration, PlayingAContainerFavoriteLoadsItIntoTheQueueAndPlaysIt) {
    // favorite() logs its own Browse, which is cleared before the command under test runs.
    const auto playlist = favorite(u"Late Night Jazz"_s);
    // The playlist is the second favorite in the household, and the simulator holds its tracks.
    const auto tracks = simulator->household().favorites[1].tracks;
    ASSERT_EQ(tracks.size(), 2u);
    simulator->clearLog();

    // The coordinator's UUID is passed in, and it reappears in the queue URI set by
    // SetAVTransportURI.
    const auto result = run(client.playFavorite(playlist, kLivingRoom, kLivingRoomUUID));

    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, SonosResult<void>());
    const auto requests = simulator->requests();
    const auto transport = u"AVTransport"_s;
    EXPECT_EQ(sent(requests), (std::vector<Sent>{
                                  {kLivingRoom, transport, u"RemoveAllTracksFromQueue"_s, kInstance},
                                  {kLivingRoom,
                                   transport,
                                   u"AddURIToQueue"_s,
                                   {{u"InstanceID"_s, u"0"_s},
                                    {u"EnqueuedURI"_s, u"x-rincon-cpcontainer:1006206cplaylist%3a42"_s},
                                    {u"EnqueuedURIMetaData"_s, playlist.metadata},
                                    {u"DesiredFirstTrackNumberEnqueued"_s, u"1"_s},
                                    {u"EnqueueAsNext"_s, u"1"_s}}},
                                  {kLivingRoom,
                                   transport,
                                   u"SetAVTransportURI"_s,
                                   {{u"InstanceID"_s, u"0"_s},
                                    {u"CurrentURI"_s, u"x-rincon-queue:RINCON_000E58A2000201400#0"_s},
                                    {u"CurrentURIMetaData"_s, QString()}}},
                                  {kLivingRoom, transport, u"Play"_s, kPlayArguments},
                              }));
    // Stops the test if the count differs, since the timing check below indexes the third and
    // fourth requests.
    ASSERT_EQ(requests.size(), 4u);
    // The log's clock counts whole milliseconds, so 200 ms may read as 199.
    EXPECT_GE(requests[3].timeMs - requests[2].timeMs, 199) << "the settle wait comes before Play";

    // The queue's three tracks are gone: it holds the playlist alone, from its first track, and plays.
    const auto coordinator = simulator->speaker(kLivingRoomIndex);
    // The queue held three tracks before and now equals the playlist's two. Source, track index
    // and transport confirm it plays from the first.
    EXPECT_EQ(coordinator.queue, tracks);
    EXPECT_EQ(coordinator.source.kind, sim::SourceKind::queue);
    EXPECT_EQ(coordinator.trackIndex, 0);
    EXPECT_EQ(coordinator.transport, sim::TransportState::playing);
}

TEST_F(SonosClientIntegration, PlayingAStationRetriesPlayWhileTheSpeakerRefusesWith701) {
    const auto station = favorite(u"Radio Paradise"_s);
    struct Row {
        const char* name;
        int refusals; // Play requests the speaker refuses with 701 before it accepts one
        std::size_t plays;
        sim::TransportState transport;
    };
    // With two refusals the third Play is accepted. With ten the client stops after four Plays,
    // and still reports success.
    const std::vector<Row> rows = {
        {"accepted at the third attempt", 2, 3, sim::TransportState::playing},
        // Given up after the fourth attempt without an error: the source is set, the speaker stays stopped.
        {"refused every time", 10, 4, sim::TransportState::stopped},
    };
    for (const auto& row : rows) {
        // Sets how many Play requests the Lounge refuses before the row runs; the simulator counts
        // this down.
        simulator->change([&row](sim::Household& household) {
            household.speakers[kLoungeIndex].playFailures = row.refusals;
        });
        simulator->clearLog();

        const auto result = run(client.playFavorite(station, kLounge, kLoungeUUID));

        ASSERT_TRUE(result.has_value()) << row.name;
        EXPECT_EQ(*result, SonosResult<void>()) << row.name;
        const auto requests = simulator->requests();
        std::vector<Sent> expected = {{kLounge,
                                       u"AVTransport"_s,
                                       u"SetAVTransportURI"_s,
                                       {{u"InstanceID"_s, u"0"_s},
                                        {u"CurrentURI"_s, u"x-sonosapi-stream:s13606?sid=254&flags=32"_s},
                                        {u"CurrentURIMetaData"_s, station.metadata}}}};
        // One SetAVTransportURI followed by row.plays identical Play requests: four entries for
        // the first row, five for the second.
        expected.resize(row.plays + 1, {kLounge, u"AVTransport"_s, u"Play"_s, kPlayArguments});
        EXPECT_EQ(sent(requests), expected) << row.name;
        ASSERT_EQ(requests.size(), row.plays + 1) << row.name;
        // The first Play follows the source by a settle wait of 199 to 500 ms.
        const auto settle = requests[1].timeMs - requests[0].timeMs;
        EXPECT_GE(settle, 199) << row.name;
        EXPECT_LT(settle, 500) << row.name;
        // Each retried Play waits 499 to 800 ms after the one before it.
        for (std::size_t i = 2; i < requests.size(); ++i) {
            const auto gap = requests[i].timeMs - requests[i - 1].timeMs;
            EXPECT_GE(gap, 499) << row.name << ": Play " << i;
            EXPECT_LT(gap, 800) << row.name << ": Play " << i;
        }

        const auto speaker = simulator->speaker(kLoungeIndex);
        EXPECT_EQ(speaker.source.kind, sim::SourceKind::radio) << row.name;
        EXPECT_EQ(speaker.source.uri, station.uri) << row.name;
        EXPECT_EQ(speaker.source.station, u"Radio Paradise"_s) << row.name;
        EXPECT_EQ(speaker.transport, row.transport) << row.name;
        // The refusals left over: 2 - min(2, 3) = 0, and 10 - min(10, 4) = 6.
        EXPECT_EQ(speaker.playFailures, row.refusals - std::min(row.refusals, int(row.plays))) << row.name;
    }
}

} // namespace
} // namespace tessary
