// Reading household files: the shipped example, and the errors that name what is wrong in a bad one.
#include "tools/sim/HouseholdFile.h"
#include "tests/support/QtPrinters.h"

#include <QDir>

#include <gtest/gtest.h>

#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace tessary::sim {
namespace {

// Checks loadHousehold on the example file in the source tree and parseHousehold on bad documents.
// The first test compares the shipped household.json with fixed lists: rooms, bonds, the one
// group, a zone bridge, extra addresses, play failures and favorites. Any edit to that example
// must be mirrored here. The second test feeds short JSON strings, each with one fault. It
// requires the error to start with the path to the faulty key, such as speakers[1].bond or
// groups[0].members[1], followed by the message; only that prefix is compared.
TEST(HouseholdFile, TheShippedExampleHasAGroupBondedSpeakersABridgeAndFavorites) {
    const auto file = loadHousehold(QStringLiteral(TESSARY_SOURCE_DIR "/tools/sim/examples/household.json"));
    ASSERT_TRUE(file.ok()) << file.error.toStdString();
    const auto& household = file.household;
    // Rooms and bonds are collected per speaker in file order, so the indexes below are positions
    // in the file.
    std::vector<QString> rooms;
    std::vector<std::optional<Bond>> bonds;
    for (const auto& speaker : household.speakers) {
        rooms.push_back(speaker.room);
        bonds.push_back(speaker.bond);
    }
    const auto living = u"Living Room"_s;
    const auto den = u"Den"_s;
    EXPECT_EQ(rooms, (std::vector<QString>{living, living, living, living, u"Kitchen"_s, u"Office"_s, den,
                                           den, u"Bedroom"_s, u"Studio"_s, u"BOOST"_s}));
    // A Bond's first field matches the index of its room's unbonded speaker: 0 for the Living Room
    // satellites and 6 for the second Den speaker.
    EXPECT_EQ(bonds, (std::vector<std::optional<Bond>>{
                         std::nullopt, Bond{0, BondChannel::leftRear}, Bond{0, BondChannel::rightRear},
                         Bond{0, BondChannel::subwoofer}, std::nullopt, std::nullopt, std::nullopt,
                         Bond{6, BondChannel::right}, std::nullopt, std::nullopt, std::nullopt}));
    ASSERT_EQ(household.groups.size(), 1u);
    // Group 0 has coordinator index 5 (Office) and members Kitchen, Office and the first Den
    // speaker at 4, 5 and 6.
    EXPECT_EQ(household.groups[0], (Group{u"RINCON_000E58A0567801400:2843"_s, 5, {4, 5, 6}}));
    // Speaker 7 is not listed as a member, but it is bonded to 6, so coordinatorOf gives 5.
    EXPECT_EQ(household.coordinatorOf(7), 5u) << "the second half of the pair follows the group";
    EXPECT_TRUE(household.speakers[10].zoneBridge);
    // Speaker 9 answers on two loopback addresses, in the order given.
    EXPECT_EQ(household.speakers[9].addresses(), (std::vector<QString>{u"127.0.0.11"_s, u"127.0.0.20"_s}));
    EXPECT_EQ(household.speakers[8].playFailures, 2);
    std::vector<FavoriteKind> kinds;
    for (const auto& favorite : household.favorites) {
        kinds.push_back(favorite.kind);
    }
    EXPECT_EQ(kinds,
              (std::vector<FavoriteKind>{FavoriteKind::station, FavoriteKind::playlist, FavoriteKind::album,
                                         FavoriteKind::track, FavoriteKind::shortcut}));
    EXPECT_EQ(household.favorites[1].tracks.size(), 3u);
    EXPECT_FALSE(household.favorites[2].tracks.empty()) << "a container without tracks gets some";
    EXPECT_TRUE(household.favorites[4].uri.isEmpty());
}

TEST(HouseholdFile, NamesWhatIsWrongInABadFile) {
    struct Case {
        const char* json;
        const char* error;
    };
    // Each JSON has one fault. Among them: 2.5 fails the same integer rule as 101, a duplicate
    // address is reported at the second speaker, and a bond names a room that must have one
    // unbonded speaker.
    const std::vector<Case> cases{
        {"[1]", "expected a JSON object at the top"},
        {"{\"speakers\": [", "not JSON"},
        {"{\"speakers\": []}", "speakers: expected 1 to 200 speakers"},
        {"{\"speakers\": [{}]}", "speakers[0].room: every speaker needs a room"},
        {"{\"speakers\": [{\"room\": \"A\", \"volum\": 3}]}", "speakers[0].volum: unknown key"},
        {"{\"speakers\": [{\"room\": \"A\", \"volume\": 101}]}",
         "speakers[0].volume: expected an integer from 0 to 100"},
        {"{\"speakers\": [{\"room\": \"A\", \"volume\": 2.5}]}",
         "speakers[0].volume: expected an integer from 0 to 100"},
        {"{\"speakers\": [{\"room\": \"A\", \"mute\": 1}]}", "speakers[0].mute: expected true or false"},
        {"{\"speakers\": [{\"room\": \"A\", \"ip\": \"192.168.1.10\"}]}",
         "speakers[0].ip: \"192.168.1.10\" is no IPv4 loopback address"},
        {"{\"speakers\": [{\"room\": \"A\"}, {\"room\": \"B\", \"ip\": \"127.0.0.2\"}]}",
         "speakers[1]: address 127.0.0.2 is used twice"},
        {"{\"speakers\": [{\"room\": \"A\", \"mac\": \"000E58\"}]}",
         "speakers[0].mac: expected 12 hexadecimal"},
        {"{\"speakers\": [{\"room\": \"A\", \"transport\": \"PLAY\"}]}",
         "speakers[0].transport: unknown value \"PLAY\""},
        {"{\"speakers\": [{\"room\": \"A\", \"plays\": {\"source\": \"cd\"}}]}",
         "speakers[0].plays.source: expected one of none, queue, radio, tv, lineIn"},
        {"{\"speakers\": [{\"room\": \"A\", \"plays\": {\"source\": \"queue\", \"track\": 4}}]}",
         "speakers[0].plays.track: the queue has no such track"},
        {"{\"speakers\": [{\"room\": \"A\", \"description\": \"old\"}]}",
         "speakers[0].description: expected one of"},
        {"{\"speakers\": [{\"room\": \"A\", \"description\": {\"file\": \"missing.xml\"}}]}",
         "speakers[0].description.file: cannot read"},
        {"{\"speakers\": [{\"room\": \"A\", \"faults\": {\"Play\": {\"code\": 701}}}]}",
         "speakers[0].faults[\"Play\"].kind: missing"},
        {"{\"speakers\": [{\"room\": \"A\", \"faults\": {\"*\": {\"kind\": \"explode\"}}}]}",
         "speakers[0].faults[\"*\"].kind: expected one of"},
        {"{\"speakers\": [{\"room\": \"A\", \"ssdp\": {\"answer\": \"no\"}}]}",
         "speakers[0].ssdp.answer: expected true or false"},
        {"{\"speakers\": [{\"room\": \"A\"}, {\"room\": \"B\", \"bond\": \"RF\"}]}",
         "speakers[1].bond: no unbonded speaker is called \"B\""},
        {"{\"speakers\": [{\"room\": \"A\"}, {\"room\": \"A\", \"bond\": \"SW\"}, "
         "{\"room\": \"A\", \"bond\": \"SW\"}]}",
         "speakers[2].bond: room \"A\" has that channel already"},
        {"{\"speakers\": [{\"room\": \"A\"}, {\"room\": \"A\", \"bond\": \"XX\"}]}",
         "speakers[1].bond: expected one of RF, LR, RR, SW"},
        {"{\"speakers\": [{\"room\": \"A\"}, {\"room\": \"A\"}], "
         "\"groups\": [{\"coordinator\": \"A\", \"members\": [\"A\"]}]}",
         "groups[0].members[0]: more than one unbonded speaker is called \"A\""},
        {"{\"speakers\": [{\"room\": \"A\"}, {\"room\": \"B\"}], "
         "\"groups\": [{\"coordinator\": \"B\", \"members\": [\"A\"]}]}",
         "groups[0].coordinator: the coordinator must be one of the members"},
        {"{\"speakers\": [{\"room\": \"A\"}, {\"room\": \"B\"}], \"groups\": ["
         "{\"coordinator\": \"A\", \"members\": [\"A\", \"B\"]}, "
         "{\"coordinator\": \"B\", \"members\": [\"B\"]}]}",
         "groups[1].members[0]: \"B\" is in a group already"},
        {"{\"speakers\": [{\"room\": \"A\"}, {\"room\": \"X\", \"bridge\": true}], "
         "\"groups\": [{\"coordinator\": \"A\", \"members\": [\"A\", \"X\"]}]}",
         "groups[0].members[1]: \"X\" is a zone bridge"},
        {"{\"speakers\": [{\"room\": \"A\"}], \"groups\": [{\"coordinator\": \"A\", \"members\": []}]}",
         "groups[0].members: a group needs members"},
        {"{\"speakers\": [{\"room\": \"A\"}], \"favorites\": [{\"title\": \"T\"}]}",
         "favorites[0].kind: missing"},
        {"{\"speakers\": [{\"room\": \"A\"}], \"favorites\": [{\"kind\": \"track\", \"title\": \"T\", "
         "\"tracks\": []}]}",
         "favorites[0].tracks: only a container"},
        {"{\"speakers\": [{\"room\": \"A\"}], \"zoneGroupState\": \"ancient\"}",
         "zoneGroupState: expected one of current, older"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        // QDir::tempPath is the base for relative paths such as description.file, so "missing.xml"
        // is looked for there and cannot be read.
        const auto file = parseHousehold(QByteArray(c.json), QDir::tempPath());
        EXPECT_FALSE(file.ok());
        // Only the start of the message is compared, so messages may add detail after the expected
        // text.
        EXPECT_TRUE(file.error.startsWith(QString::fromUtf8(c.error))) << file.error.toStdString();
    }
}

} // namespace
} // namespace tessary::sim
