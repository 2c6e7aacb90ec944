// LogCapture: records the lines written through Qt's logging while it lives, so that a test can assert what
// was logged, in which category and at which level. Compare the recorded lines with `Log::line`, which builds
// a line exactly as a Log sends it:
//
//     LogCapture capture;
//     ... code under test ...
//     EXPECT_THAT(capture.lines(), Contains(Log::discovery().line(LogLevel::error, u"socket() failed:
//     13"_s)));
//
// Threads and ownership: the test owns it and creates it on its own thread; lines written on any thread are
// recorded. One capture at a time. While it lives, Qt's logging rules turn on the debug level of every area
// and set private logging as asked; recorded lines are not printed. On destruction it clears the logging
// rules set through the API (QT_LOGGING_RULES in the environment is untouched and still wins) and puts the
// previous message handler back.
#pragma once

#include "platform/Log.h"
#include "tessary/Version.h"

#include <QLoggingCategory>
#include <QMessageLogContext>
#include <QString>

#include <cassert>
#include <mutex>
#include <ostream>
#include <vector>

namespace tessary {

class LogCapture {
public:
    explicit LogCapture(PrivacyMode privateValues = PrivacyMode::redact) {
        {
            const std::lock_guard lock(mutex());
            assert(active() == nullptr && "one LogCapture at a time");
            active() = this;
            previous_ = qInstallMessageHandler(&LogCapture::record);
        }
        // Outside the lock: Qt may log about the rules, and that comes back through record().
        const QString app = QString::fromLatin1(kApplicationId);
        const QString reveal =
            privateValues == PrivacyMode::reveal ? QStringLiteral("true") : QStringLiteral("false");
        QLoggingCategory::setFilterRules(app + QStringLiteral(".*.debug=true\n") + app +
                                         QStringLiteral(".private.debug=") + reveal);
    }

    ~LogCapture() {
        QLoggingCategory::setFilterRules(QString());
        const std::lock_guard lock(mutex());
        qInstallMessageHandler(previous_);
        active() = nullptr;
    }

    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogLine> lines() const {
        const std::lock_guard lock(mutex());
        return lines_;
    }

    // Only the lines of one area: Qt may add lines of its own.
    std::vector<LogLine> linesOf(const Log& log) const {
        std::vector<LogLine> area;
        for (const auto& line : lines()) {
            if (line.category == log.category().categoryName()) {
                area.push_back(line);
            }
        }
        return area;
    }

    void clear() {
        const std::lock_guard lock(mutex());
        lines_.clear();
    }

private:
    // Qt's handler is a plain function, so the capture it feeds has to be found through a static.
    static LogCapture*& active() {
        static LogCapture* capture = nullptr;
        return capture;
    }
    static std::mutex& mutex() {
        static std::mutex guard;
        return guard;
    }

    static void record(QtMsgType type, const QMessageLogContext& context, const QString& message) {
        const std::lock_guard lock(mutex());
        if (active() != nullptr) {
            active()->lines_.push_back(LogLine{QByteArray(context.category), type, message});
        }
    }

    QtMessageHandler previous_ = nullptr;
    std::vector<LogLine> lines_;
};

inline void PrintTo(const LogLine& line, std::ostream* out) {
    static constexpr const char* kTypes[] = {"debug", "warning", "critical", "fatal", "info"};
    const auto type = static_cast<std::size_t>(line.type);
    *out << '{' << line.category.constData() << ", " << (type < std::size(kTypes) ? kTypes[type] : "?")
         << ", \"" << line.message.toStdString() << "\"}";
}

} // namespace tessary
