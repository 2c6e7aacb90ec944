// Reading household files: the shipped example, and the errors that name what is wrong in a bad one.
#include "tools/sim/HouseholdFile.h"

#include <QDir>

#include <gtest/gtest.h>

namespace tessary::sim {
namespace {

TEST(HouseholdFile, TheShippedExampleDescribesFiveSpeakersOnTheirOwnAddresses) {
    const auto file = loadHousehold(QStringLiteral(TESSARY_SOURCE_DIR "/tools/sim/examples/household.json"));
    ASSERT_TRUE(file.ok()) << file.error.toStdString();
    std::vector<QString> rooms;
    std::vector<std::vector<QString>> addresses;
    for (const auto& speaker : file.household.speakers) {
        rooms.push_back(speaker.room);
        addresses.push_back(speaker.addresses());
    }
    EXPECT_EQ(rooms, (std::vector<QString>{QStringLiteral("Living Room"), QStringLiteral("Kitchen"),
                                           QStringLiteral("Office"), QStringLiteral("Bedroom"),
                                           QStringLiteral("Studio")}));
    EXPECT_EQ(addresses, (std::vector<std::vector<QString>>{
                             {QStringLiteral("127.0.0.2")},
                             {QStringLiteral("127.0.0.3")},
                             {QStringLiteral("127.0.0.4")},
                             {QStringLiteral("127.0.0.5")},
                             {QStringLiteral("127.0.0.6"), QStringLiteral("127.0.0.20")}}));
    const auto& office = file.household.speakers[2];
    EXPECT_EQ(office.source.kind, SourceKind::queue);
    EXPECT_EQ(office.trackIndex, 1);
    EXPECT_EQ(office.positionMs, 95000);
    EXPECT_EQ(office.playMode, PlayMode::shuffleNoRepeat);
    EXPECT_EQ(office.queue.size(), 3u);
    EXPECT_EQ(file.household.speakers[3].description.form, DescriptionForm::olderFirmware);
}

TEST(HouseholdFile, NamesWhatIsWrongInABadFile) {
    struct Case {
        const char* json;
        const char* error;
    };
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
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        const auto file = parseHousehold(QByteArray(c.json), QDir::tempPath());
        EXPECT_FALSE(file.ok());
        EXPECT_TRUE(file.error.startsWith(QString::fromUtf8(c.error))) << file.error.toStdString();
    }
}

} // namespace
} // namespace tessary::sim
