// The household file's format: what a discovery leaves in it, that it reads back as written, and that
// anything not exactly this version's format is refused as a whole.
#include "core/RememberedHousehold.h"

#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace tessary {
namespace {

// A fractional number of seconds, so the stored seen time is not a whole number.
const WallTime kSeen{std::chrono::duration<double>(1'765'000'000.25)};

// Only the id and the label are remembered; the rest of a target does not matter here.
Target target(const QString& id, TargetKind kind, const QString& label) {
    Target target;
    target.id = id;
    target.kind = kind;
    target.label = label;
    return target;
}

Target speaker(const QString& uuid, const QString& label) {
    // Speaker target ids are the bare UUID behind a speaker: prefix. Devices may carry a uuid:
    // prefix, and the household stores neither.
    return target(u"speaker:"_s + uuid, TargetKind::speaker, label);
}

// Traced: discovery order is B, D, H, K and the speaker targets name D and K. So D and K come
// first in discovery order, then B and H in discovery order. The group target adds no device of
// its own. Each location is rebuilt from the IP as the device description URL on port 1400.
TEST(RememberedHousehold, SpeakersTheTargetsNameComeFirstInDiscoveryOrder) {
    const std::vector<SonosDevice> devices = {
        {u"uuid:RINCON_B"_s, u"BOOST"_s, u"10.0.0.9"_s},
        {u"uuid:RINCON_D"_s, u"Den"_s, u"10.0.0.3"_s},
        {u"RINCON_H"_s, u"Den"_s, u"10.0.0.4"_s}, // a pair's hidden half
        {u"uuid:RINCON_K"_s, u"Kitchen"_s, u"10.0.0.2"_s}};
    const std::vector<Target> targets = {speaker(u"RINCON_D"_s, u"Den"_s),
                                         speaker(u"RINCON_K"_s, u"Kitchen"_s),
                                         target(u"group:RINCON_K"_s, TargetKind::group, u"Kitchen + Den"_s)};
    const auto household = rememberHousehold(devices, targets, kSeen);
    const auto device = [](const QString& uuid, const QString& room, const QString& ip) {
        return RememberedDevice{.location = u"http://%1:1400/xml/device_description.xml"_s.arg(ip),
                                .uuid = uuid,
                                .roomName = room,
                                .seen = kSeen};
    };
    EXPECT_EQ(household.devices,
              (std::vector<RememberedDevice>{device(u"RINCON_D"_s, u"Den"_s, u"10.0.0.3"_s),
                                             device(u"RINCON_K"_s, u"Kitchen"_s, u"10.0.0.2"_s),
                                             device(u"RINCON_B"_s, u"BOOST"_s, u"10.0.0.9"_s),
                                             device(u"RINCON_H"_s, u"Den"_s, u"10.0.0.4"_s)}));
    // ip() reads the host back out of the stored location URL.
    EXPECT_EQ(household.devices.front().ip(), u"10.0.0.3"_s);
    EXPECT_EQ(household.targets.back(), (RememberedTarget{u"group:RINCON_K"_s, u"Kitchen + Den"_s}));

    const auto read = parseHousehold(serialiseHousehold(household));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, household); // the seen time keeps its fraction of a second
}

TEST(RememberedHousehold, AnythingButThisVersionsFormatIsRefusedWhole) {
    // The valid document is the baseline. Each case below makes one textual edit to it, so a
    // refusal can be laid to that edit alone.
    const QByteArray valid = R"({"version": 1, "targets": [{"id": "speaker:RINCON_D", "label": "Den"}],
        "devices": [{"location": "http://10.0.0.3:1400/xml/device_description.xml", "uuid": "RINCON_D",
                     "roomName": "Den", "seen": 1765000000}]})";
    ASSERT_TRUE(parseHousehold(valid).has_value());
    const struct {
        const char* name;
        QByteArray from;
        QByteArray to;
    } cases[] = {
        {"not JSON", "\"version\": 1,", "\"version\": 1,,"},
        {"cut short", "}]}", "}]"},
        {"another version", "\"version\": 1", "\"version\": 2"},
        {"the version as text", "\"version\": 1", "\"version\": \"1\""},
        {"no version", "\"version\": 1,", ""},
        {"devices not a list", "\"devices\": [", "\"devices\": {\"a\": ["},
        {"no targets", "\"targets\": [{\"id\": \"speaker:RINCON_D\", \"label\": \"Den\"}],", ""},
        {"a device without a UUID", "\"uuid\": \"RINCON_D\",", ""},
        {"an empty UUID", "\"uuid\": \"RINCON_D\"", "\"uuid\": \"\""},
        {"a location of another scheme", "http://10.0.0.3", "file:///etc/passwd#"},
        {"a location without a host", "http://10.0.0.3:1400", "http://:1400"},
        {"a location with a user part", "http://10.0.0.3", "http://me@10.0.0.3"},
        {"a room name that is a number", "\"roomName\": \"Den\"", "\"roomName\": 7"},
        {"a seen time as text", "\"seen\": 1765000000", "\"seen\": \"yesterday\""},
        {"a target without a label", ", \"label\": \"Den\"", ""},
    };
    for (const auto& c : cases) {
        auto bytes = valid;
        // If a case's from text were absent, the document would stay valid and the refusal check
        // would fail for the wrong reason. The assertion stops the test there instead.
        ASSERT_TRUE(bytes.contains(c.from)) << c.name;
        bytes.replace(c.from, c.to);
        EXPECT_FALSE(parseHousehold(bytes).has_value()) << c.name << ": " << bytes.toStdString();
    }
    // A top-level array and empty input are refused as well, not just broken objects.
    EXPECT_FALSE(parseHousehold("[]").has_value());
    EXPECT_FALSE(parseHousehold(QByteArray()).has_value());
}

// Traced: the second Den is dropped as a repeat, the label with a line break and the empty label
// are left out, and the rest keep their first-seen order.
TEST(RememberedHousehold, TargetNamesAreTheLabelsOnceAndOnlyTheTypeable) {
    RememberedHousehold household;
    for (const auto& [id, label] :
         std::initializer_list<std::pair<QString, QString>>{{u"speaker:RINCON_D"_s, u"Den"_s},
                                                            {u"speaker:RINCON_E"_s, u"Den"_s},
                                                            {u"group:RINCON_K"_s, u"Kitchen + Den"_s},
                                                            {u"speaker:RINCON_X"_s, u"Evil\nroom"_s},
                                                            {u"speaker:RINCON_Y"_s, QString()},
                                                            {u"speaker:RINCON_K"_s, u"Kitchen"_s}}) {
        household.targets.push_back({id, label});
    }
    EXPECT_EQ(targetNames(household), (QStringList{u"Den"_s, u"Kitchen + Den"_s, u"Kitchen"_s}));
}

} // namespace
} // namespace tessary
