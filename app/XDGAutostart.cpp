#include "app/XDGAutostart.h"

#include "platform/RegularFile.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

using namespace Qt::Literals::StringLiterals;

namespace tessary {
namespace {

// Present in every file we write; a file without it belongs to someone else.
constexpr auto kMarkerKey = "X-Tessary-Autostart";

// Far over any real entry (a few hundred bytes); what is larger is nobody's autostart entry.
constexpr qsizetype kMaxEntryBytes = 1024 * 1024;

// A key file value with its escapes resolved (\s, \n, \t, \r, \\).
QByteArray unescapedValue(const QByteArray& value) {
    QByteArray text;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            text += value[i];
            continue;
        }
        const char next = value[++i];
        switch (next) {
        case 's':
            text += ' ';
            break;
        case 'n':
            text += '\n';
            break;
        case 't':
            text += '\t';
            break;
        case 'r':
            text += '\r';
            break;
        default:
            text += next;
        }
    }
    return text;
}

// The program an Exec value starts: its first argument, unquoted as the launcher reads it ("%%" is a '%').
QString execProgram(const QByteArray& exec) {
    const QByteArray text = unescapedValue(exec);
    QByteArray program;
    qsizetype i = 0;
    if (text.startsWith('"')) {
        for (i = 1; i < text.size() && text[i] != '"'; ++i) {
            if (text[i] == '\\' && i + 1 < text.size()) {
                ++i;
            }
            program += text[i];
        }
    } else {
        for (; i < text.size() && text[i] != ' ' && text[i] != '\t'; ++i) {
            program += text[i];
        }
    }
    return QString::fromUtf8(program.replace("%%", "%"));
}

// What is at the item's path now.
struct Existing {
    enum class Owner {
        absent,
        ours,       // a regular file with our marker
        theirs,     // anything else that can be read: never changed or removed
        unreadable, // no regular file, too large, a link to nowhere, or refused by the system: left alone too
    };
    Owner owner = Owner::absent;
    bool disabled = false; // Hidden=true or X-GNOME-Autostart-enabled=false
    QString program;       // what its Exec starts
};

Existing inspect(const QString& path) {
    const auto read = readRegularFile(path, kMaxEntryBytes);
    if (!read) {
        const bool absent =
            read.error().kind == RegularFileError::Kind::absent && !QFileInfo(path).isSymLink();
        Existing found;
        found.owner = absent ? Existing::Owner::absent : Existing::Owner::unreadable;
        return found;
    }
    bool inMainGroup = false;
    bool marked = false;
    Existing found;
    for (const QByteArray& rawLine : read.value().split('\n')) {
        const QByteArray line = rawLine.trimmed();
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
            marked = value == "true";
        } else if (key == "Hidden") {
            found.disabled = found.disabled || value == "true";
        } else if (key == "X-GNOME-Autostart-enabled") {
            found.disabled = found.disabled || value == "false";
        } else if (key == "Exec") {
            found.program = execProgram(value);
        }
    }
    // We write regular files only: a link at the path is someone else's, whatever it leads to.
    found.owner = marked && !QFileInfo(path).isSymLink() ? Existing::Owner::ours : Existing::Owner::theirs;
    return found;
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

// Writes a file beside `path` and renames it over `path`: atomic, and rename replaces whatever name stands
// there, a link included, instead of writing through it as QSaveFile would.
Result<void, QString> replaceFile(const QString& path, const QByteArray& bytes) {
    // Not named *.desktop, so that a session starting meanwhile never reads it half-written.
    QTemporaryFile file(path + u".XXXXXX"_s);
    const auto failed = [&](const QString& why) { return Failure{u"cannot write %1: %2"_s.arg(path, why)}; };
    if (!file.open()) {
        return failed(file.errorString());
    }
    if (file.write(bytes) != bytes.size() || !file.flush() || ::fsync(file.handle()) != 0) {
        return failed(file.errorString());
    }
    // Readable by the session like any desktop entry; the temporary file starts private.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                        QFileDevice::ReadOther);
    if (::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(path).constData()) != 0) {
        return failed(QString::fromLocal8Bit(std::strerror(errno)));
    }
    file.setAutoRemove(false);
    return {};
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

bool XDGAutostart::startsThisProgram(const QString& program) const {
    if (program.isEmpty()) {
        return false;
    }
    if (program == programPath_) {
        return true;
    }
    // A bare name is looked up on PATH, as the session's launcher does; either way the file must be ours.
    const QString found = program.contains(u'/') ? program : QStandardPaths::findExecutable(program);
    const QString canonical = QFileInfo(found).canonicalFilePath();
    return !canonical.isEmpty() && canonical == QFileInfo(programPath_).canonicalFilePath();
}

LoginItemStatus XDGAutostart::status() const {
    if (programPath_.isEmpty() || folder_.isEmpty()) {
        return LoginItemStatus::notFound;
    }
    const Existing found = inspect(filePath());
    // An entry the desktop's own settings made for us (a copy of the installed one) starts us all the same.
    const bool starts = found.owner == Existing::Owner::ours ||
                        (found.owner == Existing::Owner::theirs && startsThisProgram(found.program));
    return starts && !found.disabled ? LoginItemStatus::enabled : LoginItemStatus::notRegistered;
}

Result<void, QString> XDGAutostart::registerItem() {
    if (programPath_.isEmpty() || folder_.isEmpty()) {
        return Failure{u"the path of the running program is unknown"_s};
    }
    const QString path = filePath();
    switch (inspect(path).owner) {
    case Existing::Owner::theirs:
        return Failure{foreignFile(path)};
    case Existing::Owner::unreadable:
        return Failure{unreadableFile(path)};
    case Existing::Owner::absent:
    case Existing::Owner::ours:
        break;
    }
    if (!QDir().mkpath(folder_)) {
        return Failure{u"cannot create the folder %1"_s.arg(folder_)};
    }
    return replaceFile(path, entryText(programPath_));
}

Result<void, QString> XDGAutostart::unregisterItem() {
    const QString path = filePath();
    switch (inspect(path).owner) {
    case Existing::Owner::absent:
        return {};
    case Existing::Owner::theirs:
        return Failure{foreignFile(path)};
    case Existing::Owner::unreadable:
        return Failure{unreadableFile(path)};
    case Existing::Owner::ours:
        break;
    }
    // unlink removes the name, never what a link (put there since) leads to.
    if (::unlink(QFile::encodeName(path).constData()) != 0) {
        return Failure{u"cannot remove %1: %2"_s.arg(path, QString::fromLocal8Bit(std::strerror(errno)))};
    }
    return {};
}

} // namespace tessary
