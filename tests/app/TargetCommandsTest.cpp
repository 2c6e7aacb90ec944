// The commands on a target against a household in memory: where each request goes, what a volume step
// starts from, when shuffle writes, and how a favorite is chosen or refused.
#include "app/TargetCommands.h"

#include "tests/app/MemoryHousehold.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/RunTask.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace tessary {
namespace {

using test::MemoryHousehold;

// Shared fixtures from MemoryHousehold. Kitchen is the coordinator of the Kitchen and Den group,
// as the expected requests show.
const QString& kKitchen = test::kKitchenIP;
const QString& kDen = test::kDenIP;
const Target& kGroup = test::kKitchenAndDen;
const Target& kDenInGroup = test::kDenOfKitchen;

// Writes to several members go out at once; their order is not the point.
QStringList sorted(QStringList lines) {
    lines.sort();
    return lines;
}

TEST(TargetCommands, TransportCommandsGoToTheCoordinator) {
    const std::pair<TransportCommand, QString> cases[] = {
        {TransportCommand::play, u"Play"_s},         {TransportCommand::pause, u"Pause"_s},
        {TransportCommand::stop, u"Stop"_s},         {TransportCommand::next, u"Next"_s},
        {TransportCommand::previous, u"Previous"_s},
    };
    // A fresh household for each command, so sent() holds only that command's requests.
    for (const auto& [command, action] : cases) {
        MemoryHousehold household;
        household.answers[{QString(), action}] = QString();
        const auto result = test::runToEnd(sendTransportCommand(household.client(), kDenInGroup, command));
        EXPECT_TRUE(result.hasValue()) << action.toStdString();
        // Exactly one request, sent to the coordinator Kitchen although the target is Den.
        EXPECT_EQ(household.sent(), QStringList{kKitchen + u' ' + action});
    }
}

TEST(TargetCommands, AStepStartsFromTheVolumeShownAndEveryMemberGetsTheSameValue) {
    struct Row {
        const char* name;
        Target target;
        std::function<Task<SonosResult<int>>(SonosClient, Target)> change;
        SonosResult<int> level;
        QStringList sent; // sorted
    };
    // step and set adapt the two volume commands to one signature, so the rows can hold either.
    const auto step = [](int amount) {
        return [amount](SonosClient client, Target target) {
            return stepTargetVolume(std::move(client), std::move(target), amount);
        };
    };
    const auto set = [](int level) {
        return [level](SonosClient client, Target target) {
            return setTargetVolume(std::move(client), std::move(target), level);
        };
    };
    // Den steps +5 from 98 to 103 and is clamped to 100, so a step is clamped just like a set. The
    // group steps -7 from its group volume of 30 to 23, and that value is written to both members.
    const Row rows[] = {
        {"a group steps from its group volume",
         kGroup,
         step(-7),
         23,
         {kKitchen + u" GetGroupVolume"_s, kKitchen + u" SetVolume"_s, kDen + u" SetVolume"_s}},
        {"a speaker of a group steps from its own volume, and only it is written",
         kDenInGroup,
         step(5),
         100,
         {kDen + u" GetVolume"_s, kDen + u" SetVolume"_s}},
        {"a level is clamped and sent without a read",
         kGroup,
         set(150),
         100,
         {kKitchen + u" SetVolume"_s, kDen + u" SetVolume"_s}},
        {"a failed read writes nothing",
         kDenInGroup,
         step(-5),
         Failure{SonosFailure(SonosError::upnp(701))},
         {kDen + u" GetVolume"_s}},
    };
    for (const auto& row : rows) {
        MemoryHousehold household;
        household.answers[{QString(), u"GetGroupVolume"_s}] = u"<CurrentVolume>30</CurrentVolume>"_s;
        household.answers[{QString(), u"SetVolume"_s}] = QString();
        // The Den volume answer is installed only for rows that expect a level. In the failing row
        // the read comes back as UPnP error 701, the same error the refusing household below gets
        // with no answers at all.
        if (row.level) {
            household.answers[{kDen, u"GetVolume"_s}] = u"<CurrentVolume>98</CurrentVolume>"_s;
        }
        EXPECT_EQ(test::runToEnd(row.change(household.client(), row.target)), row.level) << row.name;
        EXPECT_EQ(sorted(household.sent()), row.sent) << row.name;
    }
}

TEST(TargetCommands, MuteIsWrittenToEveryMember) {
    MemoryHousehold household;
    household.answers[{QString(), u"SetMute"_s}] = QString();
    EXPECT_TRUE(test::runToEnd(setTargetMute(household.client(), kGroup, Mute::on)).hasValue());
    // Each member gets one SetMute, and the loop below checks that Mute::on is sent as the
    // argument "1".
    EXPECT_EQ(sorted(household.sent()), (QStringList{kKitchen + u" SetMute"_s, kDen + u" SetMute"_s}));
    for (const auto& request : test::sentActions(household.transport->requests())) {
        EXPECT_EQ(request.arguments.back().value, u"1"_s);
    }
}

TEST(TargetCommands, ShuffleOnlyForTheQueueKeepsRepeatAndWritesOnlyAChange) {
    const QString queue = u"x-rincon-queue:RINCON_K#0"_s;
    const QString radio = u"x-sonosapi-stream:s6712?sid=254"_s;
    struct Row {
        const char* name;
        QString uri;
        QString mode;
        Shuffle shuffle;
        Result<PlayMode, ShuffleFailure> result;
        bool writes;
    };
    // The radio row still expects GetTransportSettings below, so both reads happen before shuffle
    // is refused. The PARTY row shows that a queue with an unknown play mode is refused too.
    const Row rows[] = {
        {"off keeps repeat", queue, u"SHUFFLE"_s, Shuffle::off, PlayMode::repeatAll, true},
        {"on keeps repeat one", queue, u"REPEAT_ONE"_s, Shuffle::on, PlayMode::shuffleRepeatOne, true},
        {"already there: nothing written", queue, u"SHUFFLE_NOREPEAT"_s, Shuffle::on,
         PlayMode::shuffleNoRepeat, false},
        {"a station has no shuffle", radio, u"NORMAL"_s, Shuffle::on,
         Failure{ShuffleFailure(ShuffleUnavailable{})}, false},
        {"an unknown play mode has no shuffle", queue, u"PARTY"_s, Shuffle::on,
         Failure{ShuffleFailure(ShuffleUnavailable{})}, false},
    };
    for (const auto& row : rows) {
        MemoryHousehold household;
        // The answers are set up at Kitchen because commands on Den go to its coordinator.
        household.answers[{kKitchen, u"GetMediaInfo"_s}] = u"<CurrentURI>"_s + row.uri + u"</CurrentURI>"_s;
        household.answers[{kKitchen, u"GetTransportSettings"_s}] =
            u"<PlayMode>"_s + row.mode + u"</PlayMode>"_s;
        household.answers[{kKitchen, u"SetPlayMode"_s}] = QString();
        EXPECT_EQ(test::runToEnd(setTargetShuffle(household.client(), kDenInGroup, row.shuffle)), row.result)
            << row.name;
        QStringList expected = {kKitchen + u" GetMediaInfo"_s, kKitchen + u" GetTransportSettings"_s};
        if (row.writes) {
            expected << kKitchen + u" SetPlayMode"_s;
        }
        EXPECT_EQ(household.sent(), expected) << row.name;
    }

    // This household has no answers, so GetMediaInfo fails. The error comes back wrapped as a
    // SonosFailure inside ShuffleFailure, and nothing else is sent.
    MemoryHousehold refusing;
    EXPECT_EQ(
        test::runToEnd(setTargetShuffle(refusing.client(), kGroup, Shuffle::on)),
        (Result<PlayMode, ShuffleFailure>(Failure{ShuffleFailure(SonosFailure(SonosError::upnp(701)))})));
    EXPECT_EQ(refusing.sent(), QStringList{kKitchen + u" GetMediaInfo"_s});
}

// Two favorites share a title; the station is the only one called so.
QString favorites() {
    const QString items =
        uR"(<DIDL-Lite xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns="urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/">)"
        uR"(<item id="FV:2/1" parentID="FV:2"><dc:title>Radio One</dc:title><res>x-sonosapi-stream:s1?sid=254</res></item>)"
        uR"(<item id="FV:2/2" parentID="FV:2"><dc:title>Jazz</dc:title><res>x-sonosapi-stream:s2?sid=254</res></item>)"
        uR"(<item id="FV:2/3" parentID="FV:2"><dc:title>Jazz</dc:title><res>x-sonosapi-stream:s3?sid=254</res></item>)"
        uR"(</DIDL-Lite>)"_s;
    // The DIDL text is escaped because it travels as text inside the Result element.
    return u"<Result>"_s + MemoryHousehold::escaped(items) + u"</Result>"_s;
}

TEST(TargetCommands, AFavoriteByIdOrOneExactTitlePlaysOnTheCoordinator) {
    // A target with no coordinator UUID, so that knowsCoordinator reports it as unknown.
    const Target unknownCoordinator{.id = QString(),
                                    .kind = TargetKind::speaker,
                                    .label = kDen,
                                    .ip = kDen,
                                    .coordinatorIP = kDen,
                                    .coordinatorUUID = QString(),
                                    .memberIPs = {kDen}};
    using Played = Result<void, FavoriteFailure>;
    struct Row {
        const char* name;
        Target target;
        QString favorite;
        Played result;
        QString uri; // what was set as the source; empty: nothing played
    };
    // Titles match exactly: "radio one" finds nothing, and the mismatch then carries no ids.
    // "Jazz" matches two items and is refused with both ids. An id selects its item even when the
    // title is shared.
    const Row rows[] = {
        {"by title", kDenInGroup, u"Radio One"_s, Played(), u"x-sonosapi-stream:s1?sid=254"_s},
        {"by id, although its title is shared", kDenInGroup, u"FV:2/3"_s, Played(),
         u"x-sonosapi-stream:s3?sid=254"_s},
        {"a shared title: refused with the ids", kDenInGroup, u"Jazz"_s,
         Failure{FavoriteFailure(NameMismatch{{u"FV:2/2"_s, u"FV:2/3"_s}})}, QString()},
        {"no such favorite", kDenInGroup, u"radio one"_s, Failure{FavoriteFailure(NameMismatch{})},
         QString()},
        {"no coordinator id: refused before anything is sent", unknownCoordinator, u"Radio One"_s,
         Failure{FavoriteFailure(CoordinatorUnknown{})}, QString()},
    };
    for (const auto& row : rows) {
        MemoryHousehold household;
        household.answers[{QString(), u"Browse"_s}] = favorites();
        household.answers[{kKitchen, u"SetAVTransportURI"_s}] = QString();
        household.answers[{kKitchen, u"Play"_s}] = QString();
        EXPECT_EQ(test::runToEnd(playFavoriteNamed(household.client(), row.target, row.favorite)), row.result)
            << row.name;
        QString uri;
        // The second argument of SetAVTransportURI is the URI being set, and it must go to the
        // coordinator Kitchen.
        for (const auto& sent : test::sentActions(household.transport->requests())) {
            if (sent.action == u"SetAVTransportURI"_s) {
                EXPECT_EQ(sent.ip, kKitchen) << row.name;
                uri = sent.arguments.at(1).value;
            }
        }
        EXPECT_EQ(uri, row.uri) << row.name;
        // Favorites are browsed at the target's own address, Den, before anything is played on its
        // coordinator.
        if (!knowsCoordinator(row.target)) {
            EXPECT_EQ(household.sent(), QStringList()) << row.name;
        } else {
            EXPECT_EQ(household.sent().front(), kDen + u" Browse"_s) << row.name;
        }
    }
}

} // namespace
} // namespace tessary
