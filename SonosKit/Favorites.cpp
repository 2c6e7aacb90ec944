#include "SonosKit/Favorites.h"

#include <algorithm>
#include <iterator>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace tessary {

namespace {

// Where `needle` first occurs in `text` from `from`, or -1. Steps from one occurrence of the needle's first
// character to the next with the vectorised single-character search: in metadata the characters that start
// the needles searched for here ('<', 'S') are rare, and this is several times faster than a general search.
qsizetype indexOfRare(QStringView text, QStringView needle, qsizetype from = 0) {
    for (qsizetype at = text.indexOf(needle.front(), from); at >= 0;
         at = text.indexOf(needle.front(), at + 1)) {
        if (text.sliced(at).startsWith(needle)) {
            return at;
        }
    }
    return -1;
}

// The text of the first <upnp:class>…</upnp:class> whose content holds no markup. The metadata is matched
// as text, not parsed: it is the speaker's own escaped DIDL-Lite and the class element is written without
// attributes, so a plain search is both exact and cheap.
std::optional<QStringView> upnpClass(QStringView metadata) {
    constexpr QStringView open = u"<upnp:class>";
    constexpr QStringView close = u"</upnp:class>";
    qsizetype from = 0;
    while (true) {
        const qsizetype start = indexOfRare(metadata, open, from);
        if (start < 0) {
            return std::nullopt;
        }
        const qsizetype textStart = start + open.size();
        const qsizetype markup = metadata.indexOf(u'<', textStart);
        if (markup < 0) {
            return std::nullopt;
        }
        if (metadata.sliced(markup).startsWith(close)) {
            return metadata.sliced(textStart, markup - textStart);
        }
        from = markup; // the next candidate can start no earlier than this '<'
    }
}

// Whether `text`, lowercased, contains `word` (lowercase ASCII). Real classes are ASCII and are searched
// as they are, a letter lowered at a time; only other text pays for a lowercased copy.
bool lowercasedContains(QStringView text, QLatin1StringView word) {
    const bool ascii = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
    if (!ascii) {
        return text.toString().toLower().contains(word);
    }
    const auto lowered = [](QChar c) { return c >= u'A' && c <= u'Z' ? QChar(c.unicode() + 32) : c; };
    for (qsizetype at = 0; at + word.size() <= text.size(); ++at) {
        qsizetype matched = 0;
        while (matched < word.size() && lowered(text[at + matched]) == word[matched]) {
            ++matched;
        }
        if (matched == word.size()) {
            return true;
        }
    }
    return false;
}

FavoriteKind kindOfClass(QStringView upnpClass) {
    if (lowercasedContains(upnpClass, QLatin1StringView("podcast"))) {
        return FavoriteKind::podcast;
    }
    if (lowercasedContains(upnpClass, QLatin1StringView("audiobook"))) {
        return FavoriteKind::audiobook;
    }
    struct Prefix {
        QStringView prefix;
        FavoriteKind kind;
    };
    constexpr Prefix prefixes[] = {
        {u"object.container.playlistContainer", FavoriteKind::playlist},
        {u"object.container.album", FavoriteKind::album},
        {u"object.container.person", FavoriteKind::artist},
        {u"object.item.audioItem.audioBroadcast", FavoriteKind::station},
        {u"object.item.audioItem.musicTrack", FavoriteKind::track},
    };
    for (const Prefix& entry : prefixes) {
        if (upnpClass.startsWith(entry.prefix)) {
            return entry.kind;
        }
    }
    return FavoriteKind::other;
}

FavoriteKind kindOfScheme(QStringView uri) {
    const qsizetype colon = uri.indexOf(u':');
    const QStringView scheme = colon < 0 ? uri : uri.first(colon);
    constexpr QStringView stations[] = {
        u"x-sonosapi-stream", u"x-sonosapi-radio", u"x-sonosapi-hls", u"x-rincon-mp3radio", u"aac",
        u"hls-radio"};
    for (QStringView station : stations) {
        if (scheme == station) {
            return FavoriteKind::station;
        }
    }
    return scheme == u"x-file-cifs" ? FavoriteKind::track : FavoriteKind::other;
}

qsizetype digitRunLength(QStringView text, qsizetype from) {
    qsizetype end = from;
    while (end < text.size() && text[end] >= u'0' && text[end] <= u'9') {
        ++end;
    }
    return end - from;
}

// The number of the first match of "[?&]sid=(\d+)". Only the first match counts: when its digits do not fit,
// a later "sid" is not consulted. Not the now-playing reader (core/NowPlaying.cpp) on purpose: that one also
// takes ";" before the key and Unicode digits; each decides a different text and keeps its own rule.
std::optional<qint64> sidParameter(QStringView uri) {
    constexpr QStringView key = u"sid=";
    for (qsizetype at = uri.indexOf(key); at >= 0; at = uri.indexOf(key, at + 1)) {
        const qsizetype digits = digitRunLength(uri, at + key.size());
        if (at == 0 || (uri[at - 1] != u'?' && uri[at - 1] != u'&') || digits == 0) {
            continue;
        }
        bool fits = false;
        const qint64 value = uri.sliced(at + key.size(), digits).toLongLong(&fits);
        return fits ? std::optional<qint64>(value) : std::nullopt;
    }
    return std::nullopt;
}

// The first match of "SA_RINCON(\d+)_", decoded as a service id.
std::optional<qint64> accountService(QStringView metadata) {
    constexpr QStringView key = u"SA_RINCON";
    for (qsizetype at = indexOfRare(metadata, key); at >= 0; at = indexOfRare(metadata, key, at + 1)) {
        const qsizetype first = at + key.size();
        const qsizetype digits = digitRunLength(metadata, first);
        if (digits == 0 || first + digits >= metadata.size() || metadata[first + digits] != u'_') {
            continue;
        }
        bool fits = false;
        const qint64 value = metadata.sliced(first, digits).toLongLong(&fits);
        if (!fits || value < 8 || (value - 7) % 256 != 0) {
            return std::nullopt;
        }
        return (value - 7) / 256;
    }
    return std::nullopt;
}

} // namespace

QString caseName(FavoriteKind kind) {
    // In the order of the enumeration.
    constexpr QStringView names[] = {u"playlist", u"album",   u"artist",    u"track",
                                     u"station",  u"podcast", u"audiobook", u"other"};
    static_assert(std::size(names) == kAllFavoriteKinds.size());
    return names[static_cast<std::size_t>(kind)].toString();
}

FavoriteKind favoriteKind(const QString& metadata, const QString& uri) {
    if (const std::optional<QStringView> upnp = upnpClass(metadata)) {
        return kindOfClass(*upnp);
    }
    return kindOfScheme(uri);
}

std::optional<qint64> favoriteServiceID(const QString& uri, const QString& metadata) {
    if (const std::optional<qint64> sid = sidParameter(uri)) {
        return sid;
    }
    return accountService(metadata);
}

Favorite::Favorite(QString id, QString title, QString uri, QString metadata, QString detail)
    : id(std::move(id)), title(std::move(title)), uri(std::move(uri)), metadata(std::move(metadata)),
      detail(std::move(detail)), kind(favoriteKind(this->metadata, this->uri)),
      serviceID(favoriteServiceID(this->uri, this->metadata)) {}

FavoritesParser::Field FavoritesParser::fieldNamed(QStringView localName) {
    if (localName == u"title") {
        return Field::title;
    }
    if (localName == u"res") {
        return Field::res;
    }
    if (localName == u"resMD") {
        return Field::resMD;
    }
    if (localName == u"description") {
        return Field::description;
    }
    return Field::none;
}

void FavoritesParser::startElement(QStringView name, const XMLAttributes& attributes) {
    const QStringView local = localName(name);
    if (itemDepth_ == 0) {
        if (local == u"item") {
            itemDepth_ = 1;
            relativeDepth_ = 0;
            id_ = attributes.value(u"id").value_or(QString());
            title_.clear();
            uri_.clear();
            metadata_.clear();
            detail_.clear();
        }
        return;
    }
    if (local == u"item") {
        ++itemDepth_;
    }
    ++relativeDepth_;
    if (itemDepth_ == 1 && relativeDepth_ == 1) {
        if (const Field field = fieldNamed(local); field != Field::none) {
            field_ = field;
            buffer_.clear();
        }
    }
}

void FavoritesParser::characters(QStringView text) {
    if (field_ != Field::none) {
        buffer_.append(text);
    }
}

void FavoritesParser::cdata(const QByteArray& raw) {
    if (field_ != Field::none) {
        buffer_.append(QString::fromUtf8(raw));
    }
}

void FavoritesParser::endElement(QStringView name) {
    if (itemDepth_ <= 0) {
        return;
    }
    const QStringView local = localName(name);
    if (itemDepth_ == 1 && relativeDepth_ == 1 && field_ != Field::none && field_ == fieldNamed(local)) {
        QString& target = field_ == Field::title   ? title_
                          : field_ == Field::res   ? uri_
                          : field_ == Field::resMD ? metadata_
                                                   : detail_;
        target = std::exchange(buffer_, QString());
        field_ = Field::none;
    }
    if (relativeDepth_ == 0 && local == u"item" && itemDepth_ == 1) {
        favorites_.append(Favorite(std::move(id_), std::move(title_), std::move(uri_), std::move(metadata_),
                                   std::move(detail_)));
        itemDepth_ = 0;
        return;
    }
    if (local == u"item") {
        --itemDepth_;
    }
    --relativeDepth_;
}

Result<QList<Favorite>, SonosError> DIDL::favorites(const QString& text) {
    if (text.size() > kMaxFavoritesSize) {
        return Failure{SonosError::malformed(u"favorites list too long"_s)};
    }
    FavoritesParser parser;
    if (!parseXML(text.toUtf8(), parser)) {
        return Failure{SonosError::malformed(u"invalid DIDL"_s)};
    }
    return parser.favorites();
}

} // namespace tessary
