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
    return cleaned.join(kTab) + QLatin1Char('\n');
}

QJsonValue orNull(const std::optional<QString>& text) {
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

QJsonObject memberJson(const ZoneMember& member) {
    return {{QStringLiteral("uuid"), member.uuid},
            {QStringLiteral("zoneName"), member.zoneName},
            {QStringLiteral("ip"), member.ip}};
}

QStringList sortedActions(const QSet<QString>& actions) {
    QStringList sorted(actions.begin(), actions.end());
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

QString shownOrDash(const std::optional<QString>& text) {
    return text ? field(*text) : QStringLiteral("-");
}

} // namespace

QString caseName(TargetKind kind) {
    return kind == TargetKind::group ? QStringLiteral("group") : QStringLiteral("speaker");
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
        array.append(QJsonObject{{QStringLiteral("udn"), device.udn},
                                 {QStringLiteral("roomName"), device.roomName},
                                 {QStringLiteral("ip"), device.ip}});
    }
    return array;
}

QString targetsText(const std::vector<Target>& targets) {
    QString text;
    for (const auto& target : targets) {
        text += line({target.id, caseName(target.kind), target.label, target.ip, target.coordinatorIP,
                      target.memberIPs.join(QLatin1Char(','))});
    }
    return text;
}

QJsonArray targetsJson(const std::vector<Target>& targets) {
    QJsonArray array;
    for (const auto& target : targets) {
        array.append(
            QJsonObject{{QStringLiteral("id"), target.id},
                        {QStringLiteral("kind"), caseName(target.kind)},
                        {QStringLiteral("label"), target.label},
                        {QStringLiteral("ip"), target.ip},
                        {QStringLiteral("coordinatorIP"), target.coordinatorIP},
                        {QStringLiteral("coordinatorUUID"), target.coordinatorUUID},
                        {QStringLiteral("memberIPs"), QJsonArray::fromStringList(target.memberIPs)}});
    }
    return array;
}

QString topologyText(const Topology& topology) {
    QString text;
    for (const auto& group : topology.groups) {
        text += line({QStringLiteral("group"), group.coordinatorUUID, group.coordinator.zoneName,
                      group.coordinator.ip});
        for (const auto& member : group.members) {
            text += line({QStringLiteral("member"), member.uuid, member.zoneName, member.ip});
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
        groups.append(QJsonObject{{QStringLiteral("coordinatorUUID"), group.coordinatorUUID},
                                  {QStringLiteral("coordinator"), memberJson(group.coordinator)},
                                  {QStringLiteral("members"), members}});
    }
    return {{QStringLiteral("groups"), groups}};
}

QString favoritesText(const QList<Favorite>& favorites) {
    QString text;
    for (const auto& favorite : favorites) {
        text += line({favorite.id, caseName(favorite.kind), favorite.title,
                      favoriteSubtitle(favorite).value_or(QString())});
    }
    return text;
}

QJsonArray favoritesJson(const QList<Favorite>& favorites) {
    QJsonArray array;
    for (const auto& favorite : favorites) {
        array.append(QJsonObject{
            {QStringLiteral("id"), favorite.id},
            {QStringLiteral("title"), favorite.title},
            {QStringLiteral("uri"), favorite.uri},
            {QStringLiteral("kind"), caseName(favorite.kind)},
            {QStringLiteral("serviceID"),
             favorite.serviceID ? QJsonValue(*favorite.serviceID) : QJsonValue(QJsonValue::Null)},
            {QStringLiteral("detail"), favorite.detail},
            {QStringLiteral("subtitle"), orNull(favoriteSubtitle(favorite))},
        });
    }
    return array;
}

QString statusText(const QString& label, const PolledState& state) {
    const auto playback = state.playback();
    const auto playing = state.nowPlaying();
    const auto yesNo = [](bool flag) { return flag ? QStringLiteral("yes") : QStringLiteral("no"); };
    const QList<std::pair<QString, QString>> rows = {
        {QStringLiteral("Target"), field(label)},
        {QStringLiteral("Transport"), rawValue(state.transport)},
        {QStringLiteral("Volume"), state.volume ? QString::number(*state.volume) : QStringLiteral("-")},
        {QStringLiteral("Muted"), state.muted ? yesNo(*state.muted) : QStringLiteral("-")},
        {QStringLiteral("Actions"),
         state.actions ? sortedActions(*state.actions).join(QStringLiteral(", ")) : QStringLiteral("-")},
        {QStringLiteral("Play mode"), state.playMode ? rawValue(*state.playMode) : QStringLiteral("-")},
        {QStringLiteral("Queue"), yesNo(playback.isQueue)},
        {QStringLiteral("Source"), shownOrDash(playing.source)},
        {QStringLiteral("Title"), shownOrDash(playing.title)},
        {QStringLiteral("Artist"), shownOrDash(playing.artist)},
    };
    QString text;
    for (const auto& [name, value] : rows) {
        text += (name + QLatin1Char(':')).leftJustified(12) + value + QLatin1Char('\n');
    }
    return text;
}

QJsonObject statusJson(const PolledState& state) {
    const auto playing = state.nowPlaying();
    return {
        {QStringLiteral("transport"), rawValue(state.transport)},
        {QStringLiteral("volume"), state.volume ? QJsonValue(*state.volume) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("muted"), state.muted ? QJsonValue(*state.muted) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("actions"),
         state.actions ? QJsonValue(QJsonArray::fromStringList(sortedActions(*state.actions)))
                       : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("playMode"),
         state.playMode ? QJsonValue(rawValue(*state.playMode)) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("isQueue"), state.playback().isQueue},
        {QStringLiteral("nowPlaying"), QJsonObject{{QStringLiteral("source"), orNull(playing.source)},
                                                   {QStringLiteral("title"), orNull(playing.title)},
                                                   {QStringLiteral("artist"), orNull(playing.artist)}}},
    };
}

} // namespace tessary::cli
