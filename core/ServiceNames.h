// The names of music services, as the status title and the menu show them. There are two tables on purpose,
// side by side here so that nobody merges them: the status title names the source of what plays and maps a
// stream's sid to a name only for Spotify (stations and other services are named by what they report
// themselves, or not at all), while a favorite's second line names the service it comes from and knows every
// common one. Making them one table would change what the title shows.
// Pure functions; exact keys; a miss gives absent.
#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace tessary {

// Now playing: the word after the comma of an x-sonos-vli: URI.
std::optional<QString> virtualLineInServiceName(QStringView word);
// Now playing: the sid= of a stream URI.
std::optional<QString> streamServiceName(qint64 serviceID);

// Favorites: the service id read from a favorite's URI or metadata.
std::optional<QString> musicServiceName(qint64 serviceID);

} // namespace tessary
