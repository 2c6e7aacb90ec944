#include "app/SettingsStore.h"

#include "platform/UserDefaults.h"

#include <array>

using namespace Qt::Literals::StringLiterals;

namespace tessary {

namespace {
const QString kDefaultTargetID = u"defaultTargetID"_s;
const QString kShowSpeakerName = u"showSpeakerName"_s;
const QString kShowVolume = u"showVolume"_s;
const QString kShowSource = u"showSource"_s;
const QString kShowTitle = u"showTitle"_s;
const QString kShowArtist = u"showArtist"_s;
const QString kInvertScroll = u"invertScroll"_s;
const QString kMediaKeys = u"mediaKeys"_s;
} // namespace

Settings SettingsStore::load() const {
    Settings settings;
    settings.defaultTargetID = defaults_.string(kDefaultTargetID);
    settings.showSpeakerName = defaults_.boolean(kShowSpeakerName);
    settings.showVolume = defaults_.boolean(kShowVolume);
    settings.showSource = defaults_.boolean(kShowSource);
    settings.showTitle = defaults_.boolean(kShowTitle);
    settings.showArtist = defaults_.boolean(kShowArtist);
    settings.invertScroll = defaults_.boolean(kInvertScroll);
    const auto mediaKeys = defaults_.object(kMediaKeys);
    settings.mediaKeys = mediaKeys && mediaKeys->isBool() ? mediaKeys->toBool() : true;
    return settings;
}

void SettingsStore::save(const Settings& settings) {
    using Change = UserDefaults::Change;
    const std::array changes = {
        settings.defaultTargetID ? Change{kDefaultTargetID, QJsonValue(*settings.defaultTargetID)}
                                 : Change{kDefaultTargetID, std::nullopt},
        Change{kShowSpeakerName, QJsonValue(settings.showSpeakerName)},
        Change{kShowVolume, QJsonValue(settings.showVolume)},
        Change{kShowSource, QJsonValue(settings.showSource)},
        Change{kShowTitle, QJsonValue(settings.showTitle)},
        Change{kShowArtist, QJsonValue(settings.showArtist)},
        Change{kInvertScroll, QJsonValue(settings.invertScroll)},
        Change{kMediaKeys, QJsonValue(settings.mediaKeys)},
    };
    defaults_.apply(changes);
}

} // namespace tessary
