// UserDefaults: the user's small persistent key-value store, after the per-user defaults store of the
// platform the program was first written for. It is a typed JSON object in one file, by default
// $XDG_CONFIG_HOME/tessary/settings.json (~/.config/… when the variable is unset or empty). Booleans, numbers
// and texts keep their type; the "boolean reading" of a key follows the original store's conversions.
//
// Every change is written at once and atomically (QSaveFile), with mode 0600. A file that does not parse,
// whose top level is not an object, that is larger than maxFileBytes, or that is no regular file at all (a
// FIFO, a device, a link to one) is moved aside to settings.json.corrupt-<time> and logged; the store then
// starts empty. Only a regular file is ever opened for reading, so nothing at the path can block the start.
// Nothing the user had is overwritten silently: when the file cannot be read or moved aside, the store keeps
// its values in memory only and never writes that file. A folder that cannot be written is logged on each
// failed write; the values stay in memory and reading goes on working.
//
// Threading: main thread only. Ownership: whoever owns the settings (the controller, a test); not copyable.
#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringView>

#include <optional>
#include <span>

namespace tessary {

class UserDefaults {
public:
    // One change of a batch: the key gets `value`, or is removed when `value` is absent.
    struct Change {
        QString key;
        std::optional<QJsonValue> value;
    };

    // Binds to the file at filePath and reads it. The folder is created on the first write.
    explicit UserDefaults(QString filePath);
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // Far over any real settings file (a few hundred bytes).
    static constexpr qsizetype maxFileBytes = 1024 * 1024;

    // $XDG_CONFIG_HOME/tessary/settings.json, or ~/.config/tessary/settings.json.
    static QString standardFilePath();
    // The user's configuration folder: $XDG_CONFIG_HOME, or ~/.config.
    static QString configHome();

    const QString& filePath() const { return filePath_; }

    // The stored value, absent for a missing key.
    std::optional<QJsonValue> object(QStringView key) const;
    // The stored text; absent when the key is missing or holds no text.
    std::optional<QString> string(QStringView key) const;
    // The boolean reading: a boolean as itself; a number is true when it is not zero; a text by
    // textBoolValue(); anything else (missing, null, array, object) is false.
    bool boolean(QStringView key) const;

    void set(const QString& key, const QJsonValue& value);
    void remove(const QString& key);
    // Several changes, one write.
    void apply(std::span<const Change> changes);

    // The text rule of the boolean reading: skip leading blanks, then an optional sign and zeros; the text is
    // true when the next character is Y, y, T, t or a digit 1-9.
    static bool textBoolValue(QStringView text);

private:
    enum class Persistence { file, memoryOnly };

    void load();
    void moveAside(const QString& why);
    void write();

    QString filePath_;
    QJsonObject values_;
    Persistence persistence_ = Persistence::file;
};

} // namespace tessary
