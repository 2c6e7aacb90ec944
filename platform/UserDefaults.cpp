/*
 * Keeps the user's settings as one JSON object, read once at construction and rewritten whole
 * after every change or batch. load() sorts read failures: an absent file starts empty; content
 * that will not parse, is no object, or is of a refused kind goes through moveAside; a directory,
 * an unreadable file or a failed rename switches to memoryOnly, after which write() never touches
 * the path. Reads serve the in-memory copy. write() creates the folder, then commits through
 * QSaveFile; failures are only logged.
 */
#include "platform/UserDefaults.h"

#include "platform/Log.h"
#include "platform/RegularFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSaveFile>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace tessary {

UserDefaults::UserDefaults(QString filePath) : filePath_(std::move(filePath)) {
    // Loading here settles values_ and persistence_ before any read or write can happen.
    load();
}

QString UserDefaults::standardFilePath() {
    return configHome() + u"/tessary/settings.json"_s;
}

QString UserDefaults::configHome() {
    // The XDG rule: an unset, empty or relative XDG_CONFIG_HOME means ~/.config.
    const QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || QDir::isRelativePath(base)) {
        return QDir::homePath() + u"/.config"_s;
    }
    // A relative value such as "cfg" is ignored in favour of the home folder's .config.
    return base;
}

std::optional<QJsonValue> UserDefaults::object(QStringView key) const {
    const auto it = values_.constFind(key);
    if (it == values_.constEnd()) {
        return std::nullopt;
    }
    return it.value();
}

std::optional<QString> UserDefaults::string(QStringView key) const {
    const auto value = object(key);
    // A key holding the number 5 gives nullopt here, not "5".
    if (!value || !value->isString()) {
        return std::nullopt;
    }
    return value->toString();
}

bool UserDefaults::boolean(QStringView key) const {
    const auto value = object(key);
    if (!value) {
        return false;
    }
    switch (value->type()) {
    case QJsonValue::Bool:
        return value->toBool();
    case QJsonValue::Double:
        // For example 0.5 reads true, while -0.0 compares equal to 0.0 and reads false.
        return value->toDouble() != 0.0;
    case QJsonValue::String:
        return textBoolValue(value->toString());
    default:
        return false;
    }
}

// Traces: "  -007" skips blanks, sign and zeros and stops at '7', so it is true; "+000" runs to
// the end and is false; "0x" stops at 'x' and is false.
bool UserDefaults::textBoolValue(QStringView text) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i].isSpace()) {
        ++i;
    }
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        ++i;
    }
    while (i < n && text[i] == u'0') {
        ++i;
    }
    if (i == n) {
        return false;
    }
    const char16_t c = text[i].unicode();
    return c == u'Y' || c == u'y' || c == u'T' || c == u't' || (c >= u'1' && c <= u'9');
}

void UserDefaults::set(const QString& key, const QJsonValue& value) {
    const Change change{key, value};
    // A one-element span over the local; apply finishes with it before this returns.
    apply({&change, 1});
}

void UserDefaults::remove(const QString& key) {
    const Change change{key, std::nullopt};
    apply({&change, 1});
}

void UserDefaults::apply(std::span<const Change> changes) {
    for (const auto& change : changes) {
        if (change.value) {
            // insert overwrites the value of a key that is already there.
            values_.insert(change.key, *change.value);
        } else {
            values_.remove(change.key);
        }
    }
    // One write per batch, even for an empty batch; under memoryOnly it returns at once.
    write();
}

void UserDefaults::load() {
    auto read = readRegularFile(filePath_, maxFileBytes);
    if (!read) {
        using Kind = RegularFileError::Kind;
        const RegularFileError& error = read.error();
        switch (error.kind) {
        case Kind::absent:
            // No file yet: values stay empty and persistence stays file, so the first change
            // creates it.
            return;
        case Kind::notRegular:
        case Kind::tooLarge:
        case Kind::foreign:
            // Nothing the program wrote: out of the way, like a file that does not parse.
            moveAside(error.description);
            return;
        case Kind::directory:
        case Kind::unreadable:
            // Writing would replace something we could not even look at.
            Log::model().error(
                "cannot read settings file %{public}s: %{public}s; settings are kept in memory only",
                filePath_, error.description);
            // Later writes now return early, leaving whatever is at the path in place.
            persistence_ = Persistence::memoryOnly;
            return;
        }
    }
    const QByteArray bytes = std::move(read).value();

    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        moveAside(u"%1 at offset %2"_s.arg(parseError.errorString()).arg(parseError.offset));
        return;
    }
    if (!document.isObject()) {
        moveAside(u"the top level is not an object"_s);
        return;
    }
    // values_ is replaced only after a clean parse of a top-level object.
    values_ = document.object();
}

void UserDefaults::moveAside(const QString& why) {
    const QString stem =
        filePath_ + u".corrupt-"_s + QDateTime::currentDateTimeUtc().toString(u"yyyyMMdd-HHmmss"_s);
    QString aside = stem;
    // A dangling link counts as taken too: rename would replace it.
    const auto taken = [](const QString& name) {
        return QFileInfo(name).exists() || QFileInfo(name).isSymLink();
    };
    // Tries the stem, then stem-2, stem-3 and so on, until a name is neither an entry nor a link.
    for (int n = 2; taken(aside); ++n) {
        aside = stem + QLatin1Char('-') + QString::number(n);
    }
    // The system call itself, which moves a link rather than what it leads to. QFile::rename would fall back
    // to copying the content when renaming fails, and a device at the path has no end.
    if (::rename(QFile::encodeName(filePath_).constData(), QFile::encodeName(aside).constData()) != 0) {
        Log::model().error(
            "settings file %{public}s is unreadable (%{public}s) and could not be moved aside; "
            "settings are kept in memory only",
            filePath_, why);
        // The original stays where it was, so nothing may be written over it.
        persistence_ = Persistence::memoryOnly;
        return;
    }
    // Persistence stays file with empty values, so the next change writes a fresh file.
    Log::model().error("settings file %{public}s is unreadable (%{public}s); moved it to %{public}s and "
                       "started with empty settings",
                       filePath_, why, aside);
}

void UserDefaults::write() {
    if (persistence_ == Persistence::memoryOnly) {
        return;
    }
    const QString folder = QFileInfo(filePath_).absolutePath();
    if (!QDir().mkpath(folder)) {
        Log::model().error("cannot create settings folder %{public}s; the change is kept in memory only",
                           folder);
        return;
    }
    // QSaveFile writes a temporary and replaces the target only on commit, so a failed save leaves
    // the old file whole.
    QSaveFile file(filePath_);
    if (!file.open(QIODevice::WriteOnly)) {
        Log::model().error(
            "cannot save settings to %{public}s: %{public}s; the change is kept in memory only", filePath_,
            file.errorString());
        return;
    }
    // Only the user reads their settings; QSaveFile would otherwise create the file by the umask.
    const bool privateMode = file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(QJsonDocument(values_).toJson(QJsonDocument::Indented));
    // When the permissions could not be set, commit is skipped and the temporary is discarded
    // instead of replacing the file.
    if (!privateMode || !file.commit()) {
        Log::model().error(
            "cannot save settings to %{public}s: %{public}s; the change is kept in memory only", filePath_,
            file.errorString());
    }
}

} // namespace tessary
