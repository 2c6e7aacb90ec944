/*
 * Turns a discovery's devices and targets into a remembered household, writes it as indented JSON
 * and reads it back. rememberHousehold builds the value, serialiseHousehold gives the bytes and
 * parseHousehold reverses it, refusing the whole file on any malformed entry; targetNames reads
 * only the targets. Each device entry keeps a description URL rather than a separate address, and
 * ip() recovers the host from that URL.
 */
#include "core/RememberedHousehold.h"

#include "SonosKit/Topology.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace tessary {

namespace {

// The port 1400 and this path are fixed and only the IP varies, so ip() can read it back as the
// URL's host.
QString descriptionLocation(const QString& ip) {
    return u"http://%1:1400/xml/device_description.xml"_s.arg(ip);
}

// Absent when the key is missing or holds anything but a string; an empty string still counts as
// present.
std::optional<QString> text(const QJsonObject& object, QLatin1String key) {
    const auto value = object.value(key);
    if (!value.isString()) {
        return std::nullopt;
    }
    return value.toString();
}

// Every field is read first and all are checked in one place. A non-object value becomes an empty
// object, whose fields are all missing. An empty UUID is refused but an empty room name is not,
// and seen must be a finite number, which is read as seconds.
std::optional<RememberedDevice> deviceFrom(const QJsonValue& value) {
    const auto object = value.toObject();
    const auto location = text(object, "location"_L1);
    const auto uuid = text(object, "uuid"_L1);
    const auto roomName = text(object, "roomName"_L1);
    const auto seen = object.value("seen"_L1);
    if (!value.isObject() || !location || !uuid || uuid->isEmpty() || !roomName || !seen.isDouble() ||
        !std::isfinite(seen.toDouble())) {
        return std::nullopt;
    }
    const QUrl url(*location, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != "http"_L1 || url.host().isEmpty() || !url.userInfo().isEmpty()) {
        return std::nullopt;
    }
    return RememberedDevice{.location = *location,
                            .uuid = *uuid,
                            .roomName = *roomName,
                            .seen = WallTime(std::chrono::duration<double>(seen.toDouble()))};
}

// A non-object value yields an empty object, so both fields are missing and the target is absent;
// empty strings are accepted.
std::optional<RememberedTarget> targetFrom(const QJsonValue& value) {
    const auto id = text(value.toObject(), "id"_L1);
    const auto label = text(value.toObject(), "label"_L1);
    if (!id || !label) {
        return std::nullopt;
    }
    return RememberedTarget{.id = *id, .label = *label};
}

} // namespace

QString RememberedDevice::ip() const {
    return QUrl(location).host();
}

RememberedHousehold rememberHousehold(const std::vector<SonosDevice>& devices,
                                      const std::vector<Target>& targets, WallTime seen) {
    RememberedHousehold household;
    for (const auto& device : devices) {
        household.devices.push_back({.location = descriptionLocation(device.ip),
                                     .uuid = bareUUID(device.udn),
                                     .roomName = device.roomName,
                                     .seen = seen});
    }
    // A device counts as named when some target's id is "speaker:" followed by its bare UUID.
    const auto named = [&](const RememberedDevice& device) {
        return std::any_of(targets.begin(), targets.end(),
                           [&](const Target& target) { return target.id == u"speaker:"_s + device.uuid; });
    };
    // The partition is stable, so discovery order holds within each half: devices A, B, C with
    // targets naming C and A become A, C, B.
    std::stable_partition(household.devices.begin(), household.devices.end(), named);
    for (const auto& target : targets) {
        household.targets.push_back({.id = target.id, .label = target.label});
    }
    return household;
}

QByteArray serialiseHousehold(const RememberedHousehold& household) {
    QJsonArray devices;
    for (const auto& device : household.devices) {
        devices.append(QJsonObject{{u"location"_s, device.location},
                                   {u"uuid"_s, device.uuid},
                                   {u"roomName"_s, device.roomName},
                                   {u"seen"_s, device.seen.time_since_epoch().count()}});
    }
    QJsonArray targets;
    for (const auto& target : household.targets) {
        targets.append(QJsonObject{{u"id"_s, target.id}, {u"label"_s, target.label}});
    }
    // The version written here is the same constant that parseHousehold compares against.
    return QJsonDocument(QJsonObject{{u"version"_s, kRememberedHouseholdVersion},
                                     {u"devices"_s, devices},
                                     {u"targets"_s, targets}})
        .toJson(QJsonDocument::Indented);
}

std::optional<RememberedHousehold> parseHousehold(const QByteArray& bytes) {
    QJsonParseError error{};
    const auto document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    const auto root = document.object();
    const auto version = root.value("version"_L1);
    // The version is compared as a number, so 1.0 is accepted while 1.5 or the string "1" is not.
    // Both lists must be arrays, even when empty.
    if (!version.isDouble() || version.toDouble() != kRememberedHouseholdVersion ||
        !root.value("devices"_L1).isArray() || !root.value("targets"_L1).isArray()) {
        return std::nullopt;
    }
    RememberedHousehold household;
    for (const auto& value : root.value("devices"_L1).toArray()) {
        auto device = deviceFrom(value);
        // One bad entry discards the whole household; the good entries are not kept.
        if (!device) {
            return std::nullopt;
        }
        household.devices.push_back(std::move(*device));
    }
    for (const auto& value : root.value("targets"_L1).toArray()) {
        auto target = targetFrom(value);
        if (!target) {
            return std::nullopt;
        }
        household.targets.push_back(std::move(*target));
    }
    return household;
}

QStringList targetNames(const RememberedHousehold& household) {
    QStringList names;
    for (const auto& target : household.targets) {
        names << target.label;
    }
    // Keeps the first of each repeated label, so the targets' order survives.
    names.removeDuplicates();
    // A speaker may call itself anything; a name the command line would refuse is no completion, and a line
    // break would split it in two.
    names.removeIf([](const QString& name) {
        // Other_Control is the Cc category, which holds line breaks and tabs.
        return name.isEmpty() || std::any_of(name.begin(), name.end(),
                                             [](QChar c) { return c.category() == QChar::Other_Control; });
    });
    return names;
}

} // namespace tessary
