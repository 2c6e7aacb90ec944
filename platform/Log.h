// Log: the program's system log, after the unified log of the platform it was first written for. A line has
// an area (its category), a level and a printf-style format whose placeholders carry privacy markers; it goes
// out through Qt's logging, which writes to journald when Qt was built with it and to stderr otherwise.
//
// Threads and ownership: a Log is immutable after construction and may be used from any thread. The six areas
// have shared instances (`Log::discovery()` and so on) that live until the process ends; a Log constructed
// for an area of its own belongs to whoever constructs it.
//
// Categories: every area is the Qt logging category "org.tessary.Tessary2.<area>". Levels map onto Qt's
// message types: debug -> QtDebugMsg, info -> QtInfoMsg, notice -> QtInfoMsg with the text prefixed "[notice]
// ", error -> QtCriticalMsg. Notice is the unified log's "default" level (`default` is a C++ keyword); Qt has
// no type between info and warning, so the prefix is what keeps it apart from info, in the journal and in
// tests. Every level of every area is on unless Qt's logging rules turn it off, e.g.
// QT_LOGGING_RULES="org.tessary.Tessary2.*.debug=false".
//
// Privacy: "%{private}s" and a bare "%s" are rendered "<private>" unless private logging is on. It is
// switched on by the debug level of the category "org.tessary.Tessary2.private", which is off by default:
// QT_LOGGING_RULES="org.tessary.Tessary2.private.debug=true". Beware that "org.tessary.Tessary2.*.debug=true"
// matches that category too and so reveals private values.
//
// Format placeholders: "%" [ "{" flags "}" ] [ length ] conversion, where flags are a comma-separated list of
// "public", "private" and "bool"; length is any of h, l, q, j, z, t (accepted and ignored: arguments carry
// their own type); conversion is s (a text), d, i or u (a number). Numbers and booleans are public unless
// marked private, texts are private unless marked public. "%{bool}d" renders true or false; a boolean under a
// plain
// "%d" renders 1 or 0. "%%" is a percent sign. Anything else after a "%" stands as written and takes no
// argument. An argument of the wrong kind renders "<?>", a missing one "<missing>"; surplus arguments are
// ignored.
#pragma once

#include <QAnyStringView>
#include <QByteArray>
#include <QByteArrayView>
#include <QLatin1StringView>
#include <QLoggingCategory>
#include <QString>
#include <QStringView>
#include <QUtf8StringView>

#include <array>
#include <concepts>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

namespace tessary {

enum class LogLevel { debug, info, notice, error };

// Whether private values are shown in a line.
enum class PrivacyMode { redact, reveal };

// One argument of a log line, converted from the caller's type: texts to QString (byte strings are UTF-8),
// integers to a 64-bit number of their signedness, bool as itself. Other types do not compile.
class LogArg {
public:
    using Value = std::variant<QString, qint64, quint64, bool>;

    template <typename T>
    requires(!std::same_as<std::remove_cvref_t<T>, LogArg>) LogArg(const T& value) : value_(convert(value)) {}

    const Value& value() const { return value_; }

private:
    template <typename T>
    static Value convert(const T& value) {
        if constexpr (std::same_as<T, bool>) {
            return value;
        } else if constexpr (std::same_as<T, char> || std::same_as<T, char8_t> || std::same_as<T, char16_t> ||
                             std::same_as<T, char32_t> || std::same_as<T, wchar_t>) {
            static_assert(!std::same_as<T, T>, "pass a character as a text or cast it to a number");
        } else if constexpr (std::signed_integral<T>) {
            return qint64(value);
        } else if constexpr (std::unsigned_integral<T>) {
            return quint64(value);
        } else if constexpr (std::is_convertible_v<const T&, QStringView>) {
            return QStringView(value).toString();
        } else if constexpr (std::same_as<T, QLatin1StringView>) {
            return value.toString();
        } else if constexpr (std::same_as<T, QByteArray> || std::same_as<T, std::string> ||
                             std::same_as<T, std::string_view> || std::same_as<T, QUtf8StringView>) {
            return QString::fromUtf8(value.data(), qsizetype(value.size()));
        } else if constexpr (std::is_convertible_v<const T&, const char*>) {
            return fromCString(value);
        } else {
            static_assert(!std::same_as<T, T>, "a log argument is a text, an integer or a bool");
        }
    }
    static QString fromCString(const char* text);

    Value value_;
};

// Renders a format with its arguments; see the header comment for the rules. Pure, so that the rules can be
// checked without Qt's logging in the way.
QString formatLogMessage(QAnyStringView format, std::span<const LogArg> args, PrivacyMode mode);

// Whether Qt's logging rules currently switch private logging on.
PrivacyMode privateLogging();

// One line as it reaches Qt's logging.
struct LogLine {
    QByteArray category;
    QtMsgType type = QtDebugMsg;
    QString message;

    bool operator==(const LogLine&) const = default;
};

class Log {
public:
    // `area` is the last part of the category name, e.g. "discovery".
    explicit Log(QByteArrayView area);
    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;

    // The areas of the program.
    static const Log& app();       // the application delegate
    static const Log& model();     // the controller
    static const Log& playback();  // failed commands
    static const Log& scroll();    // the status item
    static const Log& discovery(); // SSDP and device descriptions
    static const Log& favorites(); // playing favorites
    static const Log& art();       // the album-art cache

    template <typename... Args>
    void debug(QAnyStringView format, const Args&... args) const {
        write(LogLevel::debug, format, args...);
    }
    template <typename... Args>
    void info(QAnyStringView format, const Args&... args) const {
        write(LogLevel::info, format, args...);
    }
    template <typename... Args>
    void notice(QAnyStringView format, const Args&... args) const {
        write(LogLevel::notice, format, args...);
    }
    template <typename... Args>
    void error(QAnyStringView format, const Args&... args) const {
        write(LogLevel::error, format, args...);
    }

    // The line this Log hands to Qt for `text` at `level`; tests compare captured lines with it.
    LogLine line(LogLevel level, QString text) const;

    const QLoggingCategory& category() const { return category_; }

private:
    template <typename... Args>
    void write(LogLevel level, QAnyStringView format, const Args&... args) const {
        // Formatting is the costly part, and most debug lines are off.
        if (!isEnabled(level)) {
            return;
        }
        const std::array<LogArg, sizeof...(Args)> list{LogArg(args)...};
        send(level, format, list);
    }
    bool isEnabled(LogLevel level) const;
    void send(LogLevel level, QAnyStringView format, std::span<const LogArg> args) const;

    QByteArray name_; // declared first: category_ keeps a pointer into it
    QLoggingCategory category_;
};

} // namespace tessary
