// Discovery against the simulator: the real SSDP search, the real transport and the device descriptions of
// every firmware form, end to end.
#include "SonosKit/Discovery.h"
#include "SonosKit/URLSessionTransport.h"

#include "tests/support/LogCapture.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/SimulatorFixture.h"

#include <gmock/gmock.h>

#include <set>
#include <string_view>
#include <thread>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace tessary {

inline void PrintTo(const SonosDevice& device, std::ostream* out) {
    *out << '{' << device.udn.toStdString() << ", " << device.roomName.toStdString() << ", "
         << device.ip.toStdString() << '}';
}

namespace {

using test::simulatedSpeaker;
using ::testing::AnyOf;
using ::testing::ElementsAre;

const QString kDescriptionPath = u"/xml/device_description.xml"_s;

// Only what discovery itself logs: Qt may add lines of its own.
std::vector<LogLine> discoveryLines(const LogCapture& capture) {
    return capture.linesOf(Log::discovery());
}

class DiscoveryIntegration : public test::SimulatorFixture {};

TEST_F(DiscoveryIntegration, FindsExactlyTheHouseholdsSpeakersOncePerSpeakerInRoomThenUdnOrder) {
    // A description that breaks off after the UDN keeps what was read; one that breaks before it gives none.
    const QByteArray brokenAfterUdn =
        R"(<?xml version="1.0"?><root xmlns="urn:schemas-upnp-org:device-1-0"><device>)"
        "<roomName>Porch</roomName><UDN>uuid:RINCON_000E58A1000C01400</UDN><friendlyName>x</friend";
    const QByteArray brokenBeforeUdn =
        R"(<?xml version="1.0"?><root xmlns="urn:schemas-upnp-org:device-1-0"><device>)"
        "<roomName>Shed</roomName><<UDN>uuid:RINCON_000E58A1000D01400</UDN></device></root>";

    struct Member {
        const char* room;
        const char* mac;
        const char* ip;
        std::function<void(sim::Speaker&)> setUp;
    };
    const auto form = [](sim::DescriptionForm form, QByteArray raw = {}) {
        return [form, raw](sim::Speaker& speaker) { speaker.description = {form, raw}; };
    };
    const std::vector<Member> members = {
        {"Kitchen", "000E58A10001", "127.0.0.2", {}},
        {"Bedroom", "000E58A10002", "127.0.0.3", form(sim::DescriptionForm::noRoomName)},
        {"Office", "000E58A10003", "127.0.0.4", form(sim::DescriptionForm::olderFirmware)},
        // Answers from two addresses; the address that sorts first by code point stays.
        {"Living Room", "000E58A10004", "127.0.0.5",
         [](sim::Speaker& speaker) { speaker.extraIps = {u"127.0.0.30"_s}; }},
        // Two players in one room: the smaller UDN comes first, whatever their addresses.
        {"Den", "000E58A1FF05", "127.0.0.6", {}},
        {"Den", "000E58A10006", "127.0.0.7", {}},
        // Code point order: lower case after every capital.
        {"bathroom", "000E58A10007", "127.0.0.8", {}},
        {"Attic", "000E58A10008", "127.0.0.9", form(sim::DescriptionForm::noUdn)},
        {"Cellar", "000E58A10009", "127.0.0.10", form(sim::DescriptionForm::udnOnlyInDeviceList)},
        {"Garage", "000E58A1000A", "127.0.0.11", form(sim::DescriptionForm::notFound)},
        {"Hall", "000E58A1000B", "127.0.0.12",
         [](sim::Speaker& speaker) { speaker.ssdp.location = sim::SsdpLocation::notFound; }},
        {"Porch", "000E58A1000C", "127.0.0.13", form(sim::DescriptionForm::rawFile, brokenAfterUdn)},
        {"Shed", "000E58A1000D", "127.0.0.14", form(sim::DescriptionForm::rawFile, brokenBeforeUdn)},
        {"Loft", "000E58A1000E", "127.0.0.15",
         [](sim::Speaker& speaker) { speaker.ssdp.answer = sim::SsdpAnswer::silent; }},
        // Redirects its description to itself: fetched once, not followed.
        {"Stairs", "000E58A1000F", "127.0.0.16",
         [](sim::Speaker& speaker) {
             speaker.faults[kDescriptionPath] = {sim::FaultKind::redirect, 0, 0};
         }},
    };
    sim::Household household;
    for (const auto& member : members) {
        auto speaker = simulatedSpeaker(QString::fromUtf8(member.room), QString::fromUtf8(member.mac),
                                        QString::fromUtf8(member.ip));
        if (member.setUp) {
            member.setUp(speaker);
        }
        household.speakers.push_back(std::move(speaker));
    }
    ASSERT_NO_FATAL_FAILURE(start(std::move(household)));

    LogCapture capture;
    const auto devices = run(Discovery::discover(std::make_shared<URLSessionTransport>(3s), 400ms));

    ASSERT_TRUE(devices.has_value());
    EXPECT_THAT(
        *devices,
        ElementsAre(SonosDevice{u"uuid:RINCON_000E58A1000201400"_s, u"Bedroom"_s, u"127.0.0.3"_s},
                    SonosDevice{u"uuid:RINCON_000E58A1000601400"_s, u"Den"_s, u"127.0.0.7"_s},
                    SonosDevice{u"uuid:RINCON_000E58A1FF0501400"_s, u"Den"_s, u"127.0.0.6"_s},
                    SonosDevice{u"uuid:RINCON_000E58A1000101400"_s, u"Kitchen"_s, u"127.0.0.2"_s},
                    SonosDevice{u"uuid:RINCON_000E58A1000401400"_s, u"Living Room"_s, u"127.0.0.30"_s},
                    SonosDevice{u"uuid:RINCON_000E58A1000301400"_s, u"Office"_s, u"127.0.0.4"_s},
                    SonosDevice{u"uuid:RINCON_000E58A1000C01400"_s, u"Porch"_s, u"127.0.0.13"_s},
                    SonosDevice{u"uuid:RINCON_000E58A1000701400"_s, u"bathroom"_s, u"127.0.0.8"_s}));

    // Every answering address once (Loft stays silent), though each answered both requests; 404s and
    // descriptions without a UDN are dropped without a line, a redirect with one.
    std::multiset<std::pair<QString, QString>> fetched;
    for (const auto& request : simulator->requests()) {
        fetched.insert({request.speaker, request.path});
    }
    std::multiset<std::pair<QString, QString>> expected;
    for (const auto& member : members) {
        const std::string_view room = member.room;
        if (room == "Loft") {
            continue;
        }
        const auto path = room == "Hall" ? u"/xml/gone.xml"_s : kDescriptionPath;
        expected.insert({QString::fromUtf8(member.ip), path});
    }
    expected.insert({u"127.0.0.30"_s, kDescriptionPath});
    EXPECT_EQ(fetched, expected);
    EXPECT_EQ(simulator->searches().size(), 2u);
    EXPECT_THAT(discoveryLines(capture),
                ElementsAre(Log::discovery().line(LogLevel::info, u"SSDP found 15 location(s)"_s),
                            Log::discovery().line(LogLevel::debug,
                                                  u"description fetch failed: unexpected status 307"_s)));
}

TEST_F(DiscoveryIntegration, SendsTwoSearchesAt0And200msUnlessTheWindowIsNoLonger) {
    sim::Household household;
    household.speakers = {simulatedSpeaker(u"Kitchen"_s, u"000E58A10001"_s, u"127.0.0.2"_s),
                          simulatedSpeaker(u"Office"_s, u"000E58A10002"_s, u"127.0.0.3"_s)};
    ASSERT_NO_FATAL_FAILURE(start(std::move(household)));
    const std::vector<QUrl> locations = {QUrl(u"http://127.0.0.2:1400/xml/device_description.xml"_s),
                                         QUrl(u"http://127.0.0.3:1400/xml/device_description.xml"_s)};
    struct Row {
        Duration listen;
        std::size_t searches;
    };
    for (const auto& row : std::initializer_list<Row>{{1s, 2}, {200ms, 1}, {100ms, 1}}) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(row.listen).count();
        simulator->clearLog();
        const qint64 began = simulator->elapsedMs();
        // Blocking is fine here: the simulator answers from its own thread.
        const auto found = Discovery::searchLocations(row.listen);
        std::this_thread::sleep_for(100ms); // a late second request would be logged by now
        const auto searches = simulator->searches();

        EXPECT_EQ(found, locations) << ms;
        ASSERT_EQ(searches.size(), row.searches) << ms;
        for (const auto& search : searches) {
            EXPECT_EQ(search.searchTarget, u"urn:schemas-upnp-org:device:ZonePlayer:1"_s) << ms;
            EXPECT_TRUE(search.source.startsWith(u"127.0.0.1:"_s)) << ms << search.source.toStdString();
            EXPECT_EQ(search.source, searches.front().source) << ms << ": one socket sends both";
        }
        EXPECT_LT(searches[0].timeMs - began, 100) << ms;
        if (row.searches == 2) {
            // The log's clock counts whole milliseconds, so 200 ms may read as 199.
            EXPECT_GE(searches[1].timeMs - began, 199) << ms;
            EXPECT_LT(searches[1].timeMs - began, 400) << ms;
        }
    }
}

// A speaker that takes the connection and never answers costs the transport's timeout, not the request's
// 60 s or the description's 3 s, and the fetches run side by side: two slow speakers add nothing to it.
TEST_F(DiscoveryIntegration, ASpeakerThatNeverAnswersFailsAfterTheTransportTimeoutAndTheOthersRemain) {
    constexpr auto timeout = 600ms;
    constexpr auto listen = 300ms;
    constexpr int slowMs = 450;
    sim::Household household;
    household.speakers = {simulatedSpeaker(u"Kitchen"_s, u"000E58A10001"_s, u"127.0.0.2"_s),
                          simulatedSpeaker(u"Office"_s, u"000E58A10002"_s, u"127.0.0.3"_s),
                          simulatedSpeaker(u"Den"_s, u"000E58A10003"_s, u"127.0.0.4"_s),
                          simulatedSpeaker(u"Hall"_s, u"000E58A10004"_s, u"127.0.0.5"_s)};
    household.speakers[1].faults[kDescriptionPath] = {sim::FaultKind::hang, 0, 0};
    household.speakers[2].faults[kDescriptionPath] = {sim::FaultKind::slow, 0, slowMs};
    household.speakers[3].faults[kDescriptionPath] = {sim::FaultKind::slow, 0, slowMs};
    ASSERT_NO_FATAL_FAILURE(start(std::move(household)));

    LogCapture capture;
    const auto began = executor.now();
    const auto devices = run(Discovery::discover(std::make_shared<URLSessionTransport>(timeout), listen));
    const auto beyondListen = executor.now() - began - listen;

    ASSERT_TRUE(devices.has_value());
    EXPECT_THAT(*devices,
                ElementsAre(SonosDevice{u"uuid:RINCON_000E58A1000301400"_s, u"Den"_s, u"127.0.0.4"_s},
                            SonosDevice{u"uuid:RINCON_000E58A1000401400"_s, u"Hall"_s, u"127.0.0.5"_s},
                            SonosDevice{u"uuid:RINCON_000E58A1000101400"_s, u"Kitchen"_s, u"127.0.0.2"_s}));
    // Qt's transfer timer may fire up to 5 % early. One after another the fetches would take 1.5 s.
    EXPECT_GE(beyondListen, timeout - timeout / 16);
    EXPECT_LT(beyondListen, 1200ms);
    const auto failed = [](const char* reason) {
        return Log::discovery().line(LogLevel::debug,
                                     u"description fetch failed: "_s + QLatin1String(reason));
    };
    EXPECT_THAT(discoveryLines(capture),
                ElementsAre(Log::discovery().line(LogLevel::info, u"SSDP found 4 location(s)"_s),
                            AnyOf(failed("no data for 0.6 s"), failed("no complete answer within 0.6 s"))));
}

} // namespace
} // namespace tessary
