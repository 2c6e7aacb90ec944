#include "app/XDGAutostart.h"

#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace tessary {
namespace {

// Present in every file we write; a file without it belongs to someone else.
constexpr auto kMarkerKey = "X-Tessary-Autostart";

// What is at the item's path now.
enum class Existing { absent, enabled, disabled, foreign, unreadable };

Existing inspect(const QString& path) {
    QFile file(path);
    if (!file.exists()) {
        return Existing::absent;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        return Existing::unreadable;
    }
    bool inMainGroup = false;
    bool ours = false;
    bool disabled = false;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (line.isEmpty() || line.startsWith('#')) {
            continue;
        }
        if (line.startsWith('[')) {
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (!inMainGroup || equals < 0) {
            continue;
        }
        // Space around '=' is allowed and not part of the key or the value.
        const QByteArray key = line.left(equals).trimmed();
        const QByteArray value = line.mid(equals + 1).trimmed();
        if (key == kMarkerKey) {
            ours = value == "true";
        } else if (key == "Hidden") {
            disabled = disabled || value == "true";
        } else if (key == "X-GNOME-Autostart-enabled") {
            disabled = disabled || value == "false";
        }
    }
    if (!ours) {
        return Existing::foreign;
    }
    return disabled ? Existing::disabled : Existing::enabled;
}

// The program as one argument of an Exec line: quoted when it holds a character the launcher would split
// or interpret, with the characters that stay special inside quotes escaped.
QString execArgument(const QString& program) {
    static const QString reserved = u" \t\n\"'\\><~|&;$*?#()`"_s;
    const bool needsQuotes =
        std::any_of(program.cbegin(), program.cend(), [](QChar c) { return reserved.contains(c); });
    QString argument;
    if (needsQuotes) {
        argument += u'"';
    }
    for (const QChar c : program) {
        if (needsQuotes && (c == u'"' || c == u'`' || c == u'$' || c == u'\\')) {
            argument += u'\\';
        } else if (c == u'%') {
            // A lone '%' would start a field code.
            argument += u'%';
        }
        argument += c;
    }
    if (needsQuotes) {
        argument += u'"';
    }
    return argument;
}

// A string as the value of a key: the key file format has its own escapes, applied on top of the quoting.
QString keyValue(const QString& text) {
    QString value;
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'\\':
            value += u"\\\\"_s;
            break;
        case u'\n':
            value += u"\\n"_s;
            break;
        case u'\t':
            value += u"\\t"_s;
            break;
        case u'\r':
            value += u"\\r"_s;
            break;
        default:
            value += c;
        }
    }
    return value;
}

QByteArray entryText(const QString& program) {
    return u"[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Tessary2\n"
           "Exec=%1\n"
           "Icon=org.tessary.Tessary2\n"
           "%2=true\n"_s.arg(keyValue(execArgument(program)), QLatin1String(kMarkerKey))
               .toUtf8();
}

QString foreignFile(const QString& path) {
    return u"%1 was not written by Tessary2; it is left untouched"_s.arg(path);
}

QString unreadableFile(const QString& path) {
    return u"%1 cannot be read; it is left untouched"_s.arg(path);
}

} // namespace

XDGAutostart::XDGAutostart(QString folder, QString programPath)
    : folder_(std::move(folder)), programPath_(std::move(programPath)) {}

QString XDGAutostart::standardFolder() {
    return UserDefaults::configHome() + u"/autostart"_s;
}

std::shared_ptr<XDGAutostart> XDGAutostart::forRunningProgram() {
    return std::make_shared<XDGAutostart>(standardFolder(), QCoreApplication::applicationFilePath());
}

QString XDGAutostart::filePath() const {
    return folder_ + u'/' + QLatin1String(fileName);
}

LoginItemStatus XDGAutostart::status() const {
    if (programPath_.isEmpty() || folder_.isEmpty()) {
        return LoginItemStatus::notFound;
    }
    return inspect(filePath()) == Existing::enabled ? LoginItemStatus::enabled
                                                    : LoginItemStatus::notRegistered;
}

Result<void, QString> XDGAutostart::registerItem() {
    if (programPath_.isEmpty() || folder_.isEmpty()) {
        return Failure{u"the path of the running program is unknown"_s};
    }
    const QString path = filePath();
    switch (inspect(path)) {
    case Existing::foreign:
        return Failure{foreignFile(path)};
    case Existing::unreadable:
        return Failure{unreadableFile(path)};
    case Existing::absent:
    case Existing::enabled:
    case Existing::disabled:
        break;
    }
    if (!QDir().mkpath(folder_)) {
        return Failure{u"cannot create the folder %1"_s.arg(folder_)};
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return Failure{u"cannot write %1: %2"_s.arg(path, file.errorString())};
    }
    file.write(entryText(programPath_));
    if (!file.commit()) {
        return Failure{u"cannot write %1: %2"_s.arg(path, file.errorString())};
    }
    return {};
}

Result<void, QString> XDGAutostart::unregisterItem() {
    const QString path = filePath();
    switch (inspect(path)) {
    case Existing::absent:
        return {};
    case Existing::foreign:
        return Failure{foreignFile(path)};
    case Existing::unreadable:
        return Failure{unreadableFile(path)};
    case Existing::enabled:
    case Existing::disabled:
        break;
    }
    QFile file(path);
    if (!file.remove()) {
        return Failure{u"cannot remove %1: %2"_s.arg(path, file.errorString())};
    }
    return {};
}

} // namespace tessary
