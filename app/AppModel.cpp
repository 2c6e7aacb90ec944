// The controller's construction, start-up, publishing and the operations the commands share.
#include "app/AppModel.h"

#include "SonosKit/URLSessionTransport.h"
#include "platform/Log.h"
#include "platform/Sleep.h"

#include <QRandomGenerator>

#include <algorithm>

namespace tessary {

AppModel::Parts AppModel::production(std::shared_ptr<LoginItemService> loginItem,
                                     std::function<void()> showAbout, std::function<void()> quit) {
    auto descriptions = std::make_shared<URLSessionTransport>(descriptionTimeout);
    return Parts{
        .client = SonosClient(std::make_shared<URLSessionTransport>(speakerTimeout)),
        .discover = [descriptions] { return Discovery::discover(descriptions, discoveryWindow); },
        .userDefaultsFile = UserDefaults::standardFilePath(),
        .loginItem = std::move(loginItem),
        .showAbout = std::move(showAbout),
        .quit = std::move(quit),
        .random = {},
    };
}

AppModel::AppModel(Executor& executor, Parts parts)
    : executor_(executor), client_(std::move(parts.client)), discover_(std::move(parts.discover)),
      loginItem_(std::move(parts.loginItem)), showAbout_(std::move(parts.showAbout)),
      quit_(std::move(parts.quit)), random_(std::move(parts.random)),
      defaults_(std::move(parts.userDefaultsFile)), store_(defaults_),
      scrollDebouncer_(executor, scrollDelay), commandJobs_(executor), pollJobs_(executor),
      expiryJobs_(executor) {
    if (!random_) {
        random_ = [] { return QRandomGenerator::system()->generate64(); };
    }
    settings_ = store_.load();
}

void AppModel::startInBackground() {
    commandJobs_.spawn(start());
}

Task<bool> AppModel::stillCurrent(Generation::Ticket generation) {
    const bool cancelled = co_await isCancelled();
    co_return !cancelled && generation.isCurrent();
}

Task<void> AppModel::start() {
    const auto g = generation_.advance();
    pollJobs_.cancel();
    emptyRediscoveries_ = 0;

    auto found = co_await discover_();
    const bool current = co_await stillCurrent(g);
    if (!current) {
        co_return;
    }
    devices_ = std::move(found);
    lastRediscoveryAt_ = executor_.now();
    Log::model().notice("discovery found %{public}ld device(s)", qint64(devices_.size()));

    (void)co_await refreshTopology(WhenNoTopology::rebuild, g);
    const bool built = co_await stillCurrent(g);
    if (!built) {
        co_return;
    }
    Log::model().notice("built %{public}ld target(s), active: %{bool,public}d", qint64(targets_.size()),
                        activeTargetID_.has_value());

    if (const auto active = activeTarget()) {
        co_await refreshFavorites(*active, g);
        (void)co_await pollOnce(*active, g);
    }
    const bool loaded = co_await stillCurrent(g);
    if (!loaded) {
        co_return;
    }
    publish();
    pollJobs_.cancel();
    pollJobs_.spawn(runPollLoop(g));
}

void AppModel::publish() {
    icon_ = statusIcon({.transport = transport_,
                        .hasTarget = activeTargetID_.has_value(),
                        .hasSpeakers = !targets_.empty(),
                        .connectionLost = health_.connectionLost(),
                        .previous = icon_});
    scheduleExpiry();
    if (onChange_) {
        onChange_();
    }
}

void AppModel::scheduleExpiry() {
    expiryJobs_.cancel();
    const Instant now = executor_.now();
    std::optional<Instant> next;
    for (const auto& deadline :
         {volumeShownUntil_,
          transientMessage_ ? std::optional(transientMessage_->until) : std::optional<Instant>()}) {
        if (deadline && *deadline > now && (!next || *deadline < *next)) {
            next = deadline;
        }
    }
    if (next) {
        expiryJobs_.spawn(expireAfter(*next - now + expiryMargin));
    }
}

// The expired value stays in place; it is simply no longer later than now when the shell redraws.
Task<void> AppModel::expireAfter(Duration delay) {
    const auto slept = co_await sleepFor(delay);
    if (slept) {
        publish();
    }
}

const Target* AppModel::findTarget(const std::optional<QString>& id) const {
    if (!id) {
        return nullptr;
    }
    const auto found = std::find_if(targets_.begin(), targets_.end(),
                                    [&](const Target& target) { return target.id == *id; });
    return found == targets_.end() ? nullptr : &*found;
}

std::optional<Target> AppModel::activeTarget() const {
    const Target* active = findTarget(activeTargetID_);
    return active ? std::optional(*active) : std::nullopt;
}

void AppModel::beginUserCommand() {
    stateEpoch_.advance();
    burstUntil_ = executor_.now() + PollSchedule::burstLength;
    health_.resetBackOff();
}

void AppModel::showVolumeForAWhile() {
    volumeShownUntil_ = executor_.now() + displayTime;
}

void AppModel::showTransient(const QString& text) {
    transientMessage_ = TransientMessage{text, executor_.now() + displayTime};
    publish();
}

void AppModel::reportActionFailure(const SonosFailure& failure, const Target& target) {
    Log::playback().error("action failed: %{public}s", failure.description());
    showTransient(actionFailureMessage(failure, target.label));
}

} // namespace tessary
