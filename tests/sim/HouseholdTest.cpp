// The simulated household against the wire: groups and their coordinator, bonded speakers and a zone bridge
// in the zone-group state, the favorites of a Browse, the queue, the group volume and a Play that has to be
// retried, all checked with plain POSIX clients.
#include "tests/sim/WireClient.h"
#include "tests/support/PrivateNetwork.h"
#include "tests/support/QtPrinters.h"
#include "tools/sim/Favorites.h"
#include "tools/sim/HouseholdFile.h"
#include "tools/sim/Simulator.h"

#include <QCoreApplication>
#include <QDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace tessary::sim {
namespace {

using Values = std::vector<std::pair<QString, QString>>;

// Den coordinates Kitchen, itself (a stereo pair) and Hall; the group's ID starts with Kitchen's UUID. The
// Living Room is a home theatre with two satellites; the Boost is a bridge.
enum Room : SpeakerIndex { kitchen, den, denRight, hall, livingRoom, livingRear, livingSub, boost };

// Runs a Simulator built from this inline household and talks to its speakers over TCP on port
// 1400, with SOAP calls and plain GETs. The speakers are listed in the order of the Room enum, so
// its values serve as speaker indexes and, through addressOf and uuidOf, as addresses and UUIDs.
// Each HouseholdTest parses and starts a fresh simulator. call sends one action to a speaker's
// control path, value reduces the reply to one element or to "error N", and outline flattens a
// zone-group document into lines that are compared whole. Changes between requests go through
// simulator->change.
constexpr const char* kHouseholdJson = R"({
  "speakers": [
    { "room": "Kitchen", "mac": "000E58A00001", "volume": 20 },
    { "room": "Den", "mac": "000E58A00002", "volume": 40, "plays": { "source": "queue" },
      "queue": [ { "title": "So What", "artist": "Miles Davis", "duration": 562 } ] },
    { "room": "Den", "mac": "000E58A00003", "bond": "RF" },
    { "room": "Hall", "mac": "000E58A00004", "volume": 60 },
    { "room": "Living Room", "mac": "000E58A00005", "model": "Sonos Arc", "plays": { "source": "tv" } },
    { "room": "Living Room", "mac": "000E58A00006", "bond": "LR" },
    { "room": "Living Room", "mac": "000E58A00007", "bond": "SW" },
    { "room": "BOOST", "mac": "000E58A00008", "model": "Sonos Boost", "bridge": true }
  ],
  "groups": [ { "coordinator": "Den", "members": ["Kitchen", "Den", "Hall"], "id": "RINCON_000E58A0000101400:77" } ],
  "favorites": [
    { "kind": "station", "title": "Jazz & Blues", "uri": "x-sonosapi-stream:s6712?sid=254&flags=32",
      "streamContent": "Nina Simone - Feeling Good" },
    { "kind": "playlist", "title": "Late Night", "tracks": [
        { "title": "Round Midnight", "artist": "Thelonious Monk", "duration": 318 },
        { "title": "Naima", "artist": "John Coltrane", "duration": 261 } ] },
    { "kind": "album", "title": "A Love Supreme", "artist": "John Coltrane" },
    { "kind": "track", "title": "Take Five", "artist": "Dave Brubeck" },
    { "kind": "shortcut", "title": "Daily Mix" }
  ],
  "vanished": [ { "room": "Garage", "mac": "000E58A000FF" } ]
})";

// Service type URNs; controlPath takes the service name out of the fourth colon-separated field.
const QString kAvTransport = u"urn:schemas-upnp-org:service:AVTransport:1"_s;
const QString kGroupRenderingControl = u"urn:schemas-upnp-org:service:GroupRenderingControl:1"_s;
const QString kContentDirectory = u"urn:schemas-upnp-org:service:ContentDirectory:1"_s;
const QString kZoneGroupTopology = u"urn:schemas-upnp-org:service:ZoneGroupTopology:1"_s;

QString addressOf(SpeakerIndex index) {
    return u"127.0.0.%1"_s.arg(index + 2);
}

// Index plus one, padded to four digits, between fixed parts: Hall (3) gives
// RINCON_000E58A0000401400, which matches its MAC 000E58A00004 in the JSON.
QString uuidOf(SpeakerIndex index) {
    return u"RINCON_000E58A0%1"_s.arg(index + 1, 4, 10, QLatin1Char('0')) + u"01400"_s;
}

// Always starts with InstanceID 0; a call that must not carry it passes an empty list instead, as
// zoneGroupState does.
Values args(std::initializer_list<std::pair<const char*, QString>> list) {
    Values values{{u"InstanceID"_s, u"0"_s}};
    for (const auto& [name, value] : list) {
        values.emplace_back(QString::fromUtf8(name), value);
    }
    return values;
}

// The path of a service is its name in the control URL.
QByteArray controlPath(const QString& serviceType) {
    // "urn:schemas-upnp-org:service:AVTransport:1" gives AVTransport and then
    // /MediaRenderer/AVTransport/Control. ContentDirectory sits under /MediaServer and
    // ZoneGroupTopology at the root.
    const auto name = serviceType.section(QLatin1Char(':'), 3, 3).toUtf8();
    if (name == "ContentDirectory") {
        return "/MediaServer/ContentDirectory/Control";
    }
    if (name == "ZoneGroupTopology") {
        return "/ZoneGroupTopology/Control";
    }
    return "/MediaRenderer/" + name + "/Control";
}

class HouseholdTest : public ::testing::Test {
protected:
    void SetUp() override {
        TESSARY_REQUIRE_PRIVATE_NETWORK();
        // The temporary directory is only the base for relative description files, which this JSON
        // has none of.
        const auto file = parseHousehold(QByteArray(kHouseholdJson), QDir::tempPath());
        ASSERT_TRUE(file.ok()) << file.error.toStdString();
        simulator = std::make_unique<Simulator>(file.household);
        const auto error = simulator->start();
        ASSERT_FALSE(error) << error->toStdString();
    }

    test::HttpResult call(SpeakerIndex speaker, const QString& service, const QString& action,
                          const Values& arguments = args({})) {
        return test::httpExchange(
            addressOf(speaker), 1400,
            test::soapRequest(addressOf(speaker), controlPath(service), service, action, arguments));
    }

    // The value of one reply element; a UPnP error as "error N".
    QString value(SpeakerIndex speaker, const QString& service, const QString& action, const QString& element,
                  const Values& arguments = args({})) {
        // For any status but 200, the errorCode element is read, so a refused call compares as a
        // short string such as "error 800".
        const auto result = call(speaker, service, action, arguments);
        if (result.status() != 200) {
            return u"error "_s + test::firstElementText(result.body(), u"errorCode"_s);
        }
        return test::firstElementText(result.body(), element);
    }

    // Asked of Hall by default, with no arguments at all, not even InstanceID.
    QString zoneGroupState(SpeakerIndex speaker = hall) {
        return value(speaker, kZoneGroupTopology, u"GetZoneGroupState"_s, u"ZoneGroupState"_s, {});
    }

    int argc = 1;
    char name[16] = "tessary_sim";
    char* argv[2] = {name, nullptr};
    QCoreApplication application{argc, argv};
    std::unique_ptr<Simulator> simulator;
};

// One line per element of the zone-group state that a reader acts on, with the attributes that matter.
std::vector<QString> outline(const QString& document) {
    // The first start element becomes "root <name>". ZoneGroup gives its Coordinator and ID.
    // ZoneGroupMember and Satellite give ZoneName, UUID and Location, then whichever of four
    // optional attributes are present, in a fixed order. A missing SoftwareVersion or BootSeq adds
    // a marker, so the expected lines fail on it. Device elements list vanished speakers. A parse
    // error is appended last.
    std::vector<QString> lines;
    QXmlStreamReader reader(document);
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement) {
            continue;
        }
        const auto attributes = reader.attributes();
        const auto name = reader.name().toString();
        if (lines.empty()) {
            lines.push_back(u"root "_s + name);
        }
        if (name == QLatin1String("ZoneGroup")) {
            lines.push_back(u"group %1 %2"_s.arg(attributes.value(QLatin1String("Coordinator")).toString(),
                                                 attributes.value(QLatin1String("ID")).toString()));
        } else if (name == QLatin1String("ZoneGroupMember") || name == QLatin1String("Satellite")) {
            QString line =
                u"  %1 %2 %3 %4"_s.arg(name, attributes.value(QLatin1String("ZoneName")).toString(),
                                       attributes.value(QLatin1String("UUID")).toString(),
                                       attributes.value(QLatin1String("Location")).toString());
            for (const auto* optional : {"Invisible", "IsZoneBridge", "ChannelMapSet", "HTSatChanMapSet"}) {
                const auto text = attributes.value(QLatin1String(optional));
                if (!text.isEmpty()) {
                    line += u" %1=%2"_s.arg(QLatin1String(optional), text.toString());
                }
            }
            if (attributes.value(QLatin1String("SoftwareVersion")).isEmpty() ||
                attributes.value(QLatin1String("BootSeq")).isEmpty()) {
                line += u" (attributes missing)"_s;
            }
            lines.push_back(line);
        } else if (name == QLatin1String("Device")) {
            lines.push_back(u"vanished %1 %2"_s.arg(attributes.value(QLatin1String("ZoneName")).toString(),
                                                    attributes.value(QLatin1String("UUID")).toString()));
        }
    }
    if (reader.hasError()) {
        lines.push_back(u"error "_s + reader.errorString());
    }
    return lines;
}

TEST_F(HouseholdTest, ZoneGroupStateListsGroupsBondsAndTheBridgeInBothForms) {
    // Builds the line outline gives for a member: element, room, UUID and its description URL on
    // port 1400.
    const auto member = [](const char* element, const char* room, SpeakerIndex index) {
        return u"  %1 %2 %3 http://%4:1400/xml/device_description.xml"_s.arg(
            QLatin1String(element), QLatin1String(room), uuidOf(index), addressOf(index));
    };
    // Both halves of the Den pair carry the same channel map; the theatre's satellite map goes on
    // the main speaker and on both satellites.
    const auto pair = u" ChannelMapSet=%1:LF,LF;%2:RF,RF"_s.arg(uuidOf(den), uuidOf(denRight));
    const auto theatre = u" HTSatChanMapSet=%1:LF,RF;%2:LR;%3:SW"_s.arg(
        uuidOf(livingRoom), uuidOf(livingRear), uuidOf(livingSub));
    // Expected groups in order. Den coordinates the JSON group with its given ID, and the members
    // follow in index order, with the second Den speaker invisible. The Living Room and the bridge
    // each form a group whose ID is their UUID with ":85". Satellites and the bridge are
    // invisible, and the bridge also carries IsZoneBridge.
    const std::vector<QString> groups{
        u"group %1 RINCON_000E58A0000101400:77"_s.arg(uuidOf(den)),
        member("ZoneGroupMember", "Kitchen", kitchen),
        member("ZoneGroupMember", "Den", den) + pair,
        member("ZoneGroupMember", "Den", denRight) + u" Invisible=1"_s + pair,
        member("ZoneGroupMember", "Hall", hall),
        u"group %1 %1:85"_s.arg(uuidOf(livingRoom)),
        member("ZoneGroupMember", "Living Room", livingRoom) + theatre,
        member("Satellite", "Living Room", livingRear) + u" Invisible=1"_s + theatre,
        member("Satellite", "Living Room", livingSub) + u" Invisible=1"_s + theatre,
        u"group %1 %1:85"_s.arg(uuidOf(boost)),
        member("ZoneGroupMember", "BOOST", boost) + u" Invisible=1 IsZoneBridge=1"_s,
    };
    struct Case {
        ZoneGroupStateForm form;
        QString root;
        std::vector<QString> tail;
    };
    // The current form has root ZoneGroupState and lists the vanished Garage speaker; the older
    // form has root ZoneGroups and no vanished list.
    const std::vector<Case> cases{
        {ZoneGroupStateForm::current,
         u"root ZoneGroupState"_s,
         {u"vanished Garage RINCON_000E58A000FF01400"_s}},
        {ZoneGroupStateForm::older, u"root ZoneGroups"_s, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.root.toStdString());
        simulator->change([&](Household& household) { household.zoneGroupStateForm = c.form; });
        std::vector<QString> expected{c.root};
        expected.insert(expected.end(), groups.begin(), groups.end());
        expected.insert(expected.end(), c.tail.begin(), c.tail.end());
        EXPECT_EQ(outline(zoneGroupState()), expected);
    }

    // Past the household's limit the document is refused as large households do.
    const auto size = zoneGroupState().toUtf8().size();
    simulator->change([&](Household& household) { household.zoneGroupStateLimit = int(size) - 1; });
    EXPECT_EQ(zoneGroupState(), u"error 501"_s);
    simulator->change([&](Household& household) { household.zoneGroupStateLimit = int(size); });
    EXPECT_EQ(zoneGroupState().toUtf8().size(), size);
}

TEST_F(HouseholdTest, BrowseOfTheFavoritesEscapesTheResultOnceAndTheirMetadataTwice) {
    // FV:2 is the favorites container. start and count become StartingIndex and RequestedCount, so
    // the call can page.
    const auto browse = [&](int start, int count) {
        return call(kitchen, kContentDirectory, u"Browse"_s,
                    {{u"ObjectID"_s, u"FV:2"_s},
                     {u"BrowseFlag"_s, u"BrowseDirectChildren"_s},
                     {u"Filter"_s, u"*"_s},
                     {u"StartingIndex"_s, QString::number(start)},
                     {u"RequestedCount"_s, QString::number(count)},
                     {u"SortCriteria"_s, QString()}});
    };
    const auto reply = browse(0, 100);
    ASSERT_EQ(reply.status(), 200);
    const auto body = reply.body();
    // The station URI's & is &amp; inside the DIDL Result, and the whole Result is escaped again
    // for the SOAP body; the metadata inside r:resMD gets one more level of escaping.
    EXPECT_TRUE(body.contains("sid=254&amp;amp;flags=32&lt;/res&gt;"))
        << "& is &amp; in the Result, escaped again";
    EXPECT_TRUE(body.contains("&lt;r:resMD&gt;&amp;lt;DIDL-Lite ")) << "resMD is escaped twice on the wire";
    // The five favorites in the JSON, all returned by a request for 100.
    EXPECT_EQ(test::firstElementText(body, u"NumberReturned"_s), u"5"_s);
    EXPECT_EQ(test::firstElementText(body, u"TotalMatches"_s), u"5"_s);
    EXPECT_FALSE(test::firstElementText(body, u"UpdateID"_s).isEmpty());

    struct Item {
        QString id;
        QString title;
        QString res;
        QString metaClass; // upnp:class inside r:resMD
        QString descriptor;
    };
    // Expected descriptor for every favorite except the station, which has its own.
    const QString spotify = u"SA_RINCON2311_X_#Svc2311-0-Token"_s;
    const std::vector<Item> expected{
        {u"FV:2/21"_s, u"Jazz & Blues"_s, u"x-sonosapi-stream:s6712?sid=254&flags=32"_s,
         u"object.item.audioItem.audioBroadcast"_s, u"SA_RINCON65031_"_s},
        {u"FV:2/22"_s, u"Late Night"_s, u"x-rincon-cpcontainer:"_s, u"object.container.playlistContainer"_s,
         spotify},
        {u"FV:2/23"_s, u"A Love Supreme"_s, u"x-rincon-cpcontainer:"_s,
         u"object.container.album.musicAlbum"_s, spotify},
        {u"FV:2/24"_s, u"Take Five"_s, u"x-sonos-spotify:"_s, u"object.item.audioItem.musicTrack"_s, spotify},
        {u"FV:2/25"_s, u"Daily Mix"_s, QString(), u"object.container"_s, spotify},
    };
    // The Result, unescaped once by the reply's reader, is a DIDL-Lite document; each r:resMD in it,
    // unescaped once more, is one of its own.
    const auto result = test::firstElementText(body, u"Result"_s);
    // firstElementText has already unescaped the Result once, so it must be a document of its own.
    ASSERT_TRUE(test::isWellFormedXml(result.toUtf8())) << result.toStdString();
    std::vector<Item> items;
    QXmlStreamReader reader(result);
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement || reader.name() != QLatin1String("item")) {
            continue;
        }
        // Only direct children of each item are read; readElementText consumes each child, so the
        // loop ends at the item's end tag.
        Item item{reader.attributes().value(QLatin1String("id")).toString(), {}, {}, {}, {}};
        while (reader.readNextStartElement()) {
            const auto name = reader.name().toString();
            const auto text = reader.readElementText();
            if (name == QLatin1String("title")) {
                item.title = text;
            } else if (name == QLatin1String("res")) {
                // For container and track URIs only the scheme and its colon are compared; the
                // station URI is compared whole.
                item.res = text.startsWith(QLatin1String("x-rincon-cpcontainer:")) ||
                                   text.startsWith(QLatin1String("x-sonos-spotify:"))
                               ? text.section(QLatin1Char(':'), 0, 0) + QLatin1Char(':')
                               : text;
            } else if (name == QLatin1String("resMD")) {
                EXPECT_TRUE(test::isWellFormedXml(text.toUtf8())) << text.toStdString();
                // The resMD text, unescaped once by readElementText, is parsed again as its own
                // DIDL document.
                item.metaClass = test::firstElementText(text.toUtf8(), u"class"_s);
                item.descriptor = test::firstElementText(text.toUtf8(), u"desc"_s);
            }
        }
        items.push_back(item);
    }
    ASSERT_EQ(items.size(), expected.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(expected[i].title.toStdString());
        EXPECT_EQ(items[i].id, expected[i].id);
        EXPECT_EQ(items[i].title, expected[i].title);
        EXPECT_EQ(items[i].res, expected[i].res);
        EXPECT_EQ(items[i].metaClass, expected[i].metaClass);
        EXPECT_EQ(items[i].descriptor, expected[i].descriptor);
    }

    // Index 1, count 2: the second and third favorites (FV:2/22 and FV:2/23). TotalMatches still
    // counts all five.
    const auto page = browse(1, 2).body();
    EXPECT_EQ(test::firstElementText(page, u"NumberReturned"_s), u"2"_s);
    EXPECT_EQ(test::firstElementText(page, u"TotalMatches"_s), u"5"_s);
    const auto pageResult = test::firstElementText(page, u"Result"_s);
    EXPECT_TRUE(pageResult.contains(QLatin1String("id=\"FV:2/22\"")));
    EXPECT_TRUE(pageResult.contains(QLatin1String("id=\"FV:2/23\"")));
    EXPECT_FALSE(pageResult.contains(QLatin1String("id=\"FV:2/24\"")));
}

TEST_F(HouseholdTest, GroupMembersFollowTheirCoordinatorAndRefuseTransportCommands) {
    for (const auto* action : {"Play", "Pause", "Stop", "Next", "Previous", "SetPlayMode"}) {
        SCOPED_TRACE(action);
        // Play needs Speed and SetPlayMode needs NewPlayMode, so each action is refused on
        // grouping, not on a missing argument.
        const auto arguments = QByteArray(action) == "Play"          ? args({{"Speed", u"1"_s}})
                               : QByteArray(action) == "SetPlayMode" ? args({{"NewPlayMode", u"NORMAL"_s}})
                                                                     : args({});
        // Kitchen follows Den in a group and denRight is bonded to Den, so both refuse transport
        // commands with 800.
        for (const auto follower : {kitchen, denRight}) {
            EXPECT_EQ(value(follower, kAvTransport, QString::fromUtf8(action), {}, arguments),
                      u"error 800"_s);
        }
    }
    // Only the coordinator answers for the group volume; a follower gets 800.
    EXPECT_EQ(value(kitchen, kGroupRenderingControl, u"GetGroupVolume"_s, {}), u"error 800"_s);
    // A follower plays x-rincon: with its coordinator's UUID and offers only Stop and Play; Den
    // plays its own queue, #0.
    EXPECT_EQ(value(kitchen, kAvTransport, u"GetMediaInfo"_s, u"CurrentURI"_s), u"x-rincon:"_s + uuidOf(den));
    EXPECT_EQ(value(kitchen, kAvTransport, u"GetCurrentTransportActions"_s, u"Actions"_s), u"Stop, Play"_s);
    EXPECT_EQ(value(den, kAvTransport, u"GetMediaInfo"_s, u"CurrentURI"_s),
              u"x-rincon-queue:%1#0"_s.arg(uuidOf(den)));

    // Play on the coordinator reaches every group member, and each reports the coordinator's track
    // from the JSON queue.
    EXPECT_EQ(call(den, kAvTransport, u"Play"_s, args({{"Speed", u"1"_s}})).status(), 200);
    for (const auto speaker : {den, kitchen, denRight, hall}) {
        SCOPED_TRACE(speaker);
        EXPECT_EQ(value(speaker, kAvTransport, u"GetTransportInfo"_s, u"CurrentTransportState"_s),
                  u"PLAYING"_s);
        const auto track = value(speaker, kAvTransport, u"GetPositionInfo"_s, u"TrackMetaData"_s);
        EXPECT_EQ(test::firstElementText(track.toUtf8(), u"title"_s), u"So What"_s);
    }
    // The Living Room and the bridge are outside Den's group and are not playing.
    for (const auto speaker : {livingRoom, boost}) {
        EXPECT_NE(value(speaker, kAvTransport, u"GetTransportInfo"_s, u"CurrentTransportState"_s),
                  u"PLAYING"_s);
    }
}

TEST_F(HouseholdTest, JoiningAndLeavingRegroupsAndHandsTheGroupOn) {
    // The Living Room joins Hall's group: Den coordinates it.
    EXPECT_EQ(call(livingRoom, kAvTransport, u"SetAVTransportURI"_s,
                   args({{"CurrentURI", u"x-rincon:"_s + uuidOf(hall)}, {"CurrentURIMetaData", {}}}))
                  .status(),
              200);
    // Joining Hall puts the Living Room in Den's group; members are listed in index order.
    EXPECT_EQ(simulator->household().groupMembers(livingRoom),
              (std::vector<SpeakerIndex>{kitchen, den, hall, livingRoom}));
    // Den leaves: Kitchen coordinates the rest and plays what Den played.
    EXPECT_EQ(call(den, kAvTransport, u"BecomeCoordinatorOfStandaloneGroup"_s).status(), 200);
    // After Den leaves, Kitchen coordinates Hall; denRight stays bonded to Den, and Kitchen has a
    // copy of Den's queue.
    const auto household = simulator->household();
    EXPECT_EQ(household.coordinatorOf(hall), kitchen);
    EXPECT_EQ(household.coordinatorOf(denRight), den);
    EXPECT_EQ(household.groupMembers(den), std::vector<SpeakerIndex>{den});
    EXPECT_EQ(value(hall, kAvTransport, u"GetMediaInfo"_s, u"CurrentURI"_s),
              u"x-rincon:"_s + uuidOf(kitchen));
    EXPECT_EQ(household.speakers[kitchen].queue, household.speakers[den].queue);
    // A member given a source of its own leaves its group.
    EXPECT_EQ(call(hall, kAvTransport, u"SetAVTransportURI"_s,
                   args({{"CurrentURI", u"x-rincon-stream:"_s + uuidOf(hall)}, {"CurrentURIMetaData", {}}}))
                  .status(),
              200);
    // After Hall leaves, Kitchen's group is Kitchen and the Living Room; Hall now offers Set as
    // well.
    EXPECT_EQ(simulator->household().groupMembers(kitchen), (std::vector<SpeakerIndex>{kitchen, livingRoom}));
    EXPECT_EQ(value(hall, kAvTransport, u"GetCurrentTransportActions"_s, u"Actions"_s), u"Set, Stop, Play"_s);
}

TEST_F(HouseholdTest, PlayingAFavoriteFillsTheQueueOrSetsTheStream) {
    // A copy of the favorites; playlist is index 1 and station is index 0 in the JSON.
    const auto favorites = simulator->household().favorites;
    const auto& playlist = favorites[1];
    const auto& station = favorites[0];
    const auto queueUri = u"x-rincon-queue:%1#0"_s.arg(uuidOf(den));
    const auto trackCount = [&] { return value(den, kAvTransport, u"GetMediaInfo"_s, u"NrTracks"_s); };
    const auto trackTitle = [&] {
        const auto meta = value(den, kAvTransport, u"GetPositionInfo"_s, u"TrackMetaData"_s);
        return test::firstElementText(meta.toUtf8(), u"title"_s);
    };
    // AddURIToQueue with the favorite's URI and favoriteMetaData, at the given first position, as
    // next.
    const auto enqueue = [&](const Favorite& favorite, const char* first) {
        return call(den, kAvTransport, u"AddURIToQueue"_s,
                    args({{"EnqueuedURI", favorite.uri},
                          {"EnqueuedURIMetaData", favoriteMetaData(favorite)},
                          {"DesiredFirstTrackNumberEnqueued", QString::fromUtf8(first)},
                          {"EnqueueAsNext", u"1"_s}}));
    };

    // Den's JSON queue has one track; it is cleared before the playlist goes in.
    EXPECT_EQ(trackCount(), u"1"_s);
    EXPECT_EQ(call(den, kAvTransport, u"RemoveAllTracksFromQueue"_s).status(), 200);
    EXPECT_EQ(trackCount(), u"0"_s);
    // The playlist's two tracks go in at position 1, giving a queue of 2.
    const auto added = enqueue(playlist, "1").body();
    EXPECT_EQ(test::firstElementText(added, u"FirstTrackNumberEnqueued"_s), u"1"_s);
    EXPECT_EQ(test::firstElementText(added, u"NumTracksAdded"_s), u"2"_s);
    EXPECT_EQ(test::firstElementText(added, u"NewQueueLength"_s), u"2"_s);
    EXPECT_EQ(call(den, kAvTransport, u"SetAVTransportURI"_s,
                   args({{"CurrentURI", queueUri}, {"CurrentURIMetaData", {}}}))
                  .status(),
              200);
    EXPECT_EQ(call(den, kAvTransport, u"Play"_s, args({{"Speed", u"1"_s}})).status(), 200);
    EXPECT_EQ(trackTitle(), u"Round Midnight"_s);
    // Seek to track number 2 makes the playlist's second track current.
    EXPECT_EQ(
        call(den, kAvTransport, u"Seek"_s, args({{"Unit", u"TRACK_NR"_s}, {"Target", u"2"_s}})).status(),
        200);
    EXPECT_EQ(trackTitle(), u"Naima"_s);
    // Inserted before the current track: the current track stays current.
    EXPECT_EQ(test::firstElementText(enqueue(favorites[3], "1").body(), u"NewQueueLength"_s), u"3"_s);
    EXPECT_EQ(trackTitle(), u"Naima"_s);
    EXPECT_EQ(trackCount(), u"3"_s);

    // A stream is set directly, with the favorite's metadata, and the queue stays as it is.
    EXPECT_EQ(call(den, kAvTransport, u"SetAVTransportURI"_s,
                   args({{"CurrentURI", station.uri}, {"CurrentURIMetaData", favoriteMetaData(station)}}))
                  .status(),
              200);
    const auto media = call(den, kAvTransport, u"GetMediaInfo"_s).body();
    EXPECT_EQ(test::firstElementText(media, u"CurrentURI"_s), station.uri);
    EXPECT_EQ(
        test::firstElementText(test::firstElementText(media, u"CurrentURIMetaData"_s).toUtf8(), u"title"_s),
        u"Jazz & Blues"_s);
    EXPECT_EQ(value(den, kAvTransport, u"GetTransportInfo"_s, u"CurrentTransportState"_s), u"STOPPED"_s);
    EXPECT_EQ(simulator->speaker(den).queue.size(), 3u);

    struct Refusal {
        QString uri;
        QString error;
    };
    // A playlist URI cannot be set directly (714). Another speaker's queue is refused with 402.
    // Joining Kitchen, which already follows Den, is refused with 701.
    const std::vector<Refusal> refusals{
        {playlist.uri, u"error 714"_s},
        {u"x-rincon-queue:%1#0"_s.arg(uuidOf(hall)), u"error 402"_s},
        {u"x-rincon:"_s + uuidOf(kitchen), u"error 701"_s},
    };
    for (const auto& refusal : refusals) {
        EXPECT_EQ(value(den, kAvTransport, u"SetAVTransportURI"_s, {},
                        args({{"CurrentURI", refusal.uri}, {"CurrentURIMetaData", {}}})),
                  refusal.error)
            << refusal.uri.toStdString();
    }
}

TEST_F(HouseholdTest, PlayIsRefusedWith701AsOftenAsAskedThenPlays) {
    // The first two Plays fail with 701 and leave Hall, a group member, stopped; the third
    // succeeds. A success reply has no "none" element, so it compares as an empty string.
    simulator->change([](Household& household) { household.speakers[den].playFailures = 2; });
    const auto play = [&] {
        return value(den, kAvTransport, u"Play"_s, u"none"_s, args({{"Speed", u"1"_s}}));
    };
    EXPECT_EQ(play(), u"error 701"_s);
    EXPECT_EQ(value(hall, kAvTransport, u"GetTransportInfo"_s, u"CurrentTransportState"_s), u"STOPPED"_s);
    EXPECT_EQ(play(), u"error 701"_s);
    EXPECT_EQ(play(), QString());
    EXPECT_EQ(value(hall, kAvTransport, u"GetTransportInfo"_s, u"CurrentTransportState"_s), u"PLAYING"_s);
}

TEST_F(HouseholdTest, GroupVolumeIsTheMembersAverageAndScalesThem) {
    struct Step {
        const char* action;
        Values arguments;
        QString groupVolume;      // then reported by GetGroupVolume
        std::vector<int> volumes; // of Kitchen, Den, Hall
    };
    // The group volume is the members' average. Steps: 20, 40 and 60 average 40. Setting 60 scales
    // each by 60/40 to 30, 60 and 90. A relative -30 gives 30, halving each. Setting 80 scales by
    // 80/30 to 40, 80 and 120, capped at 100, so the average reported is 220/3, shown as 73. From
    // 0 nothing can be scaled, so 25 is set on each member.
    const std::vector<Step> steps{
        {"GetGroupVolume", args({}), u"40"_s, {20, 40, 60}},
        {"SetGroupVolume", args({{"DesiredVolume", u"60"_s}}), u"60"_s, {30, 60, 90}},
        {"SetRelativeGroupVolume", args({{"Adjustment", u"-30"_s}}), u"30"_s, {15, 30, 45}},
        {"SetGroupVolume", args({{"DesiredVolume", u"80"_s}}), u"73"_s, {40, 80, 100}},
        {"SetGroupVolume", args({{"DesiredVolume", u"0"_s}}), u"0"_s, {0, 0, 0}},
        {"SetGroupVolume", args({{"DesiredVolume", u"25"_s}}), u"25"_s, {25, 25, 25}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.action);
        EXPECT_EQ(call(den, kGroupRenderingControl, QString::fromUtf8(step.action), step.arguments).status(),
                  200);
        EXPECT_EQ(value(den, kGroupRenderingControl, u"GetGroupVolume"_s, u"CurrentVolume"_s),
                  step.groupVolume);
        const auto household = simulator->household();
        EXPECT_EQ((std::vector<int>{household.speakers[kitchen].volume, household.speakers[den].volume,
                                    household.speakers[hall].volume}),
                  step.volumes);
    }
    // Group mute sets mute on each member, checked on Hall, and GetGroupMute then reports 1.
    EXPECT_EQ(call(den, kGroupRenderingControl, u"SetGroupMute"_s, args({{"DesiredMute", u"1"_s}})).status(),
              200);
    EXPECT_TRUE(simulator->speaker(hall).muted);
    EXPECT_EQ(value(den, kGroupRenderingControl, u"GetGroupMute"_s, u"CurrentMute"_s), u"1"_s);
}

} // namespace
} // namespace tessary::sim
