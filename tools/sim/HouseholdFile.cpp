/*
 * Turns a household file (JSON) into a Household, checking every key, type and range on the way.
 * The readers below report a problem by throwing FileError through fail(), with a dotted path such
 * as "speakers[2].plays.track". parseHousehold catches it and returns that text as the error next
 * to a default Household. Speakers are read one at a time, with defaults derived from their
 * position. Bonds and groups name rooms, so they are resolved in a second pass over the finished
 * speaker list. Favorites and vanished devices follow. householdFormatHelp holds the text that
 * documents this format for users.
 */
#include "tools/sim/HouseholdFile.h"

#include "tools/sim/Favorites.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <set>

using namespace Qt::Literals::StringLiterals;

namespace tessary::sim {
namespace {

// Thrown inside the reader only; parseHousehold turns it into the file's error.
struct FileError {
    // The whole message, path first, e.g. "speakers[0].volume: expected an integer from 0 to 100".
    QString text;
};

// Marked noreturn so that readers such as choiceOf and wireChoice may end with a call to it and no
// return statement.
[[noreturn]] void fail(const QString& where, const QString& what) {
    throw FileError{where + u": "_s + what};
}

// At the top level `where` is empty and the key stands alone. Otherwise "speakers[0]" and "mac"
// become "speakers[0].mac".
QString keyPath(const QString& where, const QString& key) {
    return where.isEmpty() ? key : where + QLatin1Char('.') + key;
}

// Any key outside `known` fails, and the first one found in the object's iteration order is
// reported. A misspelt key therefore never passes silently as absent.
void checkKeys(const QJsonObject& object, const QString& where, std::initializer_list<QLatin1String> known) {
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (std::find(known.begin(), known.end(), it.key()) == known.end()) {
            fail(keyPath(where, it.key()), u"unknown key"_s);
        }
    }
}

// Used for every nested object. An absent value is undefined and fails here too, which makes keys
// such as "plays" required wherever the caller does not check contains() first.
QJsonObject object(const QJsonValue& value, const QString& where) {
    if (!value.isObject()) {
        fail(where, u"expected an object"_s);
    }
    return value.toObject();
}

// Same rule as object(): an absent "speakers" or "members" key fails as "expected an array".
QJsonArray array(const QJsonValue& value, const QString& where) {
    if (!value.isArray()) {
        fail(where, u"expected an array"_s);
    }
    return value.toArray();
}

// An absent key gives the fallback. A key present with any other type, null included, fails. A
// present empty string is returned as it is, and callers that need text check for that themselves.
QString text(const QJsonObject& object, const QString& where, QLatin1String key, const QString& fallback) {
    const auto value = object.value(key);
    if (value.isUndefined()) {
        return fallback;
    }
    if (!value.isString()) {
        fail(keyPath(where, key), u"expected a string"_s);
    }
    return value.toString();
}

// The value must be a JSON number, lie within [min, max] and have no fraction. Examples: 2.5 fails
// the floor test, the string "5" fails isDouble, and 0 for "track" (min 1) fails the range. The
// int cast is exact, because the range check bounds the number first.
int integer(const QJsonObject& object, const QString& where, QLatin1String key, int fallback, int min,
            int max) {
    const auto value = object.value(key);
    if (value.isUndefined()) {
        return fallback;
    }
    const double number = value.toDouble();
    if (!value.isDouble() || number < min || number > max || number != std::floor(number)) {
        fail(keyPath(where, key), u"expected an integer from %1 to %2"_s.arg(min).arg(max));
    }
    return int(number);
}

// Only a JSON boolean is accepted: 0, 1 or "true" fail.
bool flag(const QJsonObject& object, const QString& where, QLatin1String key, bool fallback) {
    const auto value = object.value(key);
    if (value.isUndefined()) {
        return fallback;
    }
    if (!value.isBool()) {
        fail(keyPath(where, key), u"expected true or false"_s);
    }
    return value.toBool();
}

// Names are compared case-sensitively with the value's text. On no match, the error lists every
// allowed name in the order given, e.g. "expected one of none, queue, radio, tv, lineIn".
template <typename Enum>
Enum choiceOf(const QJsonValue& value, const QString& at,
              std::initializer_list<std::pair<QLatin1String, Enum>> names) {
    QStringList allowed;
    for (const auto& [name, candidate] : names) {
        if (value.toString() == name) {
            return candidate;
        }
        allowed << name;
    }
    fail(at, u"expected one of %1"_s.arg(allowed.join(u", "_s)));
}

// An absent key gives the fallback without any check.
template <typename Enum>
Enum choice(const QJsonObject& object, const QString& where, QLatin1String key, Enum fallback,
            std::initializer_list<std::pair<QLatin1String, Enum>> names) {
    const auto value = object.value(key);
    return value.isUndefined() ? fallback : choiceOf(value, keyPath(where, key), names);
}

// Parses with the household's own wire tables, so the file takes exactly the names sent on the
// wire: "PAUSED_PLAYBACK" is accepted, "paused" is not.
template <typename Enum>
Enum wireChoice(const QJsonObject& object, const QString& where, QLatin1String key, Enum fallback,
                std::optional<Enum> (*parse)(const QString&)) {
    const auto value = object.value(key);
    if (value.isUndefined()) {
        return fallback;
    }
    if (const auto parsed = parse(value.toString())) {
        return *parsed;
    }
    fail(keyPath(where, key), u"unknown value \"%1\""_s.arg(value.toString()));
}

// The name is resolved against the household file's directory. A value that passes QDir::filePath
// unchanged, such as an absolute path, is used as it is. The whole file is read into memory when
// the household is loaded, not when it is served.
QByteArray fileContents(const QString& name, const QString& directory, const QString& where) {
    QFile file(QDir(directory).filePath(name));
    if (!file.open(QIODevice::ReadOnly)) {
        fail(where, u"cannot read %1: %2"_s.arg(file.fileName(), file.errorString()));
    }
    return file.readAll();
}

QString loopbackAddress(const QString& text, const QString& where) {
    const QHostAddress address(text);
    if (address.protocol() != QAbstractSocket::IPv4Protocol || !address.isLoopback()) {
        fail(where, u"\"%1\" is no IPv4 loopback address (127.x.y.z)"_s.arg(text));
    }
    return address.toString();
}

// 12 upper-case hexadecimal digits, whatever case the file uses.
QString macAddress(const QJsonObject& entry, const QString& where, const QString& fallback) {
    // Upper-casing comes before the check, so "000e58a01234" passes and is stored as
    // "000E58A01234", the form Speaker::uuid puts into RINCON_<mac>01400.
    const auto mac = text(entry, where, QLatin1String("mac"), fallback).toUpper();
    const bool hexadecimal = std::all_of(
        mac.begin(), mac.end(), [](QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F'); });
    if (mac.size() != 12 || !hexadecimal) {
        fail(keyPath(where, u"mac"_s), u"expected 12 hexadecimal digits"_s);
    }
    return mac;
}

std::vector<Track> defaultQueue() {
    // These tracks have no URI and no art. Durations are in seconds (337 is 5:37).
    return {
        {u"Blue in Green"_s, u"Miles Davis"_s, u"Kind of Blue"_s, {}, 337},
        {u"So What"_s, u"Miles Davis"_s, u"Kind of Blue"_s, {}, 562},
        {u"Naima"_s, u"John Coltrane"_s, u"Giant Steps"_s, {}, 261},
    };
}

void readPlays(const QJsonObject& plays, const QString& where, Speaker& speaker) {
    // Every key of "plays" is optional. "track" is not a source here: a single-track source cannot
    // be set from a file.
    checkKeys(plays, where,
              {QLatin1String("source"), QLatin1String("uri"), QLatin1String("station"),
               QLatin1String("streamContent"), QLatin1String("track"), QLatin1String("position")});
    speaker.source.kind = choice(plays, where, QLatin1String("source"), SourceKind::none,
                                 {{QLatin1String("none"), SourceKind::none},
                                  {QLatin1String("queue"), SourceKind::queue},
                                  {QLatin1String("radio"), SourceKind::radio},
                                  {QLatin1String("tv"), SourceKind::tv},
                                  {QLatin1String("lineIn"), SourceKind::lineIn}});
    speaker.source.uri = text(plays, where, QLatin1String("uri"), {});
    // The station name defaults even when the source is not radio, where it goes unused.
    speaker.source.station = text(plays, where, QLatin1String("station"), u"Radio Paradise"_s);
    speaker.source.streamContent = text(plays, where, QLatin1String("streamContent"), {});
    // "track" counts from 1 in the file and is stored from 0: "track": 2 gives trackIndex 1.
    // Whether that index exists is checked later by readSpeaker, once the queue is known.
    speaker.trackIndex = integer(plays, where, QLatin1String("track"), 1, 1, 100000) - 1;
    // Seconds in the file, milliseconds stored: 90 becomes 90000. The cap of 86400 s keeps the
    // product well inside qint64.
    speaker.positionMs = qint64(integer(plays, where, QLatin1String("position"), 0, 0, 86400)) * 1000;
}

// Reads both speaker queues and favorite tracks. `where` names the array, so errors read like
// "speakers[3].queue[1].duration".
std::vector<Track> readQueue(const QJsonArray& queue, const QString& where) {
    std::vector<Track> tracks;
    for (qsizetype i = 0; i < queue.size(); ++i) {
        const auto at = u"%1[%2]"_s.arg(where).arg(i);
        const auto entry = object(queue[i], at);
        checkKeys(entry, at,
                  {QLatin1String("title"), QLatin1String("artist"), QLatin1String("album"),
                   QLatin1String("uri"), QLatin1String("duration"), QLatin1String("art")});
        // An untitled entry gets "Track N", counting from 1: the third entry becomes "Track 3". A
        // missing duration is 240 s.
        tracks.push_back({text(entry, at, QLatin1String("title"), u"Track %1"_s.arg(i + 1)),
                          text(entry, at, QLatin1String("artist"), {}),
                          text(entry, at, QLatin1String("album"), {}),
                          text(entry, at, QLatin1String("uri"), {}),
                          integer(entry, at, QLatin1String("duration"), 240, 0, 86400),
                          text(entry, at, QLatin1String("art"), {})});
    }
    return tracks;
}

// Two forms are accepted: an object {"file": …}, which serves those bytes as rawFile, or one of
// the named forms. "rawFile" itself is not an accepted name, so raw bytes always come from a file.
Description readDescription(const QJsonValue& value, const QString& where, const QString& directory) {
    if (value.isObject()) {
        const auto entry = value.toObject();
        checkKeys(entry, where, {QLatin1String("file")});
        const auto name = text(entry, where, QLatin1String("file"), {});
        if (name.isEmpty()) {
            fail(keyPath(where, u"file"_s), u"expected a file name"_s);
        }
        return {DescriptionForm::rawFile, fileContents(name, directory, keyPath(where, u"file"_s))};
    }
    const auto form = choiceOf<DescriptionForm>(
        value, where,
        {{QLatin1String("current"), DescriptionForm::current},
         {QLatin1String("olderFirmware"), DescriptionForm::olderFirmware},
         {QLatin1String("noRoomName"), DescriptionForm::noRoomName},
         {QLatin1String("noUdn"), DescriptionForm::noUdn},
         {QLatin1String("udnOnlyInDeviceList"), DescriptionForm::udnOnlyInDeviceList},
         {QLatin1String("notFound"), DescriptionForm::notFound}});
    return {form, {}};
}

Fault readFault(const QJsonObject& entry, const QString& where) {
    checkKeys(entry, where, {QLatin1String("kind"), QLatin1String("code"), QLatin1String("delayMs")});
    // The kind is required even though choice() below has a fallback. That fallback is therefore
    // never used.
    if (!entry.contains(QLatin1String("kind"))) {
        fail(keyPath(where, u"kind"_s), u"missing"_s);
    }
    Fault fault;
    fault.kind = choice(entry, where, QLatin1String("kind"), FaultKind::slow,
                        {{QLatin1String("refuse"), FaultKind::refuse},
                         {QLatin1String("hang"), FaultKind::hang},
                         {QLatin1String("slow"), FaultKind::slow},
                         {QLatin1String("upnpError"), FaultKind::upnpError},
                         {QLatin1String("forbidden"), FaultKind::forbidden},
                         {QLatin1String("truncated"), FaultKind::truncated},
                         {QLatin1String("malformed"), FaultKind::malformed},
                         {QLatin1String("oversized"), FaultKind::oversized},
                         {QLatin1String("redirect"), FaultKind::redirect}});
    // "code" is read for every kind and defaults to 501. Only its range of 1 to 999 is checked.
    fault.upnpCode = integer(entry, where, QLatin1String("code"), 501, 1, 999);
    fault.delayMs = integer(entry, where, QLatin1String("delayMs"), 0, 0, 600000);
    return fault;
}

// `index` is the speaker's position in the file and seeds its default MAC and address. Example:
// index 10 gives MAC "000E58A1000B" (11 as four hex digits) and IP 127.0.0.12.
Speaker readSpeaker(const QJsonObject& entry, const QString& where, std::size_t index,
                    const QString& directory) {
    checkKeys(entry, where,
              {QLatin1String("room"),
               QLatin1String("model"),
               QLatin1String("modelNumber"),
               QLatin1String("softwareVersion"),
               QLatin1String("hardwareVersion"),
               QLatin1String("mac"),
               QLatin1String("ip"),
               QLatin1String("extraIps"),
               QLatin1String("bootSeq"),
               QLatin1String("transport"),
               QLatin1String("volume"),
               QLatin1String("mute"),
               QLatin1String("playMode"),
               QLatin1String("plays"),
               QLatin1String("queue"),
               QLatin1String("startDelayMs"),
               QLatin1String("description"),
               QLatin1String("ssdp"),
               QLatin1String("faults"),
               QLatin1String("replies"),
               QLatin1String("playFailures"),
               QLatin1String("bond"),
               QLatin1String("bridge")});
    Speaker speaker;
    speaker.room = text(entry, where, QLatin1String("room"), {});
    // A room is required and may not be empty, because bonds and groups find speakers by room.
    if (speaker.room.isEmpty()) {
        fail(keyPath(where, u"room"_s), u"every speaker needs a room"_s);
    }
    // Each identity field falls back to the Speaker default, so an absent key keeps the value
    // shown in Household.h.
    speaker.model = text(entry, where, QLatin1String("model"), speaker.model);
    speaker.modelNumber = text(entry, where, QLatin1String("modelNumber"), speaker.modelNumber);
    speaker.softwareVersion = text(entry, where, QLatin1String("softwareVersion"), speaker.softwareVersion);
    speaker.hardwareVersion = text(entry, where, QLatin1String("hardwareVersion"), speaker.hardwareVersion);
    const auto defaultMac = u"000E58A1%1"_s.arg(index + 1, 4, 16, QLatin1Char('0')).toUpper();
    speaker.mac = macAddress(entry, where, defaultMac);
    const auto defaultIp = u"127.0.0.%1"_s.arg(index + 2);
    // The error path is "…ip" whether the bad address came from the file or from the default. A
    // default only fails if the index runs past 253, which the limit of 200 speakers rules out.
    speaker.ip = loopbackAddress(text(entry, where, QLatin1String("ip"), defaultIp), keyPath(where, u"ip"_s));
    if (entry.contains(QLatin1String("extraIps"))) {
        const auto at = keyPath(where, u"extraIps"_s);
        // Each element goes through loopbackAddress. An element that is not a string fails there
        // as no loopback address.
        for (const auto& value : array(entry.value(QLatin1String("extraIps")), at)) {
            speaker.extraIps.push_back(loopbackAddress(value.toString(), at));
        }
    }
    // Range 0 to 2^30.
    speaker.bootSeq = integer(entry, where, QLatin1String("bootSeq"), speaker.bootSeq, 0, 1 << 30);
    speaker.transport =
        wireChoice(entry, where, QLatin1String("transport"), speaker.transport, &transportStateFromWire);
    speaker.volume = integer(entry, where, QLatin1String("volume"), speaker.volume, 0, 100);
    speaker.muted = flag(entry, where, QLatin1String("mute"), speaker.muted);
    speaker.playMode =
        wireChoice(entry, where, QLatin1String("playMode"), speaker.playMode, &playModeFromWire);
    // "plays" is read before "queue" because the default queue depends on the source kind read
    // here.
    if (entry.contains(QLatin1String("plays"))) {
        const auto at = keyPath(where, u"plays"_s);
        readPlays(object(entry.value(QLatin1String("plays")), at), at, speaker);
    }
    // A file's queue is kept whatever the source. The three default tracks are given only to a
    // queue source with no queue of its own.
    if (entry.contains(QLatin1String("queue"))) {
        const auto at = keyPath(where, u"queue"_s);
        speaker.queue = readQueue(array(entry.value(QLatin1String("queue")), at), at);
    } else if (speaker.source.kind == SourceKind::queue) {
        speaker.queue = defaultQueue();
    }
    // Checked only for a queue source. Example: "track": 4 with the three default tracks fails,
    // and so does a queue source with an explicit empty queue, since index 0 is not below 0.
    if (speaker.source.kind == SourceKind::queue && speaker.trackIndex >= int(speaker.queue.size())) {
        fail(keyPath(where, u"plays.track"_s), u"the queue has no such track"_s);
    }
    speaker.startDelayMs = integer(entry, where, QLatin1String("startDelayMs"), 0, 0, 600000);
    speaker.playFailures = integer(entry, where, QLatin1String("playFailures"), 0, 0, 1000);
    // Only stored here. readBond and groupableSpeaker reject a bridge later, once all speakers are
    // read.
    speaker.zoneBridge = flag(entry, where, QLatin1String("bridge"), false);
    if (entry.contains(QLatin1String("description"))) {
        speaker.description = readDescription(entry.value(QLatin1String("description")),
                                              keyPath(where, u"description"_s), directory);
    }
    if (entry.contains(QLatin1String("ssdp"))) {
        const auto at = keyPath(where, u"ssdp"_s);
        const auto ssdp = object(entry.value(QLatin1String("ssdp")), at);
        checkKeys(ssdp, at, {QLatin1String("answer"), QLatin1String("location")});
        // An absent "answer" means true. false makes the speaker silent to searches.
        speaker.ssdp.answer =
            flag(ssdp, at, QLatin1String("answer"), true) ? SsdpAnswer::answer : SsdpAnswer::silent;
        speaker.ssdp.location = choice(ssdp, at, QLatin1String("location"), SsdpLocation::description,
                                       {{QLatin1String("description"), SsdpLocation::description},
                                        {QLatin1String("notFound"), SsdpLocation::notFound}});
    }
    if (entry.contains(QLatin1String("faults"))) {
        const auto at = keyPath(where, u"faults"_s);
        const auto faults = object(entry.value(QLatin1String("faults")), at);
        // Scope names are stored as written, without a check against known actions or paths.
        // Errors name the scope, e.g. faults["SetVolume"].kind.
        for (auto it = faults.begin(); it != faults.end(); ++it) {
            const auto scopeAt = u"%1[\"%2\"]"_s.arg(at, it.key());
            speaker.faults[it.key()] = readFault(object(it.value(), scopeAt), scopeAt);
        }
    }
    if (entry.contains(QLatin1String("replies"))) {
        const auto at = keyPath(where, u"replies"_s);
        const auto replies = object(entry.value(QLatin1String("replies")), at);
        // Each value is a file name, and its bytes are read now. A missing file fails the whole
        // household at this path.
        for (auto it = replies.begin(); it != replies.end(); ++it) {
            const auto actionAt = u"%1[\"%2\"]"_s.arg(at, it.key());
            if (!it.value().isString()) {
                fail(actionAt, u"expected a file name"_s);
            }
            speaker.replies[it.key()] = fileContents(it.value().toString(), directory, actionAt);
        }
    }
    return speaker;
}

// The one speaker of a room that is not bonded to another: what bonds and groups name by the room.
SpeakerIndex mainSpeaker(const Household& household, const QString& room, const QString& at,
                         const std::vector<bool>& bonded) {
    // `bonded` marks speakers whose file entry has "bond", so the answer does not depend on which
    // bonds have been applied yet. Exactly one unbonded speaker must carry the room. In the help's
    // example, "Bedroom" has two speakers, the second bonded RF, so the first is the main.
    std::optional<SpeakerIndex> found;
    for (SpeakerIndex i = 0; i < household.speakers.size(); ++i) {
        if (household.speakers[i].room != room || bonded[i]) {
            continue;
        }
        if (found) {
            fail(at, u"more than one unbonded speaker is called \"%1\""_s.arg(room));
        }
        found = i;
    }
    if (!found) {
        fail(at, u"no unbonded speaker is called \"%1\""_s.arg(room));
    }
    return *found;
}

// A speaker bonded to the main speaker of its room: "RF" makes the two a stereo pair, "LR", "RR" and "SW"
// make it a home-theatre satellite.
void readBond(const QJsonObject& entry, const QString& where, Household& household, SpeakerIndex index,
              const std::vector<bool>& bonded) {
    const auto at = keyPath(where, u"bond"_s);
    // The caller reads only speakers that have "bond", so the fallback is never taken. The names
    // are the channel codes RF, LR, RR and SW.
    const auto channel = choice(entry, where, QLatin1String("bond"), BondChannel::right,
                                {{QLatin1String("RF"), BondChannel::right},
                                 {QLatin1String("LR"), BondChannel::leftRear},
                                 {QLatin1String("RR"), BondChannel::rightRear},
                                 {QLatin1String("SW"), BondChannel::subwoofer}});
    auto& speaker = household.speakers[index];
    // A speaker is always bonded to the main speaker of its own room. There is no way to name
    // another room.
    const auto main = mainSpeaker(household, speaker.room, at, bonded);
    // A bridge can be neither side of a bond.
    if (speaker.zoneBridge || household.speakers[main].zoneBridge) {
        fail(at, u"a zone bridge is never bonded"_s);
    }
    // Only bonds already applied are compared, so the first speaker to claim a channel keeps it,
    // and a later one with the same channel, e.g. a second "RF" for one room, fails.
    for (const auto& other : household.speakers) {
        if (other.bond && other.bond->main == main && other.bond->channel == channel) {
            fail(at, u"room \"%1\" has that channel already"_s.arg(speaker.room));
        }
    }
    speaker.bond = Bond{main, channel};
}

// Groups are made of the main speakers of rooms.
SpeakerIndex groupableSpeaker(const Household& household, const QJsonValue& value, const QString& at,
                              const std::vector<bool>& bonded) {
    // Members and coordinators name rooms and resolve to the room's unbonded speaker, so a bonded
    // speaker is never listed in a group.
    const auto main = mainSpeaker(household, value.toString(), at, bonded);
    if (household.speakers[main].zoneBridge) {
        fail(at, u"\"%1\" is a zone bridge and plays in no group"_s.arg(value.toString()));
    }
    return main;
}

void readGroups(const QJsonArray& groups, Household& household, const std::vector<bool>& bonded) {
    // Shared by all groups, so a room listed in two groups, or twice in one, fails at its second
    // mention.
    std::set<SpeakerIndex> grouped;
    for (qsizetype i = 0; i < groups.size(); ++i) {
        const auto where = u"groups[%1]"_s.arg(i);
        const auto entry = object(groups[i], where);
        checkKeys(entry, where,
                  {QLatin1String("coordinator"), QLatin1String("members"), QLatin1String("id")});
        Group group;
        const auto membersAt = keyPath(where, u"members"_s);
        const auto members = array(entry.value(QLatin1String("members")), membersAt);
        // A group of one is accepted. Only an empty member list fails.
        if (members.isEmpty()) {
            fail(membersAt, u"a group needs members"_s);
        }
        // Members are kept in file order, the order the zone-group state lists them.
        for (qsizetype m = 0; m < members.size(); ++m) {
            const auto at = u"%1[%2]"_s.arg(membersAt).arg(m);
            const auto member = groupableSpeaker(household, members[m], at, bonded);
            if (!grouped.insert(member).second) {
                fail(at, u"\"%1\" is in a group already"_s.arg(members[m].toString()));
            }
            group.members.push_back(member);
        }
        const auto coordinatorAt = keyPath(where, u"coordinator"_s);
        group.coordinator =
            groupableSpeaker(household, entry.value(QLatin1String("coordinator")), coordinatorAt, bonded);
        if (std::find(group.members.begin(), group.members.end(), group.coordinator) == group.members.end()) {
            fail(coordinatorAt, u"the coordinator must be one of the members"_s);
        }
        // The fallback is built before text() is called, so nextGroupNumber advances for every
        // group even when "id" is given. Example: a first group with its own id and a second
        // without one give the second ":71", not ":70".
        group.id = text(
            entry, where, QLatin1String("id"),
            u"%1:%2"_s.arg(household.speakers[group.coordinator].uuid()).arg(household.nextGroupNumber++));
        household.groups.push_back(std::move(group));
    }
}

// Favorites keep file order, which is the order a Browse lists them.
void readFavorites(const QJsonArray& favorites, Household& household) {
    for (qsizetype i = 0; i < favorites.size(); ++i) {
        const auto where = u"favorites[%1]"_s.arg(i);
        const auto entry = object(favorites[i], where);
        checkKeys(entry, where,
                  {QLatin1String("kind"), QLatin1String("title"), QLatin1String("uri"),
                   QLatin1String("artist"), QLatin1String("description"), QLatin1String("streamContent"),
                   QLatin1String("tracks")});
        // "kind" is required, like a fault's kind, so choice()'s fallback below is never used.
        if (!entry.contains(QLatin1String("kind"))) {
            fail(keyPath(where, u"kind"_s), u"missing"_s);
        }
        Favorite favorite;
        favorite.kind = choice(entry, where, QLatin1String("kind"), FavoriteKind::station,
                               {{QLatin1String("station"), FavoriteKind::station},
                                {QLatin1String("playlist"), FavoriteKind::playlist},
                                {QLatin1String("album"), FavoriteKind::album},
                                {QLatin1String("track"), FavoriteKind::track},
                                {QLatin1String("shortcut"), FavoriteKind::shortcut}});
        // Ids count from 21: the first favorite is "FV:2/21", the second "FV:2/22".
        favorite.id = u"%1/%2"_s.arg(kFavoritesContainer).arg(21 + i);
        favorite.title = text(entry, where, QLatin1String("title"), {});
        if (favorite.title.isEmpty()) {
            fail(keyPath(where, u"title"_s), u"every favorite needs a title"_s);
        }
        // The default URI gets the favorite's number from 1, and it is computed even when "uri" is
        // given. A custom URI decides below whether the favorite is a container.
        favorite.uri =
            text(entry, where, QLatin1String("uri"), defaultFavoriteUri(favorite.kind, int(i) + 1));
        favorite.artist = text(entry, where, QLatin1String("artist"), {});
        favorite.description =
            text(entry, where, QLatin1String("description"), defaultFavoriteDescription(favorite.kind));
        favorite.streamContent = text(entry, where, QLatin1String("streamContent"), {});
        // "tracks" is allowed only on a container URI, including a custom one. A container without
        // tracks gets defaultContainerTracks, derived from the favorite read so far.
        if (entry.contains(QLatin1String("tracks"))) {
            const auto at = keyPath(where, u"tracks"_s);
            if (!isContainerUri(favorite.uri)) {
                fail(at, u"only a container (x-rincon-cpcontainer:) has tracks"_s);
            }
            favorite.tracks = readQueue(array(entry.value(QLatin1String("tracks")), at), at);
        } else if (isContainerUri(favorite.uri)) {
            favorite.tracks = defaultContainerTracks(favorite);
        }
        household.favorites.push_back(std::move(favorite));
    }
}

// No duplicate check is made, neither among vanished devices nor against the speakers' MACs.
std::vector<VanishedDevice> readVanished(const QJsonArray& devices) {
    std::vector<VanishedDevice> vanished;
    for (qsizetype i = 0; i < devices.size(); ++i) {
        const auto where = u"vanished[%1]"_s.arg(i);
        const auto entry = object(devices[i], where);
        checkKeys(entry, where, {QLatin1String("room"), QLatin1String("mac"), QLatin1String("reason")});
        // Default MAC "000E58A0FF" plus the position in two hex digits: index 0 gives
        // "000E58A0FF00", index 10 "000E58A0FF0A".
        const auto mac =
            macAddress(entry, where, u"000E58A0FF%1"_s.arg(i, 2, 16, QLatin1Char('0')).toUpper());
        // The UUID is built the same way as Speaker::uuid, from the upper-cased MAC.
        vanished.push_back({u"RINCON_"_s + mac + u"01400"_s,
                            text(entry, where, QLatin1String("room"), u"Garage"_s),
                            text(entry, where, QLatin1String("reason"), u"powered off"_s)});
    }
    return vanished;
}

Household readHousehold(const QJsonObject& root, const QString& directory) {
    checkKeys(root, {},
              {QLatin1String("household"), QLatin1String("ssdpMaxDelayMs"), QLatin1String("speakers"),
               QLatin1String("groups"), QLatin1String("favorites"), QLatin1String("zoneGroupState"),
               QLatin1String("zoneGroupStateLimit"), QLatin1String("vanished")});
    Household household;
    household.id = text(root, {}, QLatin1String("household"), household.id);
    // 0 to 5000 ms. The default 0 answers searches at once.
    household.ssdpMaxDelayMs = integer(root, {}, QLatin1String("ssdpMaxDelayMs"), 0, 0, 5000);
    household.zoneGroupStateForm =
        choice(root, {}, QLatin1String("zoneGroupState"), ZoneGroupStateForm::current,
               {{QLatin1String("current"), ZoneGroupStateForm::current},
                {QLatin1String("older"), ZoneGroupStateForm::older}});
    // Bytes, 0 to 2^24. 0 turns the limit off.
    household.zoneGroupStateLimit = integer(root, {}, QLatin1String("zoneGroupStateLimit"), 0, 0, 1 << 24);
    const auto speakers = array(root.value(QLatin1String("speakers")), u"speakers"_s);
    // 1 to 200 speakers. With default addresses, the last is 127.0.0.201.
    if (speakers.isEmpty() || speakers.size() > 200) {
        fail(u"speakers"_s, u"expected 1 to 200 speakers"_s);
    }
    // Every address, primary or extra, must be unique across the household, so speakerAt finds at
    // most one speaker. MACs must be unique because the UUID derives from them.
    std::set<QString> addresses;
    std::set<QString> macs;
    for (qsizetype i = 0; i < speakers.size(); ++i) {
        const auto where = u"speakers[%1]"_s.arg(i);
        auto speaker = readSpeaker(object(speakers[i], where), where, std::size_t(i), directory);
        for (const auto& address : speaker.addresses()) {
            if (!addresses.insert(address).second) {
                fail(where, u"address %1 is used twice"_s.arg(address));
            }
        }
        if (!macs.insert(speaker.mac).second) {
            fail(where, u"mac %1 is used twice"_s.arg(speaker.mac));
        }
        household.speakers.push_back(std::move(speaker));
    }
    // Bonds and groups name rooms, so they are read once every speaker is known.
    std::vector<bool> bonded(household.speakers.size(), false);
    // Taken from the raw JSON before any bond is applied, so mainSpeaker sees the same bonded set
    // for every bond and group.
    for (qsizetype i = 0; i < speakers.size(); ++i) {
        bonded[std::size_t(i)] = speakers[i].toObject().contains(QLatin1String("bond"));
    }
    // Bonds are applied in file order, which decides which speaker keeps a channel claimed twice.
    for (qsizetype i = 0; i < speakers.size(); ++i) {
        if (bonded[std::size_t(i)]) {
            readBond(speakers[i].toObject(), u"speakers[%1]"_s.arg(i), household, SpeakerIndex(i), bonded);
        }
    }
    // Groups come after bonds so that bridges and bonded speakers are already known when rooms are
    // resolved.
    if (root.contains(QLatin1String("groups"))) {
        readGroups(array(root.value(QLatin1String("groups")), u"groups"_s), household, bonded);
    }
    // Favorites and vanished devices do not depend on the speakers and could be read in any order
    // after them.
    if (root.contains(QLatin1String("favorites"))) {
        readFavorites(array(root.value(QLatin1String("favorites")), u"favorites"_s), household);
    }
    if (root.contains(QLatin1String("vanished"))) {
        household.vanished = readVanished(array(root.value(QLatin1String("vanished")), u"vanished"_s));
    }
    return household;
}

} // namespace

// `directory` is where relative file names are resolved. Syntax errors report the byte offset from
// QJsonParseError. Only FileError is caught: any other exception from the readers passes through.
HouseholdFile parseHousehold(const QByteArray& json, const QString& directory) {
    QJsonParseError parseError;
    const auto document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        return {{}, u"not JSON at offset %1: %2"_s.arg(parseError.offset).arg(parseError.errorString())};
    }
    if (!document.isObject()) {
        return {{}, u"expected a JSON object at the top"_s};
    }
    try {
        // On any error the household part is default-constructed, so callers must check the error
        // before using it.
        return {readHousehold(document.object(), directory), {}};
    } catch (const FileError& error) {
        return {{}, error.text};
    }
}

HouseholdFile loadHousehold(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {{}, u"cannot read %1: %2"_s.arg(path, file.errorString())};
    }
    // Relative names in the file are resolved beside the file itself, not against the working
    // directory.
    auto result = parseHousehold(file.readAll(), QFileInfo(path).absolutePath());
    if (!result.ok()) {
        // The file's path is put in front of every error, e.g. "home.json: speakers[1].mac:
        // expected 12 hexadecimal digits".
        result.error = path + u": "_s + result.error;
    }
    return result;
}

} // namespace tessary::sim

namespace tessary::sim {

// The text restates the defaults, ranges and accepted names the readers above apply, such as 1 to
// 200 speakers or "track" counting from 1. Nothing derives it from them, so a change to a reader
// is not reflected here.
QString householdFormatHelp() {
    return QString::fromUtf8(
        R"(Simulates a household of Sonos speakers on the loopback interface: each speaker serves its
device description and SOAP control at http://ADDRESS:1400/ and answers SSDP searches (M-SEARCH to
239.255.255.250:1900) from its own address. Every request is printed to stderr. Runs until SIGINT or
SIGTERM. It refuses to start unless loopback is the only network interface: run it inside
scripts/in-private-network.

The household file (JSON):

  {
    "household": "Sonos_...",        X-RINCON-HOUSEHOLD of the SSDP answers (optional)
    "ssdpMaxDelayMs": 0,             answer each search after a random wait of 0 to min(this, MX s);
                                     0 (default) answers at once
    "speakers": [ SPEAKER, ... ]     1 to 200 speakers
    "groups": [ GROUP, ... ]         speakers playing together; a speaker in no group is alone
    "favorites": [ FAVORITE, ... ]   what a Browse of "FV:2" lists, in this order
    "zoneGroupState": "current"      the form of GetZoneGroupState: current (<ZoneGroupState> root with
                                     <ZoneGroups> and <VanishedDevices>) or older (<ZoneGroups> root)
    "zoneGroupStateLimit": 0         answer GetZoneGroupState with UPnP error 501 once its document has
                                     more bytes than this, as large households (about 16384) do; 0: never
    "vanished": [ { "room": "Garage", "mac": "000E58A0FF00", "reason": "powered off" } ]
                                     players listed under <VanishedDevices>
  }

SPEAKER (only "room" is required):

  "room": "Kitchen"                  roomName
  "model": "Sonos One"               modelName (default Sonos One)
  "modelNumber": "S18"               modelNumber, also in SERVER: ... (ZPS18)
  "softwareVersion": "79.1-56030"    softwareVersion, also in SERVER: Linux UPnP/1.0 Sonos/79.1-56030
  "hardwareVersion": "1.16.4.1-2.0"
  "mac": "000E58A01234"              12 hex digits; the UUID is RINCON_<mac>01400
                                     (default 000E58A1 and the speaker's number in 4 hex digits)
  "ip": "127.0.0.2"                  a loopback address; default 127.0.0.2, 127.0.0.3, ... by position
  "extraIps": ["127.0.0.20"]         further addresses it also listens, serves and answers SSDP from,
                                     with the same UUID (a player reachable by two addresses)
  "bootSeq": 85                      X-RINCON-BOOTSEQ
  "transport": "STOPPED"             PLAYING, PAUSED_PLAYBACK, STOPPED or TRANSITIONING
  "volume": 20                       0 to 100
  "mute": false
  "playMode": "NORMAL"               NORMAL, REPEAT_ALL, REPEAT_ONE, SHUFFLE_NOREPEAT, SHUFFLE,
                                     SHUFFLE_REPEAT_ONE
  "plays": {                         what it plays (default: nothing)
    "source": "queue",               none, queue (x-rincon-queue:RINCON_...#0), radio
                                     (x-sonosapi-stream:...), tv (x-sonos-htastream:RINCON_...:spdif)
                                     or lineIn (x-rincon-stream:RINCON_...)
    "uri": "...",                    replaces the source's URI
    "station": "Radio Paradise",     radio: the station's name
    "streamContent": "Artist - Song",radio: what the station says is on
    "track": 1,                      queue: the current track, from 1
    "position": 0                    seconds into the current track; it advances while playing
  }
  "queue": [ { "title": "...", "artist": "...", "album": "...", "duration": 240, "uri": "...",
               "art": "/art/blue.png" } ]
                                     the tracks of the queue (a source "queue" without one gets three);
                                     "art" is the track's upnp:albumArtURI, a path or any URL. Every
                                     speaker serves /art/blue.png, green.png, red.png, cover.jpg, and to
                                     try clients: huge.png (over 2 MiB), slow.png (answers after 8 s) and
                                     not-an-image.png (a page)
  "startDelayMs": 0                  after Play, report TRANSITIONING (and ZPSTR_CONNECTING as the
                                     radio's stream content) for this long
  "playFailures": 0                  refuse the next N Play requests with UPnP error 701, as a stream
                                     that is still settling
  "bond": "RF"                       bonds it to the unbonded speaker of the same room; it is listed
                                     invisible and follows that speaker:
                                       RF      the right half of a stereo pair (ChannelMapSet)
                                       LR, RR  a rear surround, SW a subwoofer: a home-theatre <Satellite>
                                               of the room's member (HTSatChanMapSet); in a stereo pair's
                                               room SW joins the ChannelMapSet instead
  "bridge": false                    true: a Boost or Bridge (IsZoneBridge="1"), an invisible group of
                                     its own that renders nothing (its AVTransport and volume answer 401)
  "description": "current"           the device description served:
                                     current              roomName, friendlyName "IP - Model - RINCON_...",
                                                          UDN, then MediaServer (_MS) and MediaRenderer (_MR)
                                     olderFirmware        template text left in <device>, tabs and spaces
                                                          mixed, a prefixed element, "IP - Model"
                                     noRoomName           no roomName; friendlyName "IP - Room"
                                     noUdn                no UDN anywhere
                                     udnOnlyInDeviceList  UDN only in the embedded devices
                                     notFound             HTTP 404
                 or {"file": "captured.xml"}  the file's bytes as they are
  "ssdp": { "answer": true,          false: never answers a search
            "location": "description" }   notFound: LOCATION names a path that answers 404
  "faults": { SCOPE: FAULT, ... }    SCOPE is "*" (every request of this speaker), an action name
                                     ("SetVolume") or a GET path ("/xml/device_description.xml");
                                     the narrower scope wins
  "replies": { "GetZoneGroupState": "captured.xml" }
                                     answer that action with the file's bytes (HTTP 200), as they are

GROUP: { "coordinator": "Kitchen", "members": ["Living Room", "Kitchen"], "id": "RINCON_...:57" }
  members are rooms (their unbonded speaker), in the order the zone-group state lists them; the
  coordinator is one of them and holds the group's transport, source and queue; "id" defaults to the
  coordinator's UUID and a number. A member reports the coordinator's transport and track, its media as
  x-rincon:RINCON_<coordinator>, "Stop, Play" as its actions, and refuses transport commands with 800.

FAVORITE: { "kind": "station", "title": "Radio Paradise" }  (kind and title are required)
  "kind"           station (x-sonosapi-stream:...?sid=254&flags=32, SA_RINCON65031_), playlist or album
                   (x-rincon-cpcontainer:..., SA_RINCON2311_X_#Svc2311-0-Token), track
                   (x-sonos-spotify:...), shortcut (no URI)
  "uri"            replaces the kind's URI
  "artist"         dc:creator in its metadata
  "description"    r:description (default "TuneIn Station", "Spotify Playlist", ...)
  "streamContent"  a station: what is on once it plays
  "tracks": [ { "title": "...", "artist": "...", "album": "...", "duration": 240, "uri": "..." } ]
                   a container: what AddURIToQueue enqueues (default: four tracks named after it)

FAULT: { "kind": KIND, "code": 501, "delayMs": 0 }
  refuse      with "*": the speaker does not listen (connections are refused); else the connection
              closes without a byte
  hang        reads the request, never answers, keeps the connection open
  slow        answers normally after "delayMs"
  upnpError   HTTP 500 with a UPnP fault whose errorCode is "code" (default 501)
  forbidden   HTTP 403 (a household with local control switched off)
  truncated   Content-Length announces the whole reply, half is sent, then the connection closes
  malformed   HTTP 200 with a body that is not well-formed XML
  oversized   HTTP 200 with a body of 9 MiB (Content-Length says so), streamed
  redirect    HTTP 307 with a Location of the very URL asked for
  "delayMs" delays any of them. slow, truncated, malformed and oversized perform the action first;
  the others do not.

Relative file names are looked up next to the household file. Unknown keys are errors.

Example:

  {
    "speakers": [
      { "room": "Living Room", "model": "Sonos Arc", "modelNumber": "S19",
        "transport": "PLAYING", "volume": 30, "plays": { "source": "tv" } },
      { "room": "Kitchen", "transport": "PLAYING",
        "plays": { "source": "radio", "station": "Radio Paradise", "streamContent": "Talk Talk - Life's What You Make It" } },
      { "room": "Office", "model": "Sonos Five", "modelNumber": "S6", "playMode": "SHUFFLE_NOREPEAT",
        "plays": { "source": "queue", "track": 2 },
        "faults": { "SetVolume": { "kind": "upnpError", "code": 501 } } },
      { "room": "Bedroom", "model": "Sonos PLAY:1", "description": "olderFirmware",
        "ssdp": { "answer": false } },
      { "room": "Bedroom", "model": "Sonos PLAY:1", "bond": "RF" }
    ],
    "groups": [ { "coordinator": "Office", "members": ["Kitchen", "Office"] } ],
    "favorites": [ { "kind": "station", "title": "Radio Paradise" },
                   { "kind": "playlist", "title": "Late Night Jazz" } ]
  }

tools/sim/examples/household.json in the source tree shows every feature.

Actions served:
  AVTransport             GetTransportInfo, GetTransportSettings, GetCurrentTransportActions,
                          GetMediaInfo, GetPositionInfo, Play, Pause, Stop, Next, Previous,
                          Seek (TRACK_NR, REL_TIME), SetPlayMode (repeat and shuffle only for the
                          queue), SetAVTransportURI (x-rincon-queue:RINCON_...#0, a stream, a track,
                          an input; x-rincon:RINCON_... joins that speaker's group; a member given
                          another URI leaves its group), AddURIToQueue (a container enqueues its
                          tracks), RemoveAllTracksFromQueue, BecomeCoordinatorOfStandaloneGroup
  RenderingControl        GetVolume, SetVolume (clamped to 0-100), GetMute, SetMute
  GroupRenderingControl   on the coordinator: GetGroupVolume (the members' average), SetGroupVolume and
                          SetRelativeGroupVolume (every member scaled by the same factor),
                          SnapshotGroupVolume, GetGroupMute, SetGroupMute
  ContentDirectory        Browse of "FV:2" (BrowseDirectChildren, a page at a time, or BrowseMetadata)
  ZoneGroupTopology       GetZoneGroupState
Any other action is refused with UPnP error 401.)");
}

} // namespace tessary::sim
