// Cli: the commands of tessary-cli. Each runs the flow the tray program shares (app/), prints its result and
// ends with the program's exit status. Speaker failures are reported in the tray program's own words
// (actionFailureMessage); names that match no target or favorite say so.
//
// Threading: created on the main thread after the QCoreApplication (its transports need it) and used only
// there; run() is awaited from one job on the main thread's QtExecutor. Owned by the program's entry, which
// keeps it until its event loop has ended.
#pragma once

#include "SonosKit/HTTPTransport.h"
#include "SonosKit/SonosClient.h"
#include "app/TargetFinder.h"
#include "core/Targets.h"
#include "platform/Completion.h"
#include "platform/Result.h"
#include "platform/Task.h"
#include "tools/cli/Arguments.h"

#include <QJsonValue>
#include <QString>

#include <memory>
#include <vector>

namespace tessary::cli {

enum class ExitStatus {
    success = 0,
    speakerError = 1, // a speaker refused or could not be reached
    usageError = 2,
    unknownName = 3, // no such target or favorite
};

// Whether slow steps announce themselves on standard error (only when a person is watching it).
enum class Progress { quiet, shown };

struct CliError {
    ExitStatus status = ExitStatus::speakerError;
    QString message;
};

template <typename T>
using CliResult = Result<T, CliError>;

class Cli {
public:
    // `clock` says when speakers were seen; it outlives the Cli.
    Cli(OutputFormat format, Duration listen, Progress progress, HouseholdMemory memory,
        const Executor& clock);
    Cli(const Cli&) = delete;
    Cli& operator=(const Cli&) = delete;

    Task<ExitStatus> run(Invocation invocation);

    // SIGINT or SIGTERM: a `watch` under way unsubscribes and ends with status 0. False when no watch is
    // under way (the target is still being looked up, or the watch is already unsubscribing), and the program
    // may simply end, with endingStatus().
    bool interrupt();
    // What a watch that is ended now ends with: 0, or 1 once its target was lost.
    ExitStatus endingStatus() const { return endingStatus_; }

private:
    Task<ExitStatus> discover();
    Task<ExitStatus> targets();
    Task<ExitStatus> topology(QString ip);
    Task<ExitStatus> favorites(Target target);
    Task<ExitStatus> status(Target target);
    Task<ExitStatus> transport(CommandName command, Target target);
    Task<ExitStatus> volume(Target target, VolumeRequest request);
    Task<ExitStatus> mute(Target target, Switch setting);
    Task<ExitStatus> shuffle(Target target, Switch setting);
    Task<ExitStatus> playFavorite(Target target, QString name);
    Task<ExitStatus> watch(Target target);

    Task<std::vector<SonosDevice>> discoverDevices();
    // A target id, an exact label, or a speaker's address.
    Task<CliResult<Target>> resolveTarget(QString name);

    // A failed speaker request of a command for `label`: reports it and gives the exit status.
    ExitStatus speakerFailure(const SonosFailure& failure, const QString& label);
    ExitStatus report(const CliError& error);
    void print(const QString& text, const QJsonValue& json);
    static void write(const QByteArray& bytes);

    OutputFormat format_;
    Duration listen_;
    Progress progress_;
    std::shared_ptr<HTTPTransport> transport_;          // speaker requests
    std::shared_ptr<HTTPTransport> discoveryTransport_; // description fetches
    SonosClient client_;
    TargetFinder finder_;
    std::optional<Resolver<bool>> watchEnd_; // while a watch is under way: ends it
    ExitStatus endingStatus_ = ExitStatus::success;
};

} // namespace tessary::cli
