// How tessary-cli finds a named target: a remembered speaker that still answers as itself first, the search
// only when that cannot tell, and what is remembered for the next run. Against households in memory, with the
// household file in a scratch folder.
#include "app/TargetFinder.h"
#include "app/ProductionParts.h"

#include "platform/ManualExecutor.h"
#include "platform/PrivateFile.h"
#include "tests/app/MemoryHousehold.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/RunTask.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace tessary {
namespace {

using test::MemoryHousehold;

const QString& kKitchen = test::kKitchenIP;
const QString& kDen = test::kDenIP;
const QString kOffice = u"10.0.0.4"_s;
// A speaker that appears in no group of the Kitchen and Den topology, so recallTopology can only
// confirm it through its device description.
const QString kBoost = u"10.0.0.5"_s; // an invisible group of its own: no topology lists it as a member

QString zoneGroupState(const QString& groups) {
    return MemoryHousehold::zoneGroupState(groups);
}

const QString& kKitchenAndDen = test::kKitchenAndDenGroup;

// A device description with the given UDN and the room name "Room".
QByteArray description(const char* udn) {
    return test::deviceDescription(udn, "Room");
}

// The location points at port 1400 on ip, which is the address recallTopology asks. seen is a
// fixed wall time, so that remembered records compare equal.
RememberedDevice remembered(const QString& uuid, const QString& ip) {
    return {.location = u"http://%1:1400/xml/device_description.xml"_s.arg(ip),
            .uuid = uuid,
            .roomName = u"Room"_s,
            .seen = WallTime(std::chrono::seconds(1'700'000'000))};
}

TEST(RecallTopology, TheFirstRememberedSpeakerThatIsStillItselfAnswers) {
    struct Row {
        const char* name;
        std::vector<RememberedDevice> devices;
        std::function<void(MemoryHousehold&)> setUp;
        bool answered;
        QStringList sent;
    };
    const auto topology = [](MemoryHousehold& household) {
        household.answers[{QString(), u"GetZoneGroupState"_s}] = zoneGroupState(kKitchenAndDen);
    };
    // Each remembered speaker is asked for the topology in turn. A speaker listed in it must be
    // listed at the remembered address under the remembered UUID. A speaker not listed is checked
    // by its description's UDN instead. An empty topology or a failed request moves on to the next
    // speaker.
    const Row rows[] = {
        {"the first answers, listed at its address",
         {remembered(u"RINCON_D"_s, kDen)},
         topology,
         true,
         {kDen + u" GetZoneGroupState"_s}},
        {"the first is gone, the second answers",
         {remembered(u"RINCON_O"_s, kOffice), remembered(u"RINCON_K"_s, kKitchen)},
         [&](MemoryHousehold& household) {
             topology(household);
             household.unreachable.insert(kOffice);
         },
         true,
         {kOffice + u" GetZoneGroupState"_s, kKitchen + u" GetZoneGroupState"_s}},
        {"another speaker lives at the address now: not asked for its description",
         {remembered(u"RINCON_O"_s, kDen)},
         topology,
         false,
         {kDen + u" GetZoneGroupState"_s}},
        {"not listed, its description says it is still itself",
         {remembered(u"RINCON_B"_s, kBoost)},
         [&](MemoryHousehold& household) {
             topology(household);
             household.descriptions[kBoost] = description("uuid:RINCON_B");
         },
         true,
         {kBoost + u" GetZoneGroupState"_s, kBoost + u" description"_s}},
        {"not listed, its description names another speaker",
         {remembered(u"RINCON_B"_s, kBoost)},
         [&](MemoryHousehold& household) {
             topology(household);
             household.descriptions[kBoost] = description("uuid:RINCON_X");
         },
         false,
         {kBoost + u" GetZoneGroupState"_s, kBoost + u" description"_s}},
        {"a topology without groups tells nothing; the next speaker is asked",
         {remembered(u"RINCON_D"_s, kDen), remembered(u"RINCON_K"_s, kKitchen)},
         [&](MemoryHousehold& household) {
             topology(household);
             household.answers[{kDen, u"GetZoneGroupState"_s}] = zoneGroupState(QString());
         },
         true,
         {kDen + u" GetZoneGroupState"_s, kKitchen + u" GetZoneGroupState"_s}},
        {"a refused topology (a fault): the next speaker is asked, none answers",
         {remembered(u"RINCON_D"_s, kDen), remembered(u"RINCON_K"_s, kKitchen)},
         [](MemoryHousehold&) {},
         false,
         {kDen + u" GetZoneGroupState"_s, kKitchen + u" GetZoneGroupState"_s}},
        {"nothing remembered: nothing sent", {}, topology, false, {}},
    };
    for (const auto& row : rows) {
        MemoryHousehold household;
        row.setUp(household);
        const auto found =
            test::runToEnd(recallTopology(household.client(), household.transport, row.devices));
        EXPECT_EQ(found.has_value(), row.answered) << row.name;
        // Every answering row gets the Kitchen and Den topology, whose first group is coordinated
        // by RINCON_K.
        if (found && row.answered) {
            EXPECT_EQ(found->groups.front().coordinatorUUID, u"RINCON_K"_s) << row.name;
        }
        EXPECT_EQ(household.sent(), row.sent) << row.name;
    }
}

// Away from home every remembered speaker hangs until its timeout: only those started within the budget are
// asked.
TEST(RecallTopology, NoSpeakerIsAskedOnceTheBudgetHasPassed) {
    const std::vector<RememberedDevice> devices = {
        remembered(u"RINCON_1"_s, u"10.0.1.1"_s), remembered(u"RINCON_2"_s, u"10.0.1.2"_s),
        remembered(u"RINCON_3"_s, u"10.0.1.3"_s), remembered(u"RINCON_4"_s, u"10.0.1.4"_s)};
    // Each request sleeps for the probe timeout and then fails as timed out, as every speaker
    // would when away from home.
    const auto hanging =
        std::make_shared<test::FakeHTTPTransport>([](const HTTPRequest&) -> Task<HTTPResult> {
            (void)co_await sleepFor(Timeouts::probe);
            co_return test::FakeHTTPTransport::failure(TransportError::Kind::timedOut);
        });
    const auto found = test::runToEnd(recallTopology(SonosClient(hanging), hanging, devices));
    EXPECT_FALSE(found.has_value());
    // 0, 0.8 and 1.6 s start within 2 s; the fourth would start at 2.4 s.
    ASSERT_EQ(hanging->requests().size(), 3u);
    // Speakers are asked in the remembered order, so the last one asked is the third.
    EXPECT_EQ(hanging->requests().back().url.host(), u"10.0.1.3"_s);
}

// A finder over a household in memory whose search finds `found` and counts how often it ran.
class TargetFinderTest : public ::testing::Test {
protected:
    // Every speaker answers the topology with the Kitchen and Den group unless a test overrides
    // it.
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        household.answers[{QString(), u"GetZoneGroupState"_s}] = zoneGroupState(kKitchenAndDen);
    }

    // client and probe share the household's client, and descriptions go through its transport.
    // The search counts each run and returns found as it is when the search runs, so a test can
    // change found before the finder searches.
    TargetFinder finder(HouseholdMemory memory) {
        return TargetFinder({.client = household.client(),
                             .probe = household.client(),
                             .descriptions = household.transport,
                             .discover = [this]() -> Task<std::vector<SonosDevice>> {
                                 ++searches;
                                 co_return found;
                             },
                             .clock = &clock,
                             .filePath = filePath,
                             .memory = memory});
    }

    void writeFile(const QByteArray& bytes) {
        QString error;
        ASSERT_TRUE(writePrivateFile(filePath, bytes, &error)) << error.toStdString();
    }

    QByteArray fileContents() const {
        QFile file(filePath);
        // An absent file reads as an empty array, so the rows without a file can compare it
        // against value_or(QByteArray()).
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QString foundLabel(TargetFinder& finder, const QString& name) {
        const auto target = test::runToEnd(finder.findTarget(name));
        // The label "(none)" stands for a name that was not found.
        return target ? target.value().label : u"(none)"_s;
    }

    QTemporaryDir folder;
    // folder is declared before filePath, so it is initialised first and filePath points into it.
    QString filePath = folder.filePath(u"cache/tessary/household.json"_s);
    MemoryHousehold household;
    ManualExecutor clock;
    // Den comes first in the search, which is why the second run below asks Den for the topology.
    std::vector<SonosDevice> found = {{u"uuid:RINCON_D"_s, u"Den"_s, kDen},
                                      {u"uuid:RINCON_K"_s, u"Kitchen"_s, kKitchen}};
    int searches = 0;
};

// The first run has no file, so it searches once and writes what it found. The second run resolves
// both a group id and a speaker name by asking Den, with no search. A name missing from the fresh
// topology costs one search.
TEST_F(TargetFinderTest, ASearchIsRememberedAndTheNextRunAsksARememberedSpeakerInstead) {
    auto first = finder(HouseholdMemory::recallFirst);
    EXPECT_EQ(foundLabel(first, u"Kitchen + Den"_s), u"Kitchen + Den"_s);
    EXPECT_EQ(searches, 1);
    const auto written = TargetFinder::load(filePath);
    ASSERT_TRUE(written.has_value()) << fileContents().toStdString();
    // The file must equal what rememberHousehold makes from the search, the discovered targets and
    // the clock's wall time.
    EXPECT_EQ(*written, rememberHousehold(found, test::runToEnd(first.discoverTargets()), clock.wallNow()));
    searches = 0;

    // Skips the first run's requests, so only the second run's are compared.
    const auto before = household.sent().size();
    auto second = finder(HouseholdMemory::recallFirst);
    EXPECT_EQ(foundLabel(second, u"group:RINCON_K"_s), u"Kitchen + Den"_s);
    EXPECT_EQ(foundLabel(second, u"Den"_s), u"Den"_s);
    EXPECT_EQ(searches, 0);
    EXPECT_EQ(household.sent().mid(before),
              (QStringList{kDen + u" GetZoneGroupState"_s, kDen + u" GetZoneGroupState"_s}));

    // A name the fresh topology lacks: one search, which finds no such target either.
    const auto missing = test::runToEnd(second.findTarget(u"Office"_s));
    EXPECT_FALSE(missing);
    EXPECT_EQ(searches, 1);
}

TEST_F(TargetFinderTest, TheSwitchesDecideWhatIsReadAndWritten) {
    // A valid file that remembers only Kitchen, the last device found.
    const auto valid = serialiseHousehold(rememberHousehold({found.back()}, {}, clock.wallNow()));
    struct Row {
        const char* name;
        HouseholdMemory memory;
        std::optional<QByteArray> before; // the file before the run; absent: none
        int searches;
        bool rewritten; // the file holds this run's search afterwards
    };
    const Row rows[] = {
        {"remembered: no search, nothing written", HouseholdMemory::recallFirst, valid, 0, false},
        {"no file: a search, remembered", HouseholdMemory::recallFirst, std::nullopt, 1, true},
        {"a corrupt file: ignored, then replaced", HouseholdMemory::recallFirst, "{\"version\":1,", 1, true},
        {"another version: ignored, then replaced", HouseholdMemory::recallFirst,
         QByteArray(valid).replace("\"version\": 1", "\"version\": 2"), 1, true},
        {"--discover: a search although a speaker is remembered", HouseholdMemory::searchAlways, valid, 1,
         true},
        {"--no-cache: neither read nor written", HouseholdMemory::off, valid, 1, false},
        {"--no-cache without a file: none made", HouseholdMemory::off, std::nullopt, 1, false},
    };
    for (const auto& row : rows) {
        // Each row starts from no file, or from exactly its before bytes.
        QFile::remove(filePath);
        if (row.before) {
            writeFile(*row.before);
        }
        searches = 0;
        auto run = finder(row.memory);
        EXPECT_EQ(foundLabel(run, u"Kitchen"_s), u"Kitchen"_s) << row.name;
        EXPECT_EQ(searches, row.searches) << row.name;
        const auto after = fileContents();
        // A rewritten file must load and hold both devices this run's search found. Otherwise the
        // file must be byte for byte what it was, or still absent.
        if (row.rewritten) {
            const auto household = TargetFinder::load(filePath);
            ASSERT_TRUE(household.has_value()) << row.name;
            EXPECT_EQ(household->devices.size(), found.size()) << row.name;
        } else {
            EXPECT_EQ(after, row.before.value_or(QByteArray())) << row.name;
        }
    }
}

// Both remembered speakers are unreachable and the search finds nothing. The lookup fails after
// one search, and the remembered file is left unchanged.
TEST_F(TargetFinderTest, ASearchThatFindsNothingKeepsWhatWasRemembered) {
    const auto valid = serialiseHousehold(rememberHousehold(found, {}, clock.wallNow()));
    writeFile(valid);
    household.unreachable = {kDen, kKitchen};
    found.clear();
    auto run = finder(HouseholdMemory::recallFirst);
    EXPECT_FALSE(test::runToEnd(run.findTarget(u"Kitchen"_s)));
    EXPECT_EQ(searches, 1);
    EXPECT_EQ(fileContents(), valid);
}

} // namespace
} // namespace tessary
