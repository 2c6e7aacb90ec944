/*
 * Renders log lines from a printf-style format and typed arguments, applies privacy redaction, and
 * hands the result to Qt's logging under a category named after the application and the area.
 * formatLogMessage walks the format: readPlaceholder parses each placeholder, argumentText
 * converts the matching argument, and render applies privacy. Log::send formats only after write()
 * has found the level enabled, and line() prefixes notices. Whether private values show is read on
 * each send from a separate category's debug level.
 */
#include "platform/Log.h"

#include "tessary/Version.h"

#include <QMessageLogger>

#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace tessary {

namespace {

QByteArray categoryName(QByteArrayView area) {
    // For area "art" the name is kApplicationId followed by ".art".
    QByteArray name(kApplicationId);
    name.append('.').append(area);
    return name;
}

// Private logging is a logging rule rather than a setting of ours, so that it is switched the way every other
// Qt category is and no state of our own decides it. Debug is off until a rule turns it on.
const QLoggingCategory& privateSwitch() {
    static const QByteArray name = categoryName("private");
    // With QtInfoMsg as the lowest enabled type, debug is off by default, so private values stay
    // redacted until a logging rule enables this category's debug.
    static const QLoggingCategory category(name.constData(), QtInfoMsg);
    return category;
}

QtMsgType qtMessageType(LogLevel level) {
    switch (level) {
    case LogLevel::debug:
        return QtDebugMsg;
    case LogLevel::info:
    case LogLevel::notice:
        return QtInfoMsg;
    case LogLevel::error:
        return QtCriticalMsg;
    }
    // Reached only if level holds a value outside the enumerators; such a level is treated as an
    // error.
    return QtCriticalMsg;
}

enum class Conversion { text, number };

struct Placeholder {
    Conversion conversion = Conversion::text;
    bool isPublic = false;
    bool isPrivate = false;
    bool isBool = false;
    qsizetype end = 0; // index just after the placeholder
};

// Reads the placeholder that starts with the '%' at `start`; nothing when the text there is not one.
std::optional<Placeholder> readPlaceholder(QStringView format, qsizetype start) {
    Placeholder placeholder;
    qsizetype at = start + 1;
    // Flags are optional, and unknown flags are ignored. An unclosed brace means the text after
    // '%' is not a placeholder. For example, "%{public, bool}d" sets isPublic and isBool after
    // trimming.
    if (at < format.size() && format[at] == u'{') {
        const qsizetype close = format.indexOf(u'}', at);
        if (close < 0) {
            return std::nullopt;
        }
        for (QStringView flag : format.sliced(at + 1, close - at - 1).split(u',')) {
            flag = flag.trimmed();
            placeholder.isPublic = placeholder.isPublic || flag == u"public";
            placeholder.isPrivate = placeholder.isPrivate || flag == u"private";
            placeholder.isBool = placeholder.isBool || flag == u"bool";
        }
        at = close + 1;
    }
    // Length modifiers are skipped, so for "%lld" the conversion 'd' is found at start+3.
    while (at < format.size() && QStringView(u"hlqjzt").contains(format[at])) {
        ++at;
    }
    // A '%' at the end of the format, or followed only by modifiers, is not a placeholder.
    if (at >= format.size()) {
        return std::nullopt;
    }
    const QChar conversion = format[at];
    if (conversion == u's') {
        placeholder.conversion = Conversion::text;
    } else if (conversion == u'd' || conversion == u'i' || conversion == u'u') {
        placeholder.conversion = Conversion::number;
    } else {
        return std::nullopt;
    }
    placeholder.end = at + 1;
    return placeholder;
}

// The argument as the placeholder shows it, or nothing when the two do not fit together.
std::optional<QString> argumentText(const Placeholder& placeholder, const LogArg::Value& value) {
    if (placeholder.conversion == Conversion::text) {
        if (const QString* text = std::get_if<QString>(&value)) {
            return *text;
        }
        return std::nullopt;
    }
    // A bool fits any number conversion: it renders "true"/"false" under the bool flag, and
    // "1"/"0" otherwise.
    if (const bool* flag = std::get_if<bool>(&value)) {
        if (placeholder.isBool) {
            return *flag ? u"true"_s : u"false"_s;
        }
        return *flag ? u"1"_s : u"0"_s;
    }
    std::optional<QString> text;
    if (const qint64* number = std::get_if<qint64>(&value)) {
        text = placeholder.isBool ? (*number != 0 ? u"true"_s : u"false"_s) : QString::number(*number);
    } else if (const quint64* number = std::get_if<quint64>(&value)) {
        text = placeholder.isBool ? (*number != 0 ? u"true"_s : u"false"_s) : QString::number(*number);
    }
    // A QString under a number conversion matches neither alternative and leaves text empty, which
    // render shows as "<?>".
    return text;
}

QString render(const Placeholder& placeholder, const LogArg* arg, PrivacyMode mode) {
    if (arg == nullptr) {
        return u"<missing>"_s;
    }
    std::optional<QString> text = argumentText(placeholder, arg->value());
    if (!text) {
        return u"<?>"_s;
    }
    // As in the unified log: texts are private unless marked public, scalars public unless marked private.
    const bool isPrivate =
        placeholder.isPrivate || (!placeholder.isPublic && placeholder.conversion == Conversion::text);
    // Only redact mode hides private values, so a text under "%{public}s" is shown even then.
    if (isPrivate && mode == PrivacyMode::redact) {
        return u"<private>"_s;
    }
    return *std::move(text);
}

} // namespace

QString LogArg::fromCString(const char* text) {
    return text == nullptr ? u"(null)"_s : QString::fromUtf8(text);
}

QString formatLogMessage(QAnyStringView format, std::span<const LogArg> args, PrivacyMode mode) {
    const QString pattern = format.toString();
    QString result;
    result.reserve(pattern.size());
    std::size_t nextArg = 0;
    qsizetype at = 0;
    while (at < pattern.size()) {
        const qsizetype percent = pattern.indexOf(u'%', at);
        if (percent < 0) {
            result += QStringView(pattern).sliced(at);
            break;
        }
        result += QStringView(pattern).sliced(at, percent - at);
        // This check comes before readPlaceholder, so "%%" emits a single percent sign and
        // consumes no argument.
        if (percent + 1 < pattern.size() && pattern[percent + 1] == u'%') {
            result += u'%';
            at = percent + 2;
            continue;
        }
        const std::optional<Placeholder> placeholder = readPlaceholder(pattern, percent);
        if (!placeholder) {
            // An unrecognised "%x" keeps its percent sign and resumes right after it, so the 'x'
            // is copied as plain text on the next pass.
            result += u'%';
            at = percent + 1;
            continue;
        }
        const LogArg* arg = nextArg < args.size() ? &args[nextArg] : nullptr;
        // Each placeholder takes the next argument in order. Past the end of the list, render gets
        // null and shows "<missing>".
        ++nextArg;
        result += render(*placeholder, arg, mode);
        at = placeholder->end;
    }
    return result;
}

PrivacyMode privateLogging() {
    // Read on every call, so a change to the logging rules at run time applies from the next line
    // on.
    return privateSwitch().isDebugEnabled() ? PrivacyMode::reveal : PrivacyMode::redact;
}

// name_ must be initialised before category_, which keeps a pointer into its bytes; the member
// order in the header ensures this.
Log::Log(QByteArrayView area) : name_(categoryName(area)), category_(name_.constData()) {}

const Log& Log::app() {
    static const Log log("app");
    return log;
}
const Log& Log::model() {
    static const Log log("model");
    return log;
}
const Log& Log::playback() {
    static const Log log("playback");
    return log;
}
const Log& Log::scroll() {
    static const Log log("scroll");
    return log;
}
const Log& Log::discovery() {
    static const Log log("discovery");
    return log;
}
const Log& Log::favorites() {
    static const Log log("favorites");
    return log;
}
const Log& Log::art() {
    static const Log log("art");
    return log;
}

LogLine Log::line(LogLevel level, QString text) const {
    if (level == LogLevel::notice) {
        text.prepend(u"[notice] "_s);
    }
    return LogLine{name_, qtMessageType(level), std::move(text)};
}

bool Log::isEnabled(LogLevel level) const {
    return category_.isEnabled(qtMessageType(level));
}

void Log::send(LogLevel level, QAnyStringView format, std::span<const LogArg> args) const {
    const LogLine out = line(level, formatLogMessage(format, args, privateLogging()));
    const QMessageLogger logger;
    switch (out.type) {
    case QtDebugMsg:
        // The message is passed through "%s" so that a '%' in the rendered text is not read as a
        // format by Qt.
        logger.debug(category_, "%s", qUtf8Printable(out.message));
        break;
    case QtInfoMsg:
        logger.info(category_, "%s", qUtf8Printable(out.message));
        break;
    // Error is the only level mapped to QtCriticalMsg; the default branch covers it.
    default:
        logger.critical(category_, "%s", qUtf8Printable(out.message));
        break;
    }
}

} // namespace tessary
