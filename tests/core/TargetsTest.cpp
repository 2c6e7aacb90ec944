/*
 * Checks how buildTargets turns either a speaker topology or, without one, the discovered devices
 * into a sorted list of targets. It also checks how the routing helpers pick the speaker that each
 * kind of request goes to, and how reconcileActiveTarget keeps a remembered id. Small helpers
 * build members, groups and expected targets. Most tests are tables of rows that compare whole
 * Target values or only the order of one field, with a row name printed when a row fails.
 */
#include "core/Targets.h"

#include "tests/core/Printers.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace tessary {
namespace {

// Builds a QString from a null-terminated UTF-16 literal, so non-ASCII labels and ids, including
// characters beyond the basic plane, can be written inline.
QString q(const char16_t* text) {
    return QString::fromUtf16(text);
}

// Fields go in brace order: uuid, room name, address.
ZoneMember member(const char16_t* uuid, const char16_t* room, const char16_t* ip) {
    return {q(uuid), q(room), q(ip)};
}

// The group's id is the coordinator's uuid, so these tests cannot tell whether a group target's id
// comes from the group id or from the coordinator. Members keep the order they are given in, and
// the coordinator need not come first.
ZoneGroup group(const ZoneMember& coordinator, QList<ZoneMember> members) {
    return {coordinator.uuid, coordinator, std::move(members)};
}

// A fixed locale makes the sort order independent of the environment the tests run in.
const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);

// One field of each target in order, for tables where only the order matters.
QStringList each(const std::vector<Target>& targets, QString Target::*field) {
    QStringList list;
    for (const auto& target : targets) {
        // The pointer to member lets one helper collect ids in one table and labels in another.
        list.append(target.*field);
    }
    return list;
}

TEST(BuildTargets, AGroupGivesAGroupTargetAndOneSpeakerTargetPerMember) {
    const auto kitchen = member(u"RINCON_K", u"Kitchen", u"10.0.0.2");
    const auto den = member(u"RINCON_D", u"Den", u"10.0.0.3");
    const auto office = member(u"RINCON_O", u"Office", u"10.0.0.4");
    const Topology topology{{group(kitchen, {kitchen, den}), group(office, {office})}};

    // The order follows the labels: "Den" < "Kitchen" < "Kitchen + Den" < "Office". Every member
    // of the Kitchen group carries Kitchen's address as coordinatorIP. A speaker target lists only
    // its own address in memberIPs, while the group target lists every member's address.
    const std::vector<Target> expected = {
        {.id = q(u"speaker:RINCON_D"),
         .kind = TargetKind::speaker,
         .label = q(u"Den"),
         .ip = q(u"10.0.0.3"),
         .coordinatorIP = q(u"10.0.0.2"),
         .coordinatorUUID = q(u"RINCON_K"),
         .memberIPs = {q(u"10.0.0.3")}},
        {.id = q(u"speaker:RINCON_K"),
         .kind = TargetKind::speaker,
         .label = q(u"Kitchen"),
         .ip = q(u"10.0.0.2"),
         .coordinatorIP = q(u"10.0.0.2"),
         .coordinatorUUID = q(u"RINCON_K"),
         .memberIPs = {q(u"10.0.0.2")}},
        {.id = q(u"group:RINCON_K"),
         .kind = TargetKind::group,
         .label = q(u"Kitchen + Den"),
         .ip = q(u"10.0.0.2"),
         .coordinatorIP = q(u"10.0.0.2"),
         .coordinatorUUID = q(u"RINCON_K"),
         .memberIPs = {q(u"10.0.0.2"), q(u"10.0.0.3")}},
        {.id = q(u"speaker:RINCON_O"),
         .kind = TargetKind::speaker,
         .label = q(u"Office"),
         .ip = q(u"10.0.0.4"),
         .coordinatorIP = q(u"10.0.0.4"),
         .coordinatorUUID = q(u"RINCON_O"),
         .memberIPs = {q(u"10.0.0.4")}},
    };
    // The empty device list shows that the topology alone supplies the targets.
    EXPECT_EQ(buildTargets({}, topology, kEnglish), expected);
}

TEST(BuildTargets, TheCoordinatorNeedNotBeTheFirstMember) {
    const auto kitchen = member(u"RINCON_K", u"Kitchen", u"10.0.0.2");
    const auto den = member(u"RINCON_D", u"Den", u"10.0.0.3");
    const auto bath = member(u"RINCON_B", u"Bath", u"10.0.0.5");
    // The members are listed Den, Bath, Kitchen. The group label and memberIPs keep that order,
    // while the group's id and ip come from the coordinator.
    const auto targets = buildTargets({}, Topology{{group(kitchen, {den, bath, kitchen})}}, kEnglish);
    ASSERT_EQ(targets.size(), 4u);
    // Sorted labels are Bath, Den, "Den + Bath + Kitchen", Kitchen, so the group target is at
    // index 2 of 4.
    const Target& grouped = targets[2];
    EXPECT_EQ(grouped.label, q(u"Den + Bath + Kitchen"));
    EXPECT_EQ(grouped.id, q(u"group:RINCON_K"));
    EXPECT_EQ(grouped.ip, q(u"10.0.0.2"));
    EXPECT_EQ(grouped.memberIPs, (QStringList{q(u"10.0.0.3"), q(u"10.0.0.5"), q(u"10.0.0.2")}));
    // Speaker and group targets alike carry the coordinator's address.
    for (const auto& target : targets) {
        EXPECT_EQ(target.coordinatorIP, q(u"10.0.0.2")) << target.label.toStdString();
    }
}

TEST(BuildTargets, WhereTheTargetsComeFrom) {
    // The three devices differ only in how their uuid is prefixed: "uuid:" in lower case, no
    // prefix, and "UUID:" in upper case.
    const std::vector<SonosDevice> devices = {
        {q(u"uuid:RINCON_A"), q(u"Attic"), q(u"10.0.0.7")},
        {q(u"RINCON_B"), q(u"Bar"), q(u"10.0.0.8")},
        {q(u"UUID:RINCON_C"), q(u"Cellar"), q(u"10.0.0.9")},
    };
    const auto solo = member(u"RINCON_S", u"Study", u"10.0.0.6");
    // The topology is optional, so "no topology known" (nullopt) is a different case from an empty
    // Topology.
    struct Row {
        const char* name;
        std::vector<SonosDevice> devices;
        std::optional<Topology> topology;
        QStringList ids;
    };
    // An engaged topology replaces the device list entirely, even when it yields no targets. It
    // yields none when it has no groups or only a group without members. The devices are used only
    // when the topology is nullopt.
    const std::vector<Row> rows = {
        {"no devices, no topology", {}, std::nullopt, {}},
        {"a topology without groups ignores the devices", devices, Topology{}, {}},
        {"a group without members adds nothing", devices, Topology{{ZoneGroup{q(u"RINCON_X"), {}, {}}}}, {}},
        {"a topology is used instead of the devices",
         devices,
         Topology{{group(solo, {solo})}},
         {q(u"speaker:RINCON_S")}},
        {"devices without a topology: only a leading uuid: in exact case is dropped",
         devices,
         std::nullopt,
         {q(u"speaker:RINCON_A"), q(u"speaker:RINCON_B"), q(u"speaker:UUID:RINCON_C")}},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(each(buildTargets(row.devices, row.topology, kEnglish), &Target::id), row.ids) << row.name;
    }

    // A target built from a device is its own coordinator: coordinatorIP equals its ip, and
    // coordinatorUUID is the uuid with the "uuid:" prefix removed.
    const auto fromDevice = buildTargets({devices[0]}, std::nullopt, kEnglish);
    ASSERT_EQ(fromDevice.size(), 1u);
    EXPECT_EQ(fromDevice[0], (Target{.id = q(u"speaker:RINCON_A"),
                                     .kind = TargetKind::speaker,
                                     .label = q(u"Attic"),
                                     .ip = q(u"10.0.0.7"),
                                     .coordinatorIP = q(u"10.0.0.7"),
                                     .coordinatorUUID = q(u"RINCON_A"),
                                     .memberIPs = {q(u"10.0.0.7")}}));
}

TEST(BuildTargets, SortsLikeAFileBrowserThenById) {
    struct Row {
        const char* name;
        std::vector<SonosDevice> devices; // discovery order
        QLocale locale;
        QStringList ids; // expected order
    };
    // Every device gets the same address, so only labels and ids decide the order.
    const auto d = [](const char16_t* uuid, const char16_t* room) {
        return SonosDevice{q(uuid), q(room), u"10.0.0.1"_s};
    };
    // Digit runs compare by value, so "Room 2" comes before "Room 10". Equal labels fall back to
    // the id compared by code point, so "RINCON_10" precedes "RINCON_2" and "B" (0x42) precedes
    // "a" (0x61). U+1F3B5 is stored as a surrogate pair starting 0xD83C, below the single unit
    // 0xE000. Expecting U+E000 first therefore shows that ids compare by code point, not by UTF-16
    // unit.
    const std::vector<Row> rows = {
        {"digit runs by value",
         {d(u"R10", u"Room 10"), d(u"R2", u"Room 2"), d(u"R1", u"Room 1")},
         kEnglish,
         {q(u"speaker:R1"), q(u"speaker:R2"), q(u"speaker:R10")}},
        {"letter case is ignored",
         {d(u"B", u"Bedroom"), d(u"A", u"attic"), d(u"C", u"cellar")},
         kEnglish,
         {q(u"speaker:A"), q(u"speaker:B"), q(u"speaker:C")}},
        {"a label before any longer label that starts with it",
         {d(u"KE", u"Kitchenette"), d(u"K", u"Kitchen"), d(u"KD", u"Kitchen + Den")},
         kEnglish,
         {q(u"speaker:K"), q(u"speaker:KD"), q(u"speaker:KE")}},
        {"the same label: by id",
         {d(u"RINCON_2", u"Bedroom"), d(u"RINCON_10", u"Bedroom"), d(u"RINCON_1", u"Bedroom")},
         kEnglish,
         {q(u"speaker:RINCON_1"), q(u"speaker:RINCON_10"), q(u"speaker:RINCON_2")}},
        {"labels equal but for case: by id, and ids compare by code point",
         {d(u"b", u"bedroom"), d(u"B", u"Bedroom"), d(u"a", u"BEDROOM")},
         kEnglish,
         {q(u"speaker:B"), q(u"speaker:a"), q(u"speaker:b")}},
        {"ids beyond the basic plane come after the private use area",
         {d(u"\U0001F3B5", u"Bedroom"), d(u"\uE000", u"Bedroom")},
         kEnglish,
         {q(u"speaker:\uE000"), q(u"speaker:\U0001F3B5")}},
        {"the C locale (LANG=C) still compares digit runs by value and ignores case",
         {d(u"R10", u"Room 10"), d(u"R2", u"room 2"), d(u"B", u"bath")},
         QLocale::c(),
         {q(u"speaker:B"), q(u"speaker:R2"), q(u"speaker:R10")}},
        {"German puts Ä with A",
         {d(u"Z", u"Zimmer"), d(u"AE", u"\u00C4rztezimmer"), d(u"B", u"Bad")},
         QLocale(QLocale::German, QLocale::Germany),
         {q(u"speaker:AE"), q(u"speaker:B"), q(u"speaker:Z")}},
        {"Swedish puts Ä after Z",
         {d(u"Z", u"Zimmer"), d(u"AE", u"\u00C4rztezimmer"), d(u"B", u"Bad")},
         QLocale(QLocale::Swedish, QLocale::Sweden),
         {q(u"speaker:B"), q(u"speaker:Z"), q(u"speaker:AE")}},
    };
    // Each row passes its own locale and no topology, so the device list supplies the targets.
    for (const auto& row : rows) {
        EXPECT_EQ(each(buildTargets(row.devices, std::nullopt, row.locale), &Target::id), row.ids)
            << row.name;
    }
}

// The user's own collation comes from the environment, so this runs in CTest entries of its own: English
// messages with Swedish collation, and Swedish messages with the C collation (which sorts as English).
TEST(UserCollation, TargetsSortUnderTheCollationLocaleNotTheMessageLocale) {
    // The expected order depends on the environment, so without LC_COLLATE the test is skipped
    // rather than guessing.
    const QByteArray collation = qgetenv("LC_COLLATE");
    if (collation.isEmpty()) {
        GTEST_SKIP() << "run with LC_COLLATE set (tessary_core_tests_collation_*)";
    }
    const std::vector<SonosDevice> devices{{q(u"Z"), q(u"Zimmer"), q(u"10.0.0.1")},
                                           {q(u"AE"), q(u"\u00C4rztezimmer"), q(u"10.0.0.2")}};
    const QStringList swedish{q(u"speaker:Z"), q(u"speaker:AE")};
    const QStringList english{q(u"speaker:AE"), q(u"speaker:Z")};
    // No locale is passed here, so the collation comes from the environment. An "sv" prefix
    // expects Ä after Z, and any other collation expects the English order.
    EXPECT_EQ(each(buildTargets(devices, std::nullopt), &Target::id),
              collation.startsWith("sv") ? swedish : english)
        << collation.constData();
}

TEST(BuildTargets, AGroupLedByASpeakerSortsAfterIt) {
    const auto living = member(u"RINCON_L", u"Living Room", u"10.0.0.2");
    const auto kitchen = member(u"RINCON_K", u"Kitchen", u"10.0.0.3");
    // The group label starts with "Living Room", so the rule that puts a label before longer
    // labels starting with it places the group right after its coordinator's own target.
    const auto targets = buildTargets({}, Topology{{group(living, {living, kitchen})}}, kEnglish);
    EXPECT_EQ(each(targets, &Target::label),
              (QStringList{q(u"Kitchen"), q(u"Living Room"), q(u"Living Room + Kitchen")}));
}

// A group of Kitchen (coordinator) and Den, Den on its own in that group, a lone Office, and a speaker known
// only by its address.
TEST(TargetRouting, EachRequestGoesToTheSpeakerThatHoldsWhatItAsks) {
    const QString kitchen = q(u"10.0.0.2"), den = q(u"10.0.0.3"), office = q(u"10.0.0.4");
    // The mute column also serves as the expected favoritesIP, since both helpers are checked
    // against it.
    struct Row {
        const char* name;
        Target target;
        QString command;
        VolumeSource volume;
        QString mute; // also where the favorites are read
        QStringList writes;
        bool knowsCoordinator;
    };
    // A group sends its volume to the coordinator with group scope and writes to every member. A
    // speaker inside a group sends playback to its coordinator but keeps volume, mute and writes
    // on itself.
    const Row rows[] = {
        {"a group: the coordinator, its group volume, every member",
         {.id = q(u"group:RINCON_K"),
          .kind = TargetKind::group,
          .label = q(u"Kitchen + Den"),
          .ip = kitchen,
          .coordinatorIP = kitchen,
          .coordinatorUUID = q(u"RINCON_K"),
          .memberIPs = {kitchen, den}},
         kitchen,
         {.scope = VolumeScope::group, .ip = kitchen},
         kitchen,
         {kitchen, den},
         true},
        {"a speaker of a group: playback at its coordinator, volume and mute its own",
         {.id = q(u"speaker:RINCON_D"),
          .kind = TargetKind::speaker,
          .label = q(u"Den"),
          .ip = den,
          .coordinatorIP = kitchen,
          .coordinatorUUID = q(u"RINCON_K"),
          .memberIPs = {den}},
         kitchen,
         {.scope = VolumeScope::speaker, .ip = den},
         den,
         {den},
         true},
        {"a lone speaker: everything to itself",
         {.id = q(u"speaker:RINCON_O"),
          .kind = TargetKind::speaker,
          .label = q(u"Office"),
          .ip = office,
          .coordinatorIP = office,
          .coordinatorUUID = q(u"RINCON_O"),
          .memberIPs = {office}},
         office,
         {.scope = VolumeScope::speaker, .ip = office},
         office,
         {office},
         true},
        {"a speaker known only by its address: everything to itself, but no coordinator id",
         {.id = QString(),
          .kind = TargetKind::speaker,
          .label = office,
          .ip = office,
          .coordinatorIP = office,
          .coordinatorUUID = QString(),
          .memberIPs = {office}},
         office,
         {.scope = VolumeScope::speaker, .ip = office},
         office,
         {office},
         false},
    };
    // Only the last row, whose id and coordinatorUUID are empty, expects knowsCoordinator to be
    // false. Its other routing results match the lone speaker's.
    for (const auto& row : rows) {
        EXPECT_EQ(commandIP(row.target), row.command) << row.name;
        EXPECT_EQ(volumeSource(row.target), row.volume) << row.name;
        EXPECT_EQ(muteIP(row.target), row.mute) << row.name;
        EXPECT_EQ(favoritesIP(row.target), row.mute) << row.name;
        EXPECT_EQ(writeIPs(row.target), row.writes) << row.name;
        EXPECT_EQ(knowsCoordinator(row.target), row.knowsCoordinator) << row.name;
    }
}

TEST(ReconcileActiveTarget, KeepsAnIdOnlyWhileATargetHasExactlyIt) {
    const auto solo = member(u"RINCON_S", u"Study", u"10.0.0.6");
    // A one-member group yields only its speaker target, as the topology row in the earlier table
    // shows, so "group:RINCON_S" names no target here.
    const auto targets = buildTargets({}, Topology{{group(solo, {solo})}}, kEnglish);
    struct Row {
        const char* name;
        std::optional<QString> previous;
        std::vector<Target> targets;
        std::optional<QString> kept;
    };
    // The match is exact and case-sensitive. A nullopt previous id or an empty target list always
    // gives nullopt.
    const std::vector<Row> rows = {
        {"still there", q(u"speaker:RINCON_S"), targets, q(u"speaker:RINCON_S")},
        {"gone", q(u"speaker:RINCON_X"), targets, std::nullopt},
        {"differs in letter case", q(u"speaker:rincon_s"), targets, std::nullopt},
        {"a group id of the same speaker", q(u"group:RINCON_S"), targets, std::nullopt},
        {"nothing remembered", std::nullopt, targets, std::nullopt},
        {"no targets", q(u"speaker:RINCON_S"), {}, std::nullopt},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(reconcileActiveTarget(row.previous, row.targets), row.kept) << row.name;
    }
}

} // namespace
} // namespace tessary
