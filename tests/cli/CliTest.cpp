// tessary-cli against a simulated household: every command once, with its JSON (and, where the format is
// the point, its text), what it sent to which speaker, and the three kinds of error with their exit statuses.
#include "tests/support/QtPrinters.h"
#include "tests/support/SimulatorFixture.h"
#include "tools/sim/HouseholdFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

using namespace Qt::Literals::StringLiterals;

// JSON in failure messages as JSON.
void PrintTo(const QJsonValue& value, std::ostream* out) {
    // Arrays and objects print as compact JSON. QJsonDocument holds only those two, so a scalar is
    // wrapped in a one-element array: 20 prints as [20] and a string as ["..."]. The document
    // built on the line above goes unused for scalars.
    const auto document = value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject());
    *out << (value.isArray() || value.isObject()
                 ? document.toJson(QJsonDocument::Compact).toStdString()
                 : QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).toStdString());
}

namespace tessary {
namespace {

using sim::SpeakerIndex;

// Kitchen coordinates a group with Den and plays its queue; Office plays a station on its own.
enum Room : SpeakerIndex { kitchen, den, office };
// The addresses and UUIDs the simulator serves for the three rooms of kHousehold; expected outputs
// are built from them.
const QString kKitchenIP = u"127.0.0.2"_s;
const QString kDenIP = u"127.0.0.3"_s;
const QString kOfficeIP = u"127.0.0.4"_s;
const QString kKitchenUUID = u"RINCON_000E58A0000101400"_s;
const QString kDenUUID = u"RINCON_000E58A0000201400"_s;
const QString kOfficeUUID = u"RINCON_000E58A0000301400"_s;

// Kitchen plays track 2 of its two-track queue in shuffle and leads a group with Den. Office is
// paused on a radio stream. Two favorites exist. Den's status therefore shows Kitchen's playback
// with Den's own volume.
constexpr const char* kHousehold = R"({
  "speakers": [
    { "room": "Kitchen", "mac": "000E58A00001", "transport": "PLAYING", "volume": 30,
      "playMode": "SHUFFLE_NOREPEAT", "plays": { "source": "queue", "track": 2 },
      "queue": [ { "title": "Blue in Green", "artist": "Miles Davis" }, { "title": "So What", "artist": "Miles Davis" } ] },
    { "room": "Den", "mac": "000E58A00002", "volume": 20 },
    { "room": "Office", "mac": "000E58A00003", "transport": "PAUSED_PLAYBACK", "volume": 25,
      "plays": { "source": "radio", "station": "Radio Paradise", "streamContent": "Talk Talk - Life's What You Make It" } }
  ],
  "groups": [ { "coordinator": "Kitchen", "members": ["Kitchen", "Den"] } ],
  "favorites": [
    { "kind": "station", "title": "Radio Paradise", "description": "TuneIn station" },
    { "kind": "playlist", "title": "Evening Jazz" }
  ]
})";

// status stays -1 when the process crashed or was killed, so such a run never equals an expected
// exit code.
struct CliRun {
    int status = -1;
    QString out;
    QString err;

    // A parse failure is recorded against the test, but an empty object is returned, so the
    // caller's own comparisons still run and report.
    QJsonValue json() const {
        QJsonParseError error{};
        const auto document = QJsonDocument::fromJson(out.toUtf8(), &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << out.toStdString();
        return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
    }
};

class CliTest : public test::SimulatorFixture {
protected:
    // Stops after a fatal failure in the base SetUp; otherwise parses household() and starts the
    // simulator on it.
    void SetUp() override {
        SimulatorFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        const auto file = household();
        ASSERT_TRUE(file.ok()) << file.error.toStdString();
        start(file.household);
    }

    // Virtual so subclasses can swap in another household before the simulator starts.
    virtual sim::HouseholdFile household() const { return sim::parseHousehold(kHousehold, QString()); }

    // Runs the program to its end; discovery listens briefly, as every speaker here answers at once. The
    // household it remembers goes to a cache folder of the test's own.
    CliRun cli(QStringList arguments) {
        // Prepended, so the caller's own --json or command words come after it, and a test can
        // still pass its own --listen later.
        arguments.prepend(u"--listen=0.5"_s);
        QProcess process;
        auto environment = QProcessEnvironment::systemEnvironment();
        // Redirects the household cache to cacheHome, so runs in one test share memory but
        // different tests never do.
        environment.insert(u"XDG_CACHE_HOME"_s, cacheHome.path());
        process.setProcessEnvironment(environment);
        process.start(QString::fromUtf8(TESSARY_CLI), arguments);
        // A run that does not finish in 60 s fails the test, and its exit status then reads as -1.
        EXPECT_TRUE(process.waitForFinished(60000)) << arguments.join(u' ').toStdString();
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }

    // Where the program is expected to remember the household, under the redirected cache home.
    QString householdFile() const { return cacheHome.filePath(u"tessary/household.json"_s); }

    // Fresh for each test, so every test starts with nothing remembered.
    QTemporaryDir cacheHome;

    // The SOAP actions the simulator received since the log was last cleared, as "address action".
    QStringList actions() const {
        QStringList sent;
        for (const auto& request : simulator->requests()) {
            if (!request.action.isEmpty()) {
                sent << request.speaker + u' ' + request.action;
            }
        }
        return sent;
    }
};

// Shortens the many toObject() calls on top-level results.
QJsonObject object(const QJsonValue& value) {
    return value.toObject();
}

// Speakers are listed by room name (Den, Kitchen, Office), not in household order. The text form
// is one tab-separated line per speaker: name, address, udn.
TEST_F(CliTest, DiscoverListsEverySpeakerOnceInTheLibrarysOrder) {
    const auto run = cli({u"--json"_s, u"discover"_s});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    const QJsonArray expected = {
        QJsonObject{{u"udn"_s, u"uuid:"_s + kDenUUID}, {u"roomName"_s, u"Den"_s}, {u"ip"_s, kDenIP}},
        QJsonObject{
            {u"udn"_s, u"uuid:"_s + kKitchenUUID}, {u"roomName"_s, u"Kitchen"_s}, {u"ip"_s, kKitchenIP}},
        QJsonObject{{u"udn"_s, u"uuid:"_s + kOfficeUUID}, {u"roomName"_s, u"Office"_s}, {u"ip"_s, kOfficeIP}},
    };
    EXPECT_EQ(run.json(), expected);

    const auto text = cli({u"discover"_s});
    EXPECT_EQ(text.out, u"Den\t"_s + kDenIP + u"\tuuid:"_s + kDenUUID + u"\nKitchen\t"_s + kKitchenIP +
                            u"\tuuid:"_s + kKitchenUUID + u"\nOffice\t"_s + kOfficeIP + u"\tuuid:"_s +
                            kOfficeUUID + u'\n');
}

// Every speaker, then the group Kitchen leads, after its coordinator and before Office. A group's
// label joins its members with " + ", and Den's coordinator is Kitchen. The text line gives id,
// kind, label, address, coordinator address and comma-joined member addresses.
TEST_F(CliTest, TargetsAreTheGroupsAndSpeakersOfTheTopology) {
    const auto run = cli({u"targets"_s, u"--json"_s});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    const auto target = [](const QString& id, const QString& kind, const QString& label, const QString& ip,
                           const QString& coordinatorIP, const QString& coordinatorUUID,
                           QStringList members) {
        return QJsonObject{{u"id"_s, id},
                           {u"kind"_s, kind},
                           {u"label"_s, label},
                           {u"ip"_s, ip},
                           {u"coordinatorIP"_s, coordinatorIP},
                           {u"coordinatorUUID"_s, coordinatorUUID},
                           {u"memberIPs"_s, QJsonArray::fromStringList(members)}};
    };
    const QJsonArray expected = {
        target(u"speaker:"_s + kDenUUID, u"speaker"_s, u"Den"_s, kDenIP, kKitchenIP, kKitchenUUID, {kDenIP}),
        target(u"speaker:"_s + kKitchenUUID, u"speaker"_s, u"Kitchen"_s, kKitchenIP, kKitchenIP, kKitchenUUID,
               {kKitchenIP}),
        target(u"group:"_s + kKitchenUUID, u"group"_s, u"Kitchen + Den"_s, kKitchenIP, kKitchenIP,
               kKitchenUUID, {kKitchenIP, kDenIP}),
        target(u"speaker:"_s + kOfficeUUID, u"speaker"_s, u"Office"_s, kOfficeIP, kOfficeIP, kOfficeUUID,
               {kOfficeIP}),
    };
    EXPECT_EQ(run.json(), expected);

    const auto text = cli({u"targets"_s});
    EXPECT_TRUE(text.out.contains(u"group:"_s + kKitchenUUID + u"\tgroup\tKitchen + Den\t"_s + kKitchenIP +
                                  u'\t' + kKitchenIP + u'\t' + kKitchenIP + u',' + kDenIP + u'\n'))
        << text.out.toStdString();
}

// Asked of Den, the topology holds two groups, Kitchen with Den and Office alone. Their order is
// not fixed, so the Kitchen group is found by its coordinator UUID.
TEST_F(CliTest, TopologyIsWhatTheSpeakerAtTheAddressReports) {
    const auto run = cli({u"--json"_s, u"topology"_s, kDenIP});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    const auto member = [](const QString& uuid, const QString& name, const QString& ip) {
        return QJsonObject{{u"uuid"_s, uuid}, {u"zoneName"_s, name}, {u"ip"_s, ip}};
    };
    const auto groups = object(run.json())[u"groups"_s].toArray();
    ASSERT_EQ(groups.size(), 2);
    const auto kitchenGroup = std::find_if(groups.begin(), groups.end(), [](const QJsonValue& group) {
        return group[u"coordinatorUUID"_s] == kKitchenUUID;
    });
    ASSERT_NE(kitchenGroup, groups.end()) << run.out.toStdString();
    EXPECT_EQ(*kitchenGroup,
              (QJsonObject{{u"coordinatorUUID"_s, kKitchenUUID},
                           {u"coordinator"_s, member(kKitchenUUID, u"Kitchen"_s, kKitchenIP)},
                           {u"members"_s, QJsonArray{member(kKitchenUUID, u"Kitchen"_s, kKitchenIP),
                                                     member(kDenUUID, u"Den"_s, kDenIP)}}}));
}

// Office is named by its label, not its address. Both subtitle and detail come from the favorite's
// description. QJsonObject keys come back sorted, so the key list is compared in alphabetical
// order.
TEST_F(CliTest, FavoritesOfATargetNamedByItsLabel) {
    const auto run = cli({u"--json"_s, u"favorites"_s, u"Office"_s});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    const auto favorites = run.json().toArray();
    ASSERT_EQ(favorites.size(), 2) << run.out.toStdString();
    const auto station = object(favorites[0]);
    EXPECT_EQ(station[u"title"_s], u"Radio Paradise"_s);
    EXPECT_EQ(station[u"kind"_s], u"station"_s);
    EXPECT_EQ(station[u"subtitle"_s], u"TuneIn station"_s);
    EXPECT_EQ(station[u"detail"_s], u"TuneIn station"_s);
    EXPECT_FALSE(station[u"uri"_s].toString().isEmpty());
    EXPECT_EQ(object(favorites[1])[u"kind"_s], u"playlist"_s);
    EXPECT_EQ(QStringList(station.keys()), (QStringList{u"detail"_s, u"id"_s, u"kind"_s, u"serviceID"_s,
                                                        u"subtitle"_s, u"title"_s, u"uri"_s}));
}

// A speaker of a group: the group's playback from the coordinator, volume and mute its own.
TEST_F(CliTest, StatusIsOnePollWithEveryTrackTextShown) {
    // Den's volume of 20 is its own; transport, play mode and queue come from Kitchen, the
    // coordinator.
    const auto run = cli({u"--json"_s, u"status"_s, kDenIP});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    const auto status = object(run.json());
    EXPECT_EQ(status[u"transport"_s], u"PLAYING"_s);
    EXPECT_EQ(status[u"volume"_s], 20);
    EXPECT_EQ(status[u"muted"_s], false);
    EXPECT_EQ(status[u"playMode"_s], u"SHUFFLE_NOREPEAT"_s);
    EXPECT_EQ(status[u"isQueue"_s], true);
    // The action list must be non-empty, contain Next and be printed in sorted order; the sort
    // below checks the order.
    const auto actions = status[u"actions"_s].toArray();
    EXPECT_TRUE(actions.contains(u"Next"_s)) << run.out.toStdString();
    QStringList names;
    for (const auto& action : actions) {
        names << action.toString();
    }
    auto sorted = names;
    sorted.sort();
    EXPECT_EQ(names, sorted);
    // The simulator's queue tracks are Spotify tracks (sid=12 in their URIs).
    EXPECT_EQ(status[u"nowPlaying"_s],
              (QJsonObject{
                  {u"source"_s, u"Spotify"_s}, {u"title"_s, u"So What"_s}, {u"artist"_s, u"Miles Davis"_s}}));

    // A radio stream is not the queue. Play mode reads NORMAL, the station name is the source, the
    // stream content is the title, and the artist is null.
    const auto radio = cli({u"--json"_s, u"status"_s, u"Office"_s});
    ASSERT_EQ(radio.status, 0) << radio.err.toStdString();
    EXPECT_EQ(object(radio.json())[u"playMode"_s], u"NORMAL"_s);
    EXPECT_EQ(object(radio.json())[u"isQueue"_s], false);
    EXPECT_EQ(object(radio.json())[u"nowPlaying"_s],
              (QJsonObject{{u"source"_s, u"Radio Paradise"_s},
                           {u"title"_s, u"Talk Talk - Life's What You Make It"_s},
                           {u"artist"_s, QJsonValue::Null}}));
}

// From the second of two tracks: back first, so that the skip forward has a track to go to.
TEST_F(CliTest, TransportCommandsGoToTheCoordinatorAndPrintNothing) {
    // Each command word maps to a SOAP action by capitalizing its first letter, so "previous"
    // becomes Previous. Den is named, but every action must reach Kitchen's address.
    for (const auto& command : {u"play"_s, u"previous"_s, u"next"_s, u"pause"_s, u"stop"_s}) {
        simulator->clearLog();
        const auto run = cli({command, kDenIP});
        EXPECT_EQ(run.status, 0) << command.toStdString() << ": " << run.err.toStdString();
        EXPECT_EQ(run.out, QString());
        const auto sent = actions();
        const QString expected = kKitchenIP + u' ' + command.front().toUpper() + command.mid(1);
        EXPECT_TRUE(sent.contains(expected))
            << command.toStdString() << ": " << sent.join(u", ").toStdString();
    }
}

TEST_F(CliTest, VolumeIsSetOrSteppedOnEveryMember) {
    // +5 steps Den from 20 to 25 and prints the new volume as JSON.
    const auto step = cli({u"--json"_s, u"volume"_s, kDenIP, u"+5"_s});
    ASSERT_EQ(step.status, 0) << step.err.toStdString();
    EXPECT_EQ(step.json(), (QJsonObject{{u"volume"_s, 25}}));
    EXPECT_EQ(simulator->speaker(den).volume, 25);

    // 150 is clamped to 100 and set on each member of Kitchen's group; text output prints the
    // volume alone.
    const auto set = cli({u"volume"_s, u"group:"_s + kKitchenUUID, u"150"_s});
    ASSERT_EQ(set.status, 0) << set.err.toStdString();
    EXPECT_EQ(set.out, u"100\n"_s);
    EXPECT_EQ(simulator->speaker(kitchen).volume, 100);
    EXPECT_EQ(simulator->speaker(den).volume, 100);
}

TEST_F(CliTest, MuteReachesEveryMember) {
    // The group's label, spaces included, is one argument; Office is outside the group and must
    // stay unmuted.
    const auto run = cli({u"mute"_s, u"Kitchen + Den"_s, u"on"_s});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_TRUE(simulator->speaker(kitchen).muted);
    EXPECT_TRUE(simulator->speaker(den).muted);
    EXPECT_FALSE(simulator->speaker(office).muted);
}

TEST_F(CliTest, ShuffleKeepsTheRepeatSettingAndPrintsTheMode) {
    // Shuffle off from SHUFFLE_NOREPEAT gives NORMAL, which keeps the same repeat setting.
    const auto run = cli({u"--json"_s, u"shuffle"_s, u"Kitchen + Den"_s, u"off"_s});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(run.json(), (QJsonObject{{u"playMode"_s, u"NORMAL"_s}}));
    EXPECT_EQ(simulator->speaker(kitchen).playMode, sim::PlayMode::normal);

    // Not the queue: nothing to shuffle.
    const auto radio = cli({u"shuffle"_s, kOfficeIP, u"on"_s});
    // Office plays a stream, so shuffle is refused with exit status 1.
    EXPECT_EQ(radio.status, 1);
    EXPECT_EQ(radio.err, u"Not available right now\n"_s);
}

// The favorite is named by title and Den by address, but the URI and Play go to Kitchen, the
// coordinator.
TEST_F(CliTest, PlayFavoriteByTitleOnTheCoordinator) {
    simulator->clearLog();
    const auto run = cli({u"play-favorite"_s, kDenIP, u"Radio Paradise"_s});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    const auto sent = actions();
    EXPECT_TRUE(sent.contains(kKitchenIP + u" SetAVTransportURI"_s)) << sent.join(u", ").toStdString();
    EXPECT_TRUE(sent.contains(kKitchenIP + u" Play"_s)) << sent.join(u", ").toStdString();
}

TEST_F(CliTest, ErrorsSayWhatWentWrongAndExitWithTheirStatus) {
    // Faults on Office: a UPnP error (code 701) for Play and GetTransportInfo, a forbidden reply
    // for Pause. The UPnP error prints "Not available right now", the forbidden reply "Couldn't
    // reach". Exit status 1 is a speaker or network failure, 3 a target or favorite that cannot be
    // found, 2 a usage error.
    simulator->setFault(office, u"Play"_s, {sim::FaultKind::upnpError, 701, 0});
    simulator->setFault(office, u"Pause"_s, {sim::FaultKind::forbidden, 0, 0});
    simulator->setFault(office, u"GetTransportInfo"_s, {sim::FaultKind::upnpError, 701, 0});
    const struct {
        const char* name;
        QStringList arguments;
        int status;
        QString message; // the first line of standard error
    } cases[] = {
        {"the speaker refuses", {u"play"_s, kOfficeIP}, 1, u"Not available right now"_s},
        {"the speaker cannot be used", {u"pause"_s, u"Office"_s}, 1, u"Couldn't reach Office"_s},
        {"nothing answers at the address", {u"status"_s, u"127.0.0.9"_s}, 1, u"Couldn't reach 127.0.0.9"_s},
        {"no such target", {u"status"_s, u"Kitchn"_s}, 3, u"No such target: Kitchn"_s},
        {"nothing to watch at the address", {u"watch"_s, u"127.0.0.9"_s}, 1, u"Couldn't reach 127.0.0.9"_s},
        {"no such target to watch", {u"watch"_s, u"Kitchn"_s}, 3, u"No such target: Kitchn"_s},
        {"the first poll of a watch fails", {u"watch"_s, u"Office"_s}, 1, u"Not available right now"_s},
        {"no such favorite",
         {u"play-favorite"_s, kOfficeIP, u"Radio Gaga"_s},
         3,
         u"No such favorite: Radio Gaga"_s},
        {"a volume that is no number",
         {u"volume"_s, kOfficeIP, u"loud"_s},
         2,
         u"tessary-cli: volume needs N, +N or -N (whole numbers), not loud"_s},
        {"an unknown command", {u"rewind"_s, kOfficeIP}, 2, u"tessary-cli: unknown command rewind"_s},
        {"a missing argument",
         {u"mute"_s, kOfficeIP},
         2,
         u"tessary-cli: usage: tessary-cli [--json] mute TARGET on|off"_s},
    };
    // Only the first line of standard error is compared; standard output must be empty on every
    // error.
    for (const auto& c : cases) {
        const auto run = cli(c.arguments);
        EXPECT_EQ(run.status, c.status) << c.name;
        EXPECT_EQ(run.err.section(u'\n', 0, 0), c.message) << c.name;
        EXPECT_EQ(run.out, QString()) << c.name;
    }
}

// Each command line of --help is indented by two spaces, which the completion test below relies on
// when it parses the list.
TEST_F(CliTest, HelpListsEveryCommand) {
    const auto run = cli({u"--help"_s});
    EXPECT_EQ(run.status, 0);
    for (const auto& command :
         {u"discover"_s, u"targets"_s, u"topology IP"_s, u"favorites TARGET"_s, u"status TARGET"_s,
          u"play TARGET"_s, u"pause TARGET"_s, u"stop TARGET"_s, u"next TARGET"_s, u"previous TARGET"_s,
          u"volume TARGET N|+N|-N"_s, u"mute TARGET on|off"_s, u"shuffle TARGET on|off"_s,
          u"play-favorite TARGET FAVORITE"_s, u"watch TARGET"_s}) {
        EXPECT_TRUE(run.out.contains(u"  "_s + command)) << command.toStdString();
    }
}

// What a command that names its target by label sends to find it: the searches (M-SEARCH datagrams) and the
// first requests.
struct Lookup {
    // searches counts M-SEARCH datagrams; firstRequests keeps at most two requests, each labelled
    // by SOAP action or by URL path.
    std::size_t searches = 0;
    QStringList firstRequests;
};

class CliMemoryTest : public CliTest {
protected:
    // Runs `arguments` and says how the target was found.
    std::pair<CliRun, Lookup> lookUp(const QStringList& arguments) {
        simulator->clearLog();
        auto run = cli(arguments);
        QStringList requests;
        for (const auto& request : simulator->requests()) {
            requests << request.speaker + u' ' + (request.action.isEmpty() ? request.path : request.action);
        }
        // mid(0, 2) yields fewer entries when fewer requests were made.
        return {run, Lookup{simulator->searches().size(), requests.mid(0, 2)}};
    }

    // Creates the cache folder first, since no run may have written it yet.
    void writeHousehold(const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(householdFile()).absolutePath());
        QFile file(householdFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // A version-1 household with no targets and one device per pair, each pointing at its address.
    // Every device gets the same roomName and seen values, so only uuid and address differ.
    QByteArray rememberedFile(std::initializer_list<std::pair<QString, QString>> uuidsAtAddresses) {
        QByteArray devices;
        for (const auto& [uuid, ip] : uuidsAtAddresses) {
            devices += (devices.isEmpty() ? "" : ",") +
                       u"{\"location\": \"http://%1:1400/xml/device_description.xml\", \"uuid\": \"%2\", "
                       "\"roomName\": \"Somewhere\", \"seen\": 1765000000}"_s.arg(ip, uuid)
                           .toUtf8();
        }
        return R"({"version": 1, "targets": [], "devices": [)" + devices + "]}";
    }
};

// The cold run must search. Its file must then hold three devices, Den first, readable and
// writable by the owner alone.
TEST_F(CliMemoryTest, ADiscoveryIsRememberedAndTheNextRunAsksARememberedSpeakerInstead) {
    const auto [cold, coldLookup] = lookUp({u"--json"_s, u"status"_s, u"Office"_s});
    ASSERT_EQ(cold.status, 0) << cold.err.toStdString();
    EXPECT_GT(coldLookup.searches, 0u);

    QFile file(householdFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "nothing remembered";
    // ReadUser and WriteUser are masked out because on Unix they report the same access as the
    // owner bits; what is left must be exactly owner read and write.
    EXPECT_EQ(file.permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const auto remembered = QJsonDocument::fromJson(file.readAll()).object();
    EXPECT_EQ(remembered[u"version"_s], 1);
    const auto devices = remembered[u"devices"_s].toArray();
    ASSERT_EQ(devices.size(), 3);
    EXPECT_EQ(object(devices[0])[u"uuid"_s], kDenUUID);
    EXPECT_EQ(object(devices[0])[u"location"_s], u"http://%1:1400/xml/device_description.xml"_s.arg(kDenIP));
    EXPECT_EQ(object(devices[0])[u"roomName"_s], u"Den"_s);
    EXPECT_GT(object(devices[0])[u"seen"_s].toDouble(), 1.7e9);

    // Warm: the same answer from the first remembered speaker's topology, without a search.
    for (const auto& name : {u"Office"_s, u"speaker:"_s + kOfficeUUID}) {
        const auto [warm, warmLookup] = lookUp({u"--json"_s, u"status"_s, name});
        ASSERT_EQ(warm.status, 0) << warm.err.toStdString();
        EXPECT_EQ(warm.out, cold.out);
        EXPECT_EQ(warmLookup.searches, 0u) << name.toStdString();
        EXPECT_EQ(warmLookup.firstRequests,
                  (QStringList{kDenIP + u" GetZoneGroupState"_s, kOfficeIP + u" GetTransportInfo"_s}));
    }

    // Not in the fresh topology: one search, and the answer that search gives.
    const auto [missing, missingLookup] = lookUp({u"status"_s, u"Kitchn"_s});
    EXPECT_EQ(missing.status, 3);
    EXPECT_EQ(missing.err, u"No such target: Kitchn\n"_s);
    EXPECT_EQ(missingLookup.searches, coldLookup.searches);
}

// The remembered Office address now holds Kitchen, and nothing answers at the other: one search finds
// Office where it is, and remembers it there.
TEST_F(CliMemoryTest, ASpeakerThatMovedIsFoundWithOneSearch) {
    // The expected output and the search count of a discovery are both taken with --no-cache, so
    // neither writes the file the cases plant.
    const auto expected = cli({u"--no-cache"_s, u"--json"_s, u"status"_s, u"Office"_s});
    ASSERT_EQ(expected.status, 0) << expected.err.toStdString();
    const auto [baseline, baselineLookup] = lookUp({u"--no-cache"_s, u"discover"_s});
    ASSERT_FALSE(QFile::exists(householdFile())) << "--no-cache wrote the household";

    const struct {
        const char* name;
        QByteArray household;
    } cases[] = {
        {"another speaker at the address", rememberedFile({{kOfficeUUID, kKitchenIP}})},
        {"nothing at the address", rememberedFile({{kOfficeUUID, u"127.0.0.50"_s}})},
        {"both, in turn", rememberedFile({{kOfficeUUID, u"127.0.0.50"_s}, {kDenUUID, kKitchenIP}})},
    };
    // Each planted file sends Office's UUID to a wrong or silent address. The run must still find
    // Office with one discovery's worth of searches, and the next run must need none, showing the
    // new address was stored.
    for (const auto& c : cases) {
        writeHousehold(c.household);
        const auto [moved, movedLookup] = lookUp({u"--json"_s, u"status"_s, u"Office"_s});
        EXPECT_EQ(moved.status, 0) << c.name << ": " << moved.err.toStdString();
        EXPECT_EQ(moved.out, expected.out) << c.name;
        EXPECT_EQ(movedLookup.searches, baselineLookup.searches) << c.name;

        const auto [again, againLookup] = lookUp({u"--json"_s, u"status"_s, u"Office"_s});
        EXPECT_EQ(again.out, expected.out) << c.name;
        EXPECT_EQ(againLookup.searches, 0u) << c.name << ": the search was not remembered";
    }
}

TEST_F(CliMemoryTest, AnUnusableHouseholdFileIsIgnoredAndReplaced) {
    // A truncated file, another version and 300 zero bytes are each ignored without a word on
    // standard error. The run searches, answers as usual and writes a fresh file with all three
    // devices.
    const auto expected = cli({u"--no-cache"_s, u"status"_s, u"Kitchen"_s});
    ASSERT_EQ(expected.status, 0) << expected.err.toStdString();
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"corrupt", "{\"version\": 1, \"devices\": [{\"location\": "},
        {"another version",
         rememberedFile({{kKitchenUUID, kKitchenIP}}).replace("\"version\": 1", "\"version\": 9")},
        {"binary", QByteArray(300, '\0')},
    };
    for (const auto& c : cases) {
        writeHousehold(c.bytes);
        const auto [run, lookup] = lookUp({u"status"_s, u"Kitchen"_s});
        EXPECT_EQ(run.status, 0) << c.name << ": " << run.err.toStdString();
        EXPECT_EQ(run.out, expected.out) << c.name;
        EXPECT_EQ(run.err, QString()) << c.name;
        EXPECT_GT(lookup.searches, 0u) << c.name;
        QFile file(householdFile());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(QJsonDocument::fromJson(file.readAll()).object()[u"devices"_s].toArray().size(), 3)
            << c.name;
    }
}

TEST_F(CliMemoryTest, DiscoverSearchesAndNoCacheNeitherReadsNorWrites) {
    // A plain targets run writes the household file that the next steps start from.
    ASSERT_EQ(cli({u"targets"_s}).status, 0);
    ASSERT_TRUE(QFile::exists(householdFile()));

    // --discover searches even with a usable file present.
    const auto [forced, forcedLookup] = lookUp({u"--discover"_s, u"status"_s, u"Office"_s});
    EXPECT_EQ(forced.status, 0) << forced.err.toStdString();
    EXPECT_GT(forcedLookup.searches, 0u);

    // --no-cache with a file that points at Kitchen under Office's UUID: a search, and the file as it was.
    const auto misleading = rememberedFile({{kOfficeUUID, kKitchenIP}});
    writeHousehold(misleading);
    const auto [uncached, uncachedLookup] = lookUp({u"--no-cache"_s, u"status"_s, u"Office"_s});
    EXPECT_EQ(uncached.status, 0) << uncached.err.toStdString();
    EXPECT_GT(uncachedLookup.searches, 0u);
    QFile file(householdFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // --no-cache searched, and the file still holds the exact bytes planted above.
    EXPECT_EQ(file.readAll(), misleading);

    // An address needs no name lookup at all.
    const auto [address, addressLookup] = lookUp({u"status"_s, kOfficeIP});
    EXPECT_EQ(addressLookup.searches, 0u);
    EXPECT_EQ(addressLookup.firstRequests.value(0), kOfficeIP + u" GetZoneGroupState"_s);
}

// What a Tab press runs: the bash completion over the program's hidden --complete-targets.
TEST_F(CliMemoryTest, BashCompletesCommandsOptionsAndRememberedLabelsWithoutTheNetwork) {
    // Runs the completion function in bash with COMP_WORDS set to the program followed by the
    // words and COMP_CWORD set to words.size(), which points at the last word. Each word is
    // single-quoted, with a quote inside written as '\''. The replies are sorted.
    const auto complete = [this](const QStringList& words) {
        QProcess bash;
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"XDG_CACHE_HOME"_s, cacheHome.path());
        bash.setProcessEnvironment(environment);
        QStringList quoted;
        for (const auto& word : words) {
            quoted << u"'"_s + QString(word).replace(u"'"_s, u"'\\''"_s) + u"'"_s;
        }
        const auto script =
            u"source '%1'; COMP_WORDS=('%2' %3); COMP_CWORD=%4; _tessary_cli; "
            "printf '%s\\n' \"${COMPREPLY[@]}\""_s
                .arg(QStringLiteral(TESSARY_SOURCE_DIR "/tools/cli/tessary-cli.bash-completion"),
                     QString::fromUtf8(TESSARY_CLI), quoted.join(u' '))
                .arg(words.size());
        bash.start(u"bash"_s, {u"--norc"_s, u"-c"_s, script});
        EXPECT_TRUE(bash.waitForFinished(30000));
        EXPECT_EQ(bash.exitCode(), 0) << bash.readAllStandardError().toStdString();
        auto lines = QString::fromUtf8(bash.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        lines.sort();
        return lines;
    };

    // Every command --help lists, and nothing else.
    const auto help = cli({u"--help"_s}).out;
    QStringList commands;
    // Takes the block after "Commands:" up to the first blank line. Lines indented by exactly two
    // spaces are commands, and the first word of each is kept; deeper indents are continuation
    // text.
    for (const auto& line : help.section(u"Commands:\n"_s, 1).section(u"\n\n"_s, 0, 0).split(u'\n')) {
        if (line.startsWith(u"  "_s) && !line.startsWith(u"   "_s)) {
            commands << line.trimmed().section(u' ', 0, 0);
        }
    }
    commands.sort();
    ASSERT_EQ(commands.size(), 15) << help.toStdString();
    EXPECT_EQ(complete({u""_s}), commands);
    EXPECT_EQ(complete({u"st"_s}), (QStringList{u"status"_s, u"stop"_s}));
    EXPECT_EQ(complete({u"--no"_s}), QStringList{u"--no-cache"_s});
    EXPECT_EQ(complete({u"mute"_s, u"Kitchen"_s, u"o"_s}), (QStringList{u"off"_s, u"on"_s}));

    // No household remembered: no names, and nothing sent.
    simulator->clearLog();
    // Nothing is remembered yet, so labels complete to nothing, and neither completion nor
    // --complete-targets sends a request or a search.
    EXPECT_EQ(complete({u"status"_s, u"Ki"_s}), QStringList());
    EXPECT_EQ(cli({u"--complete-targets"_s}).out, QString());
    EXPECT_TRUE(simulator->requests().empty());
    EXPECT_TRUE(simulator->searches().empty());

    ASSERT_EQ(cli({u"targets"_s}).status, 0);
    simulator->clearLog();
    // Labels with spaces are backslash-escaped when typed bare, and kept in their quotes when the
    // word starts with one. "--listen 1" is skipped as an option with its value. topology takes an
    // address, so it offers no labels.
    EXPECT_EQ(complete({u"status"_s, u"Ki"_s}), (QStringList{u"Kitchen"_s, u"Kitchen\\ +\\ Den"_s}));
    EXPECT_EQ(complete({u"--json"_s, u"volume"_s, u"'Kitchen +"_s}), QStringList{u"'Kitchen + Den'"_s});
    EXPECT_EQ(complete({u"--listen"_s, u"1"_s, u"play"_s, u"O"_s}), QStringList{u"Office"_s});
    EXPECT_EQ(complete({u"topology"_s, u"O"_s}), QStringList());
    EXPECT_TRUE(simulator->requests().empty());
    EXPECT_TRUE(simulator->searches().empty());
}

// The installed manual page is made from --help at build time; here is the one the build made.
TEST_F(CliTest, TheManualPageIsTheHelpText) {
    // The path of the page the build generated, taken from a build definition.
    QFile manual(QStringLiteral(TESSARY_CLI_MANUAL));
    ASSERT_TRUE(manual.open(QIODevice::ReadOnly)) << TESSARY_CLI_MANUAL;
    const auto page = QString::fromUtf8(manual.readAll());
    EXPECT_TRUE(page.startsWith(u".\\\" DO NOT MODIFY THIS FILE!"_s)) << "not written by help2man";
    EXPECT_TRUE(page.contains(u".TH TESSARY-CLI \"1\""_s));
    // Every option and command of --help, in the page's own escaping of dashes.
    for (const auto& word : {u"--json"_s, u"--listen"_s, u"--discover"_s, u"--no-cache"_s, u"--version"_s,
                             u"play-favorite"_s, u"household.json"_s, u"SIGTERM"_s}) {
        auto escaped = word;
        // The page writes dashes as \-, so each word is escaped the same way before searching.
        escaped.replace(u"-"_s, u"\\-"_s);
        EXPECT_TRUE(page.contains(escaped)) << word.toStdString();
    }
}

// The household the examples of docs/cli.md were printed against.
class CliExampleTest : public CliTest {
protected:
    // Loaded from the source tree, so the outputs below stay tied to that one file.
    sim::HouseholdFile household() const override {
        return sim::loadHousehold(QStringLiteral(TESSARY_SOURCE_DIR "/tools/sim/examples/household.json"));
    }

    // Speakers of the example household, in the file's order.
    static constexpr SpeakerIndex kitchen = 4;
    // Indices into the example file's speaker list; kitchen here hides the Room enumerator of the
    // same name.
    static constexpr SpeakerIndex bedroom = 8;
    static constexpr SpeakerIndex studio = 9; // also answers at 127.0.0.20, which no topology lists
};

// Each output is compared by prefix; docs/cli.md elides the tail of some. The status output is
// then checked for exact length, so its expected text is the whole output.
TEST_F(CliExampleTest, TextOutputsAreTheDocumentedExamples) {
    const struct {
        QStringList arguments;
        QString text; // the whole output, or its start where docs/cli.md elides the rest
    } cases[] = {
        {{u"status"_s, u"Office"_s},
         u"Target:     Office\n"
         "Transport:  PAUSED_PLAYBACK\n"
         "Volume:     25\n"
         "Muted:      no\n"
         "Actions:    Next, Pause, Play, Previous, Set, Stop, X_DLNA_SeekTime, X_DLNA_SeekTrackNr\n"
         "Play mode:  SHUFFLE_NOREPEAT\n"
         "Queue:      yes\n"
         "Source:     Spotify\n"
         "Title:      So What\n"
         "Artist:     Miles Davis\n"_s},
        {{u"topology"_s, u"127.0.0.2"_s},
         u"group\tRINCON_000E58A0123401400\tLiving Room\t127.0.0.2\n"
         "member\tRINCON_000E58A0123401400\tLiving Room\t127.0.0.2\n"
         "group\tRINCON_000E58A09ABC01400\tOffice\t127.0.0.7\n"
         "member\tRINCON_000E58A0567801400\tKitchen\t127.0.0.6\n"
         "member\tRINCON_000E58A09ABC01400\tOffice\t127.0.0.7\n"
         "member\tRINCON_000E58A0246801400\tDen\t127.0.0.8\n"_s},
        {{u"favorites"_s, u"Office"_s},
         u"FV:2/21\tstation\tRadio Paradise\tTuneIn Station\n"
         "FV:2/22\tplaylist\tLate Night Jazz\tSpotify Playlist\n"_s},
    };
    for (const auto& c : cases) {
        const auto run = cli(c.arguments);
        EXPECT_EQ(run.status, 0) << run.err.toStdString();
        EXPECT_EQ(run.out.left(c.text.size()), c.text) << c.arguments.join(u' ').toStdString();
    }
    EXPECT_EQ(cli({u"status"_s, u"Office"_s}).out.size(), cases[0].text.size());
}

// A control character in any argument ends the run with exit status 2 before anything is sent.
// Only the first line of the message is compared, so the volume messages are checked up to the
// break.
TEST_F(CliExampleTest, ALineBreakInAnArgumentIsAUsageErrorAndNothingIsSent) {
    const struct {
        QStringList arguments;
        QString message;
    } cases[] = {
        {{u"status"_s, u"127.0.0.2\n"_s},
         u"tessary-cli: status needs a target without line breaks or other control characters"_s},
        {{u"status"_s, u"Office\n"_s},
         u"tessary-cli: status needs a target without line breaks or other control characters"_s},
        {{u"topology"_s, u"127.0.0.2\n"_s},
         u"tessary-cli: topology needs a target without line breaks or other control characters"_s},
        {{u"volume"_s, u"Kitchen"_s, u"5\n"_s},
         u"tessary-cli: volume needs N, +N or -N (whole numbers), not 5"_s},
        {{u"volume"_s, u"Kitchen"_s, u"-5\n"_s},
         u"tessary-cli: volume needs N, +N or -N (whole numbers), not -5"_s},
    };
    for (const auto& c : cases) {
        const auto run = cli(c.arguments);
        EXPECT_EQ(run.status, 2) << c.arguments.join(u' ').toStdString();
        EXPECT_EQ(run.err.section(u'\n', 0, 0), c.message);
    }
    // The log was not cleared between cases, so an empty log covers all five runs.
    EXPECT_TRUE(simulator->requests().empty());
}

TEST_F(CliExampleTest, ANegativeStepIsAnArgumentNotAnOption) {
    // "-5" after the target is read as a step, not an option: 13 is five below the Kitchen's
    // volume in the example household.
    const auto run = cli({u"volume"_s, u"Kitchen"_s, u"-5"_s});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, u"13\n"_s);
    EXPECT_EQ(simulator->speaker(kitchen).volume, 13);
}

TEST_F(CliExampleTest, ASharedLabelOrTitleIsRefusedWithTheIdsToChooseFrom) {
    // Renames Bedroom to Kitchen and adds a copy of the last favorite with a new id and the title
    // Take Five. Both names are then ambiguous, and the messages list the ids to choose from.
    simulator->change([](sim::Household& household) {
        household.speakers[bedroom].room = u"Kitchen"_s;
        auto again = household.favorites.back();
        again.id = u"FV:2/99"_s;
        again.title = u"Take Five"_s;
        household.favorites.push_back(again);
    });
    const struct {
        QStringList arguments;
        QString message;
    } cases[] = {
        {{u"status"_s, u"Kitchen"_s},
         u"More than one target is called Kitchen; use its id: speaker:RINCON_000E58A0567801400, "
         "speaker:RINCON_000E58A0DEF001400"_s},
        {{u"play-favorite"_s, u"Office"_s, u"Take Five"_s},
         u"More than one favorite is called Take Five; use its id: FV:2/24, FV:2/99"_s},
    };
    for (const auto& c : cases) {
        simulator->clearLog();
        const auto run = cli(c.arguments);
        EXPECT_EQ(run.status, 3) << c.arguments.join(u' ').toStdString();
        EXPECT_EQ(run.err, c.message + u'\n');
        // Only the topology and favorites queries may be sent before the refusal, never a playback
        // action.
        for (const auto& sent : actions()) {
            EXPECT_TRUE(sent.endsWith(u"GetZoneGroupState"_s) || sent.endsWith(u"Browse"_s))
                << sent.toStdString();
        }
    }
}

// 127.0.0.20 is the Studio's second address: its topology lists the Studio at 127.0.0.11 only.
TEST_F(CliExampleTest, AnAddressTheTopologyDoesNotListIsNamedByItsDescriptionElseStandsAlone) {
    const QString second = u"127.0.0.20"_s;
    // Labels requests the same way lookUp does, but without clearing the log.
    const auto requests = [this] {
        QStringList sent;
        for (const auto& request : simulator->requests()) {
            sent << request.speaker + u' ' + (request.action.isEmpty() ? request.path : request.action);
        }
        return sent;
    };
    // The first two requests for the second address: its topology, then its device description.
    const QStringList readsTheTarget = {second + u" GetZoneGroupState"_s,
                                        second + u" /xml/device_description.xml"_s};

    simulator->clearLog();
    const auto described = cli({u"status"_s, second});
    EXPECT_EQ(described.status, 0) << described.err.toStdString();
    EXPECT_EQ(requests().mid(0, 3), readsTheTarget + QStringList{u"127.0.0.11 GetTransportInfo"_s});

    // With the description forbidden, the address stands alone and is asked itself.
    simulator->setFault(studio, u"/xml/device_description.xml"_s, {sim::FaultKind::forbidden, 0, 0});
    simulator->clearLog();
    const auto alone = cli({u"status"_s, second});
    EXPECT_EQ(alone.status, 0) << alone.err.toStdString();
    EXPECT_EQ(requests().mid(0, 3), readsTheTarget + QStringList{second + u" GetTransportInfo"_s});

    // Without a coordinator id the queue cannot be named: nothing is sent.
    simulator->clearLog();
    const auto favorite = cli({u"play-favorite"_s, second, u"Radio Paradise"_s});
    EXPECT_EQ(favorite.status, 1);
    EXPECT_EQ(favorite.err,
              u"Can't play a favorite on 127.0.0.20: the speaker that leads its group is not known\n"_s);
    // Nothing beyond the two reads is sent before play-favorite gives up.
    EXPECT_EQ(requests(), readsTheTarget);
}

// A household whose kitchen has a name that would act on a terminal: U+009B "2J" clears the screen, U+0085 is
// a line break on some terminals, U+202E turns the rest of the line around, DEL and U+2028 are no text
// either. XML carries them all (unlike ESC and the other C0 controls, which no document may hold).
class CliHostileNameTest : public CliTest {
protected:
    // The name is replaced in room, group member and coordinator alike, so the household still
    // parses as one group led by that speaker.
    sim::HouseholdFile household() const override {
        QByteArray file = kHousehold;
        file.replace(R"("room": "Kitchen")", R"("room": "Kit\u009b2J\u0085chen\u202e\u007f\u2028!")");
        file.replace(R"(["Kitchen", "Den"])", R"(["Kit\u009b2J\u0085chen\u202e\u007f\u2028!", "Den"])");
        file.replace(R"("coordinator": "Kitchen")",
                     R"("coordinator": "Kit\u009b2J\u0085chen\u202e\u007f\u2028!")");
        return sim::parseHousehold(file, QString());
    }

    // kName is the exact room name; kShown is how text output must print it, with each of the five
    // characters the class comment names turned into U+FFFD and everything else kept.
    static constexpr char16_t kName[] = u"Kit\u009b2J\u0085chen\u202e\u007f\u2028!";
    static constexpr char16_t kShown[] = u"Kit\uFFFD2J\uFFFDchen\uFFFD\uFFFD\uFFFD!";
};

TEST_F(CliHostileNameTest, TextOutputShowsTheNameInertAndJSONKeepsItExact) {
    const QString name = QString::fromUtf16(kName);
    const QString shown = QString::fromUtf16(kShown);

    const auto text = cli({u"discover"_s});
    ASSERT_EQ(text.status, 0) << text.err.toStdString();
    EXPECT_EQ(text.out.section(u'\n', 1, 1), shown + u'\t' + kKitchenIP + u"\tuuid:"_s + kKitchenUUID);
    EXPECT_EQ(text.out.count(u'\n'), 3);

    const auto json = cli({u"--json"_s, u"discover"_s});
    ASSERT_EQ(json.status, 0) << json.err.toStdString();
    EXPECT_EQ(json.json().toArray().at(1).toObject().value(u"roomName"_s), QJsonValue(name));
    EXPECT_TRUE(json.out.contains(uR"("Kit\u009b2J\u0085chen\u202e\u007f\u2028!")"_s))
        << json.out.toStdString();

    // The message on standard error names the speaker as it calls itself.
    simulator->setFault(kitchen, u"Pause"_s, {sim::FaultKind::forbidden, 0, 0});
    // Kitchen here is the Room enumerator, index 0. The forbidden reply is reported with the name
    // in its inert form.
    const auto refused = cli({u"pause"_s, kKitchenIP});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, u"Couldn't reach "_s + shown + u'\n');
}

} // namespace
} // namespace tessary
