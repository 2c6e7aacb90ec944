/*
 * Maps service words and ids to display names through exact-match lookups: two small functions
 * serve the now-playing title, and a table scan serves favorites.
 */
#include "core/ServiceNames.h"

#include <array>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace tessary {

namespace {

// Ids 254 and 333 both name TuneIn; the scan returns the first matching id.
constexpr std::array<std::pair<qint64, const char16_t*>, 18> kMusicServices = {{
    {2, u"Deezer"},
    {6, u"iHeartRadio"},
    {12, u"Spotify"},
    {31, u"Qobuz"},
    {144, u"Calm Radio"},
    {157, u"Bandcamp"},
    {160, u"SoundCloud"},
    {174, u"TIDAL"},
    {201, u"Amazon Music"},
    {204, u"Apple Music"},
    {212, u"Plex"},
    {222, u"nugs"},
    {239, u"Audible"},
    {254, u"TuneIn"},
    {284, u"YouTube Music"},
    {296, u"Pandora"},
    {303, u"Sonos Radio"},
    {333, u"TuneIn"},
}};

} // namespace

std::optional<QString> virtualLineInServiceName(QStringView word) {
    // The match is case-sensitive, so only the lowercase word matches.
    if (word == u"airplay") {
        return u"AirPlay"_s;
    }
    if (word == u"spotify") {
        return u"Spotify"_s;
    }
    return std::nullopt;
}

std::optional<QString> streamServiceName(qint64 serviceID) {
    // Only Spotify's id 12 is named here, even though the favorites table knows more ids.
    if (serviceID == 12) {
        return u"Spotify"_s;
    }
    return std::nullopt;
}

std::optional<QString> musicServiceName(qint64 serviceID) {
    for (const auto& [id, name] : kMusicServices) {
        if (id == serviceID) {
            return QString::fromUtf16(name);
        }
    }
    return std::nullopt;
}

} // namespace tessary
