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

namespace tessary::sim {
namespace {

using Values = std::vector<std::pair<QString, QString>>;

// Den coordinates Kitchen, itself (a stereo pair) and Hall; the group's ID starts with Kitchen's UUID. The
// Living Room is a home theatre with two satellites; the Boost is a bridge.
enum Room : SpeakerIndex { kitchen, den, denRight, hall, livingRoom, livingRear, livingSub, boost };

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

const QString kAvTransport = QStringLiteral("urn:schemas-upnp-org:service:AVTransport:1");
const QString kGroupRenderingControl = QStringLiteral("urn:schemas-upnp-org:service:GroupRenderingControl:1");
const QString kContentDirectory = QStringLiteral("urn:schemas-upnp-org:service:ContentDirectory:1");
const QString kZoneGroupTopology = QStringLiteral("urn:schemas-upnp-org:service:ZoneGroupTopology:1");

QString addressOf(SpeakerIndex index) {
    return QStringLiteral("127.0.0.%1").arg(index + 2);
}

QString uuidOf(SpeakerIndex index) {
    return QStringLiteral("RINCON_000E58A0%1").arg(index + 1, 4, 10, QLatin1Char('0')) +
           QStringLiteral("01400");
}

Values args(std::initializer_list<std::pair<const char*, QString>> list) {
    Values values{{QStringLiteral("InstanceID"), QStringLiteral("0")}};
    for (const auto& [name, value] : list) {
        values.emplace_back(QString::fromUtf8(name), value);
    }
    return values;
}

// The path of a service is its name in the control URL.
QByteArray controlPath(const QString& serviceType) {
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
        const auto result = call(speaker, service, action, arguments);
        if (result.status() != 200) {
            return QStringLiteral("error ") +
                   test::firstElementText(result.body(), QStringLiteral("errorCode"));
        }
        return test::firstElementText(result.body(), element);
    }

    QString zoneGroupState(SpeakerIndex speaker = hall) {
        return value(speaker, kZoneGroupTopology, QStringLiteral("GetZoneGroupState"),
                     QStringLiteral("ZoneGroupState"), {});
    }

    int argc = 1;
    char name[16] = "tessary_sim";
    char* argv[2] = {name, nullptr};
    QCoreApplication application{argc, argv};
    std::unique_ptr<Simulator> simulator;
};

// One line per element of the zone-group state that a reader acts on, with the attributes that matter.
std::vector<QString> outline(const QString& document) {
    std::vector<QString> lines;
    QXmlStreamReader reader(document);
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement) {
            continue;
        }
        const auto attributes = reader.attributes();
        const auto name = reader.name().toString();
        if (lines.empty()) {
            lines.push_back(QStringLiteral("root ") + name);
        }
        if (name == QLatin1String("ZoneGroup")) {
            lines.push_back(QStringLiteral("group %1 %2")
                                .arg(attributes.value(QLatin1String("Coordinator")).toString(),
                                     attributes.value(QLatin1String("ID")).toString()));
        } else if (name == QLatin1String("ZoneGroupMember") || name == QLatin1String("Satellite")) {
            QString line = QStringLiteral("  %1 %2 %3 %4")
                               .arg(name, attributes.value(QLatin1String("ZoneName")).toString(),
                                    attributes.value(QLatin1String("UUID")).toString(),
                                    attributes.value(QLatin1String("Location")).toString());
            for (const auto* optional : {"Invisible", "IsZoneBridge", "ChannelMapSet", "HTSatChanMapSet"}) {
                const auto text = attributes.value(QLatin1String(optional));
                if (!text.isEmpty()) {
                    line += QStringLiteral(" %1=%2").arg(QLatin1String(optional), text.toString());
                }
            }
            if (attributes.value(QLatin1String("SoftwareVersion")).isEmpty() ||
                attributes.value(QLatin1String("BootSeq")).isEmpty()) {
                line += QStringLiteral(" (attributes missing)");
            }
            lines.push_back(line);
        } else if (name == QLatin1String("Device")) {
            lines.push_back(QStringLiteral("vanished %1 %2")
                                .arg(attributes.value(QLatin1String("ZoneName")).toString(),
                                     attributes.value(QLatin1String("UUID")).toString()));
        }
    }
    if (reader.hasError()) {
        lines.push_back(QStringLiteral("error ") + reader.errorString());
    }
    return lines;
}

TEST_F(HouseholdTest, ZoneGroupStateListsGroupsBondsAndTheBridgeInBothForms) {
    const auto member = [](const char* element, const char* room, SpeakerIndex index) {
        return QStringLiteral("  %1 %2 %3 http://%4:1400/xml/device_description.xml")
            .arg(QLatin1String(element), QLatin1String(room), uuidOf(index), addressOf(index));
    };
    const auto pair = QStringLiteral(" ChannelMapSet=%1:LF,LF;%2:RF,RF").arg(uuidOf(den), uuidOf(denRight));
    const auto theatre = QStringLiteral(" HTSatChanMapSet=%1:LF,RF;%2:LR;%3:SW")
                             .arg(uuidOf(livingRoom), uuidOf(livingRear), uuidOf(livingSub));
    const std::vector<QString> groups{
        QStringLiteral("group %1 RINCON_000E58A0000101400:77").arg(uuidOf(den)),
        member("ZoneGroupMember", "Kitchen", kitchen),
        member("ZoneGroupMember", "Den", den) + pair,
        member("ZoneGroupMember", "Den", denRight) + QStringLiteral(" Invisible=1") + pair,
        member("ZoneGroupMember", "Hall", hall),
        QStringLiteral("group %1 %1:85").arg(uuidOf(livingRoom)),
        member("ZoneGroupMember", "Living Room", livingRoom) + theatre,
        member("Satellite", "Living Room", livingRear) + QStringLiteral(" Invisible=1") + theatre,
        member("Satellite", "Living Room", livingSub) + QStringLiteral(" Invisible=1") + theatre,
        QStringLiteral("group %1 %1:85").arg(uuidOf(boost)),
        member("ZoneGroupMember", "BOOST", boost) + QStringLiteral(" Invisible=1 IsZoneBridge=1"),
    };
    struct Case {
        ZoneGroupStateForm form;
        QString root;
        std::vector<QString> tail;
    };
    const std::vector<Case> cases{
        {ZoneGroupStateForm::current,
         QStringLiteral("root ZoneGroupState"),
         {QStringLiteral("vanished Garage RINCON_000E58A000FF01400")}},
        {ZoneGroupStateForm::older, QStringLiteral("root ZoneGroups"), {}},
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
    EXPECT_EQ(zoneGroupState(), QStringLiteral("error 501"));
    simulator->change([&](Household& household) { household.zoneGroupStateLimit = int(size); });
    EXPECT_EQ(zoneGroupState().toUtf8().size(), size);
}

TEST_F(HouseholdTest, BrowseOfTheFavoritesEscapesTheResultOnceAndTheirMetadataTwice) {
    const auto browse = [&](int start, int count) {
        return call(kitchen, kContentDirectory, QStringLiteral("Browse"),
                    {{QStringLiteral("ObjectID"), QStringLiteral("FV:2")},
                     {QStringLiteral("BrowseFlag"), QStringLiteral("BrowseDirectChildren")},
                     {QStringLiteral("Filter"), QStringLiteral("*")},
                     {QStringLiteral("StartingIndex"), QString::number(start)},
                     {QStringLiteral("RequestedCount"), QString::number(count)},
                     {QStringLiteral("SortCriteria"), QString()}});
    };
    const auto reply = browse(0, 100);
    ASSERT_EQ(reply.status(), 200);
    const auto body = reply.body();
    EXPECT_TRUE(body.contains("sid=254&amp;amp;flags=32&lt;/res&gt;"))
        << "& is &amp; in the Result, escaped again";
    EXPECT_TRUE(body.contains("&lt;r:resMD&gt;&amp;lt;DIDL-Lite ")) << "resMD is escaped twice on the wire";
    EXPECT_EQ(test::firstElementText(body, QStringLiteral("NumberReturned")), QStringLiteral("5"));
    EXPECT_EQ(test::firstElementText(body, QStringLiteral("TotalMatches")), QStringLiteral("5"));
    EXPECT_FALSE(test::firstElementText(body, QStringLiteral("UpdateID")).isEmpty());

    struct Item {
        QString id;
        QString title;
        QString res;
        QString metaClass; // upnp:class inside r:resMD
        QString descriptor;
    };
    const QString spotify = QStringLiteral("SA_RINCON2311_X_#Svc2311-0-Token");
    const std::vector<Item> expected{
        {QStringLiteral("FV:2/21"), QStringLiteral("Jazz & Blues"),
         QStringLiteral("x-sonosapi-stream:s6712?sid=254&flags=32"),
         QStringLiteral("object.item.audioItem.audioBroadcast"), QStringLiteral("SA_RINCON65031_")},
        {QStringLiteral("FV:2/22"), QStringLiteral("Late Night"), QStringLiteral("x-rincon-cpcontainer:"),
         QStringLiteral("object.container.playlistContainer"), spotify},
        {QStringLiteral("FV:2/23"), QStringLiteral("A Love Supreme"), QStringLiteral("x-rincon-cpcontainer:"),
         QStringLiteral("object.container.album.musicAlbum"), spotify},
        {QStringLiteral("FV:2/24"), QStringLiteral("Take Five"), QStringLiteral("x-sonos-spotify:"),
         QStringLiteral("object.item.audioItem.musicTrack"), spotify},
        {QStringLiteral("FV:2/25"), QStringLiteral("Daily Mix"), QString(),
         QStringLiteral("object.container"), spotify},
    };
    // The Result, unescaped once by the reply's reader, is a DIDL-Lite document; each r:resMD in it,
    // unescaped once more, is one of its own.
    const auto result = test::firstElementText(body, QStringLiteral("Result"));
    ASSERT_TRUE(test::isWellFormedXml(result.toUtf8())) << result.toStdString();
    std::vector<Item> items;
    QXmlStreamReader reader(result);
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement || reader.name() != QLatin1String("item")) {
            continue;
        }
        Item item{reader.attributes().value(QLatin1String("id")).toString(), {}, {}, {}, {}};
        while (reader.readNextStartElement()) {
            const auto name = reader.name().toString();
            const auto text = reader.readElementText();
            if (name == QLatin1String("title")) {
                item.title = text;
            } else if (name == QLatin1String("res")) {
                item.res = text.startsWith(QLatin1String("x-rincon-cpcontainer:")) ||
                                   text.startsWith(QLatin1String("x-sonos-spotify:"))
                               ? text.section(QLatin1Char(':'), 0, 0) + QLatin1Char(':')
                               : text;
            } else if (name == QLatin1String("resMD")) {
                EXPECT_TRUE(test::isWellFormedXml(text.toUtf8())) << text.toStdString();
                item.metaClass = test::firstElementText(text.toUtf8(), QStringLiteral("class"));
                item.descriptor = test::firstElementText(text.toUtf8(), QStringLiteral("desc"));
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

    const auto page = browse(1, 2).body();
    EXPECT_EQ(test::firstElementText(page, QStringLiteral("NumberReturned")), QStringLiteral("2"));
    EXPECT_EQ(test::firstElementText(page, QStringLiteral("TotalMatches")), QStringLiteral("5"));
    const auto pageResult = test::firstElementText(page, QStringLiteral("Result"));
    EXPECT_TRUE(pageResult.contains(QLatin1String("id=\"FV:2/22\"")));
    EXPECT_TRUE(pageResult.contains(QLatin1String("id=\"FV:2/23\"")));
    EXPECT_FALSE(pageResult.contains(QLatin1String("id=\"FV:2/24\"")));
}

TEST_F(HouseholdTest, GroupMembersFollowTheirCoordinatorAndRefuseTransportCommands) {
    for (const auto* action : {"Play", "Pause", "Stop", "Next", "Previous", "SetPlayMode"}) {
        SCOPED_TRACE(action);
        const auto arguments = QByteArray(action) == "Play" ? args({{"Speed", QStringLiteral("1")}})
                               : QByteArray(action) == "SetPlayMode"
                                   ? args({{"NewPlayMode", QStringLiteral("NORMAL")}})
                                   : args({});
        for (const auto follower : {kitchen, denRight}) {
            EXPECT_EQ(value(follower, kAvTransport, QString::fromUtf8(action), {}, arguments),
                      QStringLiteral("error 800"));
        }
    }
    EXPECT_EQ(value(kitchen, kGroupRenderingControl, QStringLiteral("GetGroupVolume"), {}),
              QStringLiteral("error 800"));
    EXPECT_EQ(value(kitchen, kAvTransport, QStringLiteral("GetMediaInfo"), QStringLiteral("CurrentURI")),
              QStringLiteral("x-rincon:") + uuidOf(den));
    EXPECT_EQ(
        value(kitchen, kAvTransport, QStringLiteral("GetCurrentTransportActions"), QStringLiteral("Actions")),
        QStringLiteral("Stop, Play"));
    EXPECT_EQ(value(den, kAvTransport, QStringLiteral("GetMediaInfo"), QStringLiteral("CurrentURI")),
              QStringLiteral("x-rincon-queue:%1#0").arg(uuidOf(den)));

    EXPECT_EQ(
        call(den, kAvTransport, QStringLiteral("Play"), args({{"Speed", QStringLiteral("1")}})).status(),
        200);
    for (const auto speaker : {den, kitchen, denRight, hall}) {
        SCOPED_TRACE(speaker);
        EXPECT_EQ(value(speaker, kAvTransport, QStringLiteral("GetTransportInfo"),
                        QStringLiteral("CurrentTransportState")),
                  QStringLiteral("PLAYING"));
        const auto track =
            value(speaker, kAvTransport, QStringLiteral("GetPositionInfo"), QStringLiteral("TrackMetaData"));
        EXPECT_EQ(test::firstElementText(track.toUtf8(), QStringLiteral("title")), QStringLiteral("So What"));
    }
    for (const auto speaker : {livingRoom, boost}) {
        EXPECT_NE(value(speaker, kAvTransport, QStringLiteral("GetTransportInfo"),
                        QStringLiteral("CurrentTransportState")),
                  QStringLiteral("PLAYING"));
    }
}

TEST_F(HouseholdTest, JoiningAndLeavingRegroupsAndHandsTheGroupOn) {
    // The Living Room joins Hall's group: Den coordinates it.
    EXPECT_EQ(
        call(livingRoom, kAvTransport, QStringLiteral("SetAVTransportURI"),
             args({{"CurrentURI", QStringLiteral("x-rincon:") + uuidOf(hall)}, {"CurrentURIMetaData", {}}}))
            .status(),
        200);
    EXPECT_EQ(simulator->household().groupMembers(livingRoom),
              (std::vector<SpeakerIndex>{kitchen, den, hall, livingRoom}));
    // Den leaves: Kitchen coordinates the rest and plays what Den played.
    EXPECT_EQ(call(den, kAvTransport, QStringLiteral("BecomeCoordinatorOfStandaloneGroup")).status(), 200);
    const auto household = simulator->household();
    EXPECT_EQ(household.coordinatorOf(hall), kitchen);
    EXPECT_EQ(household.coordinatorOf(denRight), den);
    EXPECT_EQ(household.groupMembers(den), std::vector<SpeakerIndex>{den});
    EXPECT_EQ(value(hall, kAvTransport, QStringLiteral("GetMediaInfo"), QStringLiteral("CurrentURI")),
              QStringLiteral("x-rincon:") + uuidOf(kitchen));
    EXPECT_EQ(household.speakers[kitchen].queue, household.speakers[den].queue);
    // A member given a source of its own leaves its group.
    EXPECT_EQ(call(hall, kAvTransport, QStringLiteral("SetAVTransportURI"),
                   args({{"CurrentURI", QStringLiteral("x-rincon-stream:") + uuidOf(hall)},
                         {"CurrentURIMetaData", {}}}))
                  .status(),
              200);
    EXPECT_EQ(simulator->household().groupMembers(kitchen), (std::vector<SpeakerIndex>{kitchen, livingRoom}));
    EXPECT_EQ(
        value(hall, kAvTransport, QStringLiteral("GetCurrentTransportActions"), QStringLiteral("Actions")),
        QStringLiteral("Set, Stop, Play"));
}

TEST_F(HouseholdTest, PlayingAFavoriteFillsTheQueueOrSetsTheStream) {
    const auto favorites = simulator->household().favorites;
    const auto& playlist = favorites[1];
    const auto& station = favorites[0];
    const auto queueUri = QStringLiteral("x-rincon-queue:%1#0").arg(uuidOf(den));
    const auto trackCount = [&] {
        return value(den, kAvTransport, QStringLiteral("GetMediaInfo"), QStringLiteral("NrTracks"));
    };
    const auto trackTitle = [&] {
        const auto meta =
            value(den, kAvTransport, QStringLiteral("GetPositionInfo"), QStringLiteral("TrackMetaData"));
        return test::firstElementText(meta.toUtf8(), QStringLiteral("title"));
    };
    const auto enqueue = [&](const Favorite& favorite, const char* first) {
        return call(den, kAvTransport, QStringLiteral("AddURIToQueue"),
                    args({{"EnqueuedURI", favorite.uri},
                          {"EnqueuedURIMetaData", favoriteMetaData(favorite)},
                          {"DesiredFirstTrackNumberEnqueued", QString::fromUtf8(first)},
                          {"EnqueueAsNext", QStringLiteral("1")}}));
    };

    EXPECT_EQ(trackCount(), QStringLiteral("1"));
    EXPECT_EQ(call(den, kAvTransport, QStringLiteral("RemoveAllTracksFromQueue")).status(), 200);
    EXPECT_EQ(trackCount(), QStringLiteral("0"));
    const auto added = enqueue(playlist, "1").body();
    EXPECT_EQ(test::firstElementText(added, QStringLiteral("FirstTrackNumberEnqueued")), QStringLiteral("1"));
    EXPECT_EQ(test::firstElementText(added, QStringLiteral("NumTracksAdded")), QStringLiteral("2"));
    EXPECT_EQ(test::firstElementText(added, QStringLiteral("NewQueueLength")), QStringLiteral("2"));
    EXPECT_EQ(call(den, kAvTransport, QStringLiteral("SetAVTransportURI"),
                   args({{"CurrentURI", queueUri}, {"CurrentURIMetaData", {}}}))
                  .status(),
              200);
    EXPECT_EQ(
        call(den, kAvTransport, QStringLiteral("Play"), args({{"Speed", QStringLiteral("1")}})).status(),
        200);
    EXPECT_EQ(trackTitle(), QStringLiteral("Round Midnight"));
    EXPECT_EQ(call(den, kAvTransport, QStringLiteral("Seek"),
                   args({{"Unit", QStringLiteral("TRACK_NR")}, {"Target", QStringLiteral("2")}}))
                  .status(),
              200);
    EXPECT_EQ(trackTitle(), QStringLiteral("Naima"));
    // Inserted before the current track: the current track stays current.
    EXPECT_EQ(test::firstElementText(enqueue(favorites[3], "1").body(), QStringLiteral("NewQueueLength")),
              QStringLiteral("3"));
    EXPECT_EQ(trackTitle(), QStringLiteral("Naima"));
    EXPECT_EQ(trackCount(), QStringLiteral("3"));

    // A stream is set directly, with the favorite's metadata, and the queue stays as it is.
    EXPECT_EQ(call(den, kAvTransport, QStringLiteral("SetAVTransportURI"),
                   args({{"CurrentURI", station.uri}, {"CurrentURIMetaData", favoriteMetaData(station)}}))
                  .status(),
              200);
    const auto media = call(den, kAvTransport, QStringLiteral("GetMediaInfo")).body();
    EXPECT_EQ(test::firstElementText(media, QStringLiteral("CurrentURI")), station.uri);
    EXPECT_EQ(
        test::firstElementText(test::firstElementText(media, QStringLiteral("CurrentURIMetaData")).toUtf8(),
                               QStringLiteral("title")),
        QStringLiteral("Jazz & Blues"));
    EXPECT_EQ(
        value(den, kAvTransport, QStringLiteral("GetTransportInfo"), QStringLiteral("CurrentTransportState")),
        QStringLiteral("STOPPED"));
    EXPECT_EQ(simulator->speaker(den).queue.size(), 3u);

    struct Refusal {
        QString uri;
        QString error;
    };
    const std::vector<Refusal> refusals{
        {playlist.uri, QStringLiteral("error 714")},
        {QStringLiteral("x-rincon-queue:%1#0").arg(uuidOf(hall)), QStringLiteral("error 402")},
        {QStringLiteral("x-rincon:") + uuidOf(kitchen), QStringLiteral("error 701")},
    };
    for (const auto& refusal : refusals) {
        EXPECT_EQ(value(den, kAvTransport, QStringLiteral("SetAVTransportURI"), {},
                        args({{"CurrentURI", refusal.uri}, {"CurrentURIMetaData", {}}})),
                  refusal.error)
            << refusal.uri.toStdString();
    }
}

TEST_F(HouseholdTest, PlayIsRefusedWith701AsOftenAsAskedThenPlays) {
    simulator->change([](Household& household) { household.speakers[den].playFailures = 2; });
    const auto play = [&] {
        return value(den, kAvTransport, QStringLiteral("Play"), QStringLiteral("none"),
                     args({{"Speed", QStringLiteral("1")}}));
    };
    EXPECT_EQ(play(), QStringLiteral("error 701"));
    EXPECT_EQ(value(hall, kAvTransport, QStringLiteral("GetTransportInfo"),
                    QStringLiteral("CurrentTransportState")),
              QStringLiteral("STOPPED"));
    EXPECT_EQ(play(), QStringLiteral("error 701"));
    EXPECT_EQ(play(), QString());
    EXPECT_EQ(value(hall, kAvTransport, QStringLiteral("GetTransportInfo"),
                    QStringLiteral("CurrentTransportState")),
              QStringLiteral("PLAYING"));
}

TEST_F(HouseholdTest, GroupVolumeIsTheMembersAverageAndScalesThem) {
    struct Step {
        const char* action;
        Values arguments;
        QString groupVolume;      // then reported by GetGroupVolume
        std::vector<int> volumes; // of Kitchen, Den, Hall
    };
    const std::vector<Step> steps{
        {"GetGroupVolume", args({}), QStringLiteral("40"), {20, 40, 60}},
        {"SetGroupVolume",
         args({{"DesiredVolume", QStringLiteral("60")}}),
         QStringLiteral("60"),
         {30, 60, 90}},
        {"SetRelativeGroupVolume",
         args({{"Adjustment", QStringLiteral("-30")}}),
         QStringLiteral("30"),
         {15, 30, 45}},
        {"SetGroupVolume",
         args({{"DesiredVolume", QStringLiteral("80")}}),
         QStringLiteral("73"),
         {40, 80, 100}},
        {"SetGroupVolume", args({{"DesiredVolume", QStringLiteral("0")}}), QStringLiteral("0"), {0, 0, 0}},
        {"SetGroupVolume",
         args({{"DesiredVolume", QStringLiteral("25")}}),
         QStringLiteral("25"),
         {25, 25, 25}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.action);
        EXPECT_EQ(call(den, kGroupRenderingControl, QString::fromUtf8(step.action), step.arguments).status(),
                  200);
        EXPECT_EQ(value(den, kGroupRenderingControl, QStringLiteral("GetGroupVolume"),
                        QStringLiteral("CurrentVolume")),
                  step.groupVolume);
        const auto household = simulator->household();
        EXPECT_EQ((std::vector<int>{household.speakers[kitchen].volume, household.speakers[den].volume,
                                    household.speakers[hall].volume}),
                  step.volumes);
    }
    EXPECT_EQ(call(den, kGroupRenderingControl, QStringLiteral("SetGroupMute"),
                   args({{"DesiredMute", QStringLiteral("1")}}))
                  .status(),
              200);
    EXPECT_TRUE(simulator->speaker(hall).muted);
    EXPECT_EQ(
        value(den, kGroupRenderingControl, QStringLiteral("GetGroupMute"), QStringLiteral("CurrentMute")),
        QStringLiteral("1"));
}

} // namespace
} // namespace tessary::sim
