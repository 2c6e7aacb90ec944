/*
 * Turns discovered devices, targets, topology, favorites and one polled state into either
 * tab-separated text or JSON values, with one function pair per kind of value. Every text record
 * goes through line(), which cleans each field with field() before joining, so a value a speaker
 * reported can never split a record or shift its columns. Both forms share caseName() and
 * sortedActions(), so kinds are named and actions ordered the same way in text and JSON. orNull()
 * turns each absent optional into JSON null. changedLines() compares two statusText() blocks row
 * by row, which works because statusText() always writes the same rows in the same order.
 */
#include "tools/cli/Output.h"

#include "core/MenuModel.h"

#include <QStringList>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace tessary::cli {

namespace {

const QString kTab = u"\t"_s;

// One field of a tab-separated line.
QString field(QString text) {
    // The text is taken by value and edited in place, so the caller's string is untouched.
    // Carriage return counts as a line break too, so "a\r\nb" becomes "a  b", with two spaces.
    for (auto& character : text) {
        if (character == QLatin1Char('\t') || character == QLatin1Char('\n') ||
            character == QLatin1Char('\r')) {
            character = QLatin1Char(' ');
        }
    }
    return text;
}

QString line(const QStringList& fields) {
    QStringList cleaned;
    cleaned.reserve(fields.size());
    for (const auto& text : fields) {
        cleaned << field(text);
    }
    // Every record ends in a newline, the last one included, so callers can concatenate records
    // with no separator logic: {"a", "b\tc"} gives "a\tb c\n".
    return cleaned.join(kTab) + QLatin1Char('\n');
}

// Used for every optional text in the JSON forms, so an absent value is null and never an empty
// string.
QJsonValue orNull(const std::optional<QString>& text) {
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

QJsonObject memberJson(const ZoneMember& member) {
    return {{u"uuid"_s, member.uuid}, {u"zoneName"_s, member.zoneName}, {u"ip"_s, member.ip}};
}

// A QSet has no defined order, so the actions are sorted. This keeps the output the same from run
// to run, which changedLines() relies on for the Actions row.
QStringList sortedActions(const QSet<QString>& actions) {
    QStringList sorted(actions.begin(), actions.end());
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

// The text form's marker for an absent value; the JSON forms use null instead.
QString shownOrDash(const std::optional<QString>& text) {
    return text.value_or(u"-"_s);
}

} // namespace

// Only group gets its own name; every other value prints as "speaker".
QString caseName(TargetKind kind) {
    return kind == TargetKind::group ? u"group"_s : u"speaker"_s;
}

QString devicesText(const std::vector<SonosDevice>& devices) {
    QString text;
    for (const auto& device : devices) {
        text += line({device.roomName, device.ip, device.udn});
    }
    return text;
}

QJsonArray devicesJson(const std::vector<SonosDevice>& devices) {
    QJsonArray array;
    for (const auto& device : devices) {
        array.append(
            QJsonObject{{u"udn"_s, device.udn}, {u"roomName"_s, device.roomName}, {u"ip"_s, device.ip}});
    }
    return array;
}

QString targetsText(const std::vector<Target>& targets) {
    QString text;
    for (const auto& target : targets) {
        // The member IPs are joined with commas into a single field, so each record keeps exactly
        // six columns whatever the size of the group.
        text += line({target.id, caseName(target.kind), target.label, target.ip, target.coordinatorIP,
                      target.memberIPs.join(QLatin1Char(','))});
    }
    return text;
}

QJsonArray targetsJson(const std::vector<Target>& targets) {
    QJsonArray array;
    for (const auto& target : targets) {
        array.append(QJsonObject{{u"id"_s, target.id},
                                 {u"kind"_s, caseName(target.kind)},
                                 {u"label"_s, target.label},
                                 {u"ip"_s, target.ip},
                                 {u"coordinatorIP"_s, target.coordinatorIP},
                                 {u"coordinatorUUID"_s, target.coordinatorUUID},
                                 {u"memberIPs"_s, QJsonArray::fromStringList(target.memberIPs)}});
    }
    return array;
}

QString topologyText(const Topology& topology) {
    QString text;
    // The first column tells the rows apart: one "group" row for the coordinator, then that
    // group's "member" rows, so a script can rebuild the nesting from the order of the lines.
    for (const auto& group : topology.groups) {
        text += line({u"group"_s, group.coordinatorUUID, group.coordinator.zoneName, group.coordinator.ip});
        for (const auto& member : group.members) {
            text += line({u"member"_s, member.uuid, member.zoneName, member.ip});
        }
    }
    return text;
}

QJsonObject topologyJson(const Topology& topology) {
    QJsonArray groups;
    for (const auto& group : topology.groups) {
        QJsonArray members;
        for (const auto& member : group.members) {
            members.append(memberJson(member));
        }
        groups.append(QJsonObject{{u"coordinatorUUID"_s, group.coordinatorUUID},
                                  {u"coordinator"_s, memberJson(group.coordinator)},
                                  {u"members"_s, members}});
    }
    return {{u"groups"_s, groups}};
}

QString favoritesText(const QList<Favorite>& favorites) {
    QString text;
    for (const auto& favorite : favorites) {
        // An absent subtitle becomes an empty field rather than a dash, so every record still has
        // four columns.
        text += line({favorite.id, caseName(favorite.kind), favorite.title,
                      favoriteSubtitle(favorite).value_or(QString())});
    }
    return text;
}

QJsonArray favoritesJson(const QList<Favorite>& favorites) {
    QJsonArray array;
    for (const auto& favorite : favorites) {
        array.append(QJsonObject{
            {u"id"_s, favorite.id},
            {u"title"_s, favorite.title},
            {u"uri"_s, favorite.uri},
            {u"kind"_s, caseName(favorite.kind)},
            {u"serviceID"_s,
             favorite.serviceID ? QJsonValue(*favorite.serviceID) : QJsonValue(QJsonValue::Null)},
            {u"detail"_s, favorite.detail},
            {u"subtitle"_s, orNull(favoriteSubtitle(favorite))},
        });
    }
    return array;
}

// Each row is its label and a colon, padded to 12 characters, then the value. For example, a
// volume of 35 gives "Volume:     35". Absent optional values show "-".
QString statusText(const QString& label, const PolledState& state) {
    const auto playback = state.playback();
    const auto playing = state.nowPlaying();
    const auto yesNo = [](bool flag) { return flag ? u"yes"_s : u"no"_s; };
    const QList<std::pair<QString, QString>> rows = {
        {u"Target"_s, label},
        {u"Transport"_s, rawValue(state.transport)},
        {u"Volume"_s, state.volume ? QString::number(*state.volume) : u"-"_s},
        {u"Muted"_s, state.muted ? yesNo(*state.muted) : u"-"_s},
        {u"Actions"_s, state.actions ? sortedActions(*state.actions).join(u", "_s) : u"-"_s},
        {u"Play mode"_s, state.playMode ? rawValue(*state.playMode) : u"-"_s},
        {u"Queue"_s, yesNo(playback.isQueue)},
        {u"Source"_s, shownOrDash(playing.source)},
        {u"Title"_s, shownOrDash(playing.title)},
        {u"Artist"_s, shownOrDash(playing.artist)},
    };
    QString text;
    for (const auto& [name, value] : rows) {
        // Each value is one line, whatever a speaker reported.
        text += (name + QLatin1Char(':')).leftJustified(12) + field(value) + QLatin1Char('\n');
    }
    return text;
}

// Unlike statusText(), this form has no target label: it carries only the state. Absent values are
// null, and isQueue is always a boolean.
QJsonObject statusJson(const PolledState& state) {
    const auto playing = state.nowPlaying();
    return {
        {u"transport"_s, rawValue(state.transport)},
        {u"volume"_s, state.volume ? QJsonValue(*state.volume) : QJsonValue(QJsonValue::Null)},
        {u"muted"_s, state.muted ? QJsonValue(*state.muted) : QJsonValue(QJsonValue::Null)},
        {u"actions"_s, state.actions ? QJsonValue(QJsonArray::fromStringList(sortedActions(*state.actions)))
                                     : QJsonValue(QJsonValue::Null)},
        {u"playMode"_s,
         state.playMode ? QJsonValue(rawValue(*state.playMode)) : QJsonValue(QJsonValue::Null)},
        {u"isQueue"_s, state.playback().isQueue},
        {u"nowPlaying"_s, QJsonObject{{u"source"_s, orNull(playing.source)},
                                      {u"title"_s, orNull(playing.title)},
                                      {u"artist"_s, orNull(playing.artist)}}},
    };
}

// SkipEmptyParts drops the empty piece after each block's final newline, so the rows line up by
// index. With shown "A\nB\n" and now "A\nC\n", the result is "C\n". When shown is empty, every row
// of now counts as changed. Rows of shown beyond the end of now are ignored.
QString changedLines(const QString& shown, const QString& now) {
    const auto before = shown.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const auto after = now.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QString changed;
    for (qsizetype row = 0; row < after.size(); ++row) {
        if (row >= before.size() || before[row] != after[row]) {
            changed += after[row] + QLatin1Char('\n');
        }
    }
    return changed;
}

} // namespace tessary::cli
