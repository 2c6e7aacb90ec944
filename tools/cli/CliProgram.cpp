// tessary-cli: controls the speakers from a terminal and from scripts, over the same library as the tray
// program. Reads its command line, runs one command as a job on the Qt event loop, and exits with the
// command's status: 0 done, 1 a speaker failed, 2 a usage error, 3 no such target or favorite. `watch` runs
// until SIGINT or SIGTERM, which end it with status 0.
#include "app/TargetFinder.h"
#include "platform/Job.h"
#include "platform/QtExecutor.h"
#include "platform/StopSignals.h"
#include "tools/cli/Arguments.h"
#include "tools/cli/Cli.h"
#include "tools/cli/TerminalText.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <unistd.h>

#include <cstdio>
#include <variant>

using namespace Qt::Literals::StringLiterals;

namespace {

using namespace tessary;
using namespace tessary::cli;

void write(std::FILE* stream, const QString& text) {
    // A usage error repeats what it was given.
    const auto bytes = terminalSafe(text).toLocal8Bit();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stream);
}

Task<void> runAndQuit(Cli& cli, Invocation invocation, ExitStatus& status) {
    status = co_await cli.run(std::move(invocation));
    QCoreApplication::exit(int(status));
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"tessary-cli"_s);
    // The library logs for the tray program's journal; here its lines would only mix with the output. The
    // environment's QT_LOGGING_RULES still overrides this.
    QLoggingCategory::setFilterRules(u"org.tessary.Tessary2.*=false"_s);

    const auto parsed = parseArguments(QCoreApplication::arguments().mid(1));
    if (std::holds_alternative<HelpRequest>(parsed)) {
        write(stdout, helpText());
        return 0;
    }
    if (std::holds_alternative<VersionRequest>(parsed)) {
        write(stdout, versionText());
        return 0;
    }
    if (std::holds_alternative<TargetNamesRequest>(parsed)) {
        // A Tab press: the household file only, and nothing to say when there is none.
        if (const auto household = TargetFinder::load(TargetFinder::standardFilePath())) {
            for (const auto& name : targetNames(*household)) {
                write(stdout, name + QLatin1Char('\n'));
            }
        }
        return 0;
    }
    if (const auto* error = std::get_if<UsageError>(&parsed)) {
        write(stderr, u"tessary-cli: %1\nRun tessary-cli --help for the commands.\n"_s.arg(error->message));
        return int(ExitStatus::usageError);
    }
    const auto& invocation = std::get<Invocation>(parsed);

    QtExecutor executor;
    Cli cli(invocation.format, invocation.listen, isatty(STDERR_FILENO) ? Progress::shown : Progress::quiet,
            invocation.memory, executor);
    auto status = ExitStatus::speakerError;
    // Only `watch` waits for a signal; for every other command they keep their default action.
    if (invocation.command == CommandName::watch) {
        callOnStopSignals([&cli, &status] {
            // Still looking the target up (nothing is subscribed yet), or a second signal while
            // unsubscribing.
            if (!cli.interrupt()) {
                status = cli.endingStatus();
                QCoreApplication::exit(int(status));
            }
        });
    }
    spawn(executor, runAndQuit(cli, invocation, status));
    QCoreApplication::exec();
    return int(status);
}
