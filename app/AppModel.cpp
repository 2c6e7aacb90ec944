// The controller's construction, start-up, publishing and the operations the commands share.
#include "app/AppModel.h"

#include "app/ProductionParts.h"
#include "platform/Log.h"
#include "platform/Sleep.h"

#include <QRandomGenerator>

namespace tessary {

namespace {
// The re-publish after a display value expires comes this much later, so that it is surely past.
constexpr Duration kExpiryMargin = std::chrono::milliseconds(50);
} // namespace

// The speaker transport from productionParts() also fetches album art and carries event
// subscriptions; random stays empty so the constructor installs the system source.
AppModel::Parts AppModel::production(std::shared_ptr<LoginItemService> loginItem,
                                     std::function<void()> showAbout, std::function<void()> quit) {
    auto parts = productionParts();
    return Parts{
        .client = std::move(parts.client),
        .discover = productionDiscovery(std::move(parts.descriptions)),
        .userDefaultsFile = UserDefaults::standardFilePath(),
        .loginItem = std::move(loginItem),
        .showAbout = std::move(showAbout),
        .quit = std::move(quit),
        .random = {},
        .artTransport = parts.speakers,
        .artFolder = defaultArtFolder(),
        .events = EventSubscriptions::Parts{.transport = parts.speakers},
    };
}

// Members initialise in declaration order, so defaults_ reads the file path from the already
// moved-in parts_, and store_ wraps defaults_; art_ exists only when an art transport was given.
AppModel::AppModel(Executor& executor, Parts parts)
    : executor_(executor), parts_(std::move(parts)), defaults_(parts_.userDefaultsFile), store_(defaults_),
      volume_(executor, parts_.client,
              [this](const Target& target, const SonosResult<int>& result) {
                  // The volume stays where the user scrolled it, also when the write failed.
                  finishCommand(target, result, {});
              }),
      art_(parts_.artTransport ? std::make_unique<ArtCache>(parts_.artTransport, parts_.artFolder) : nullptr),
      commandJobs_(executor), pollJobs_(executor), expiryJobs_(executor), artJobs_(executor),
      leaveJobs_(executor) {
    // Tests pin random; otherwise each shuffle draws from the system generator.
    if (!parts_.random) {
        parts_.random = [] { return QRandomGenerator::system()->generate64(); };
    }
    // Settings are loaded before the event subscriptions are made, and nothing is sent until
    // start().
    state_.settings = store_.load();
    makeEvents();
}

void AppModel::startInBackground() {
    commandJobs_.spawn(start());
}

// Checked after every await: a cancelled job or a later start(), which advances the generation,
// stops the flow before it writes.
Task<bool> AppModel::stillCurrent(Generation::Ticket generation) {
    const bool cancelled = co_await isCancelled();
    co_return !cancelled && generation.isCurrent();
}

Task<void> AppModel::start() {
    // Advancing the generation retires every flow holding an older ticket; the old poll loop is
    // cancelled before discovery is awaited.
    const auto g = generation_.advance();
    pollJobs_.cancel();
    times_.emptyRediscoveries = 0;

    auto found = co_await parts_.discover();
    // A rescan begun while discovery ran makes this result stale, so devices_ keeps the newer
    // run's list.
    const bool current = co_await stillCurrent(g);
    if (!current) {
        co_return;
    }
    devices_ = std::move(found);
    times_.lastRediscoveryAt = executor_.now();
    // A rescan is a rediscovery: subscriptions start over too.
    retryEvents();
    Log::model().notice("discovery found %{public}ld device(s)", qint64(devices_.size()));

    (void)co_await refreshTopology(WhenNoTopology::rebuild, g);
    const bool built = co_await stillCurrent(g);
    if (!built) {
        co_return;
    }
    Log::model().notice("built %{public}ld target(s), active: %{bool,public}d", qint64(state_.targets.size()),
                        state_.activeTargetID.has_value());

    // Loaded only when the topology left an active target; its outcome is ignored, since publish()
    // follows either way.
    if (const auto active = activeTarget()) {
        (void)co_await loadTarget(*active, g);
    }
    const bool loaded = co_await stillCurrent(g);
    if (!loaded) {
        co_return;
    }
    publish();
    // Cancelled again just before spawning, so only this run's loop is left in pollJobs_.
    pollJobs_.cancel();
    pollJobs_.spawn(runPollLoop(g));
}

void AppModel::publish() {
    state_.icon = currentIcon(state_);
    // The expiry job is re-armed on every publish for the nearest expiry; a message ending 3 s
    // from now arms a 3.05 s sleep.
    expiryJobs_.cancel();
    const Instant now = executor_.now();
    if (const auto next = nextExpiry(state_, now)) {
        expiryJobs_.spawn(expireAfter(*next - now + kExpiryMargin));
    }
    followActiveTarget();
    if (onChange_) {
        onChange_();
    }
}

// The expired value stays in place; it is simply no longer later than now when the shell redraws.
Task<void> AppModel::expireAfter(Duration delay) {
    // Publishes only when the sleep reports it completed; a publish in between cancels this job
    // and arms a new one.
    const auto slept = co_await sleepFor(delay);
    if (slept) {
        publish();
    }
}

// A copy, so a caller keeps its target across awaits even when state_.targets is rebuilt.
std::optional<Target> AppModel::activeTarget() const {
    const Target* active = tessary::activeTarget(state_);
    return active ? std::optional(*active) : std::nullopt;
}

std::vector<MenuEntry> AppModel::menuEntries() const {
    // Without a login item service the check mark shows as off.
    const bool launchAtLogin = parts_.loginItem && parts_.loginItem->status() == LoginItemStatus::enabled;
    return buildMenu(menuSnapshot(state_, launchAtLogin));
}

StatusFeed AppModel::statusFeed() const {
    return tessary::statusFeed(state_, executor_.now());
}

// The new epoch retires polls already in flight, so a stale answer cannot overwrite what the
// command shows.
void AppModel::beginUserCommand() {
    stateEpoch_.advance();
    times_.burstUntil = executor_.now() + PollSchedule::burstLength;
    state_.health.resetBackOff();
}

void AppModel::showVolumeForAWhile() {
    state_.volumeShownUntil = executor_.now() + kDisplayTime;
}

// Published at once, which arms the expiry job to redraw when the message's time has passed.
void AppModel::showTransient(const QString& text) {
    state_.transientMessage = TransientMessage{text, executor_.now() + kDisplayTime};
    publish();
}

void AppModel::reportActionFailure(const SonosFailure& failure, const Target& target) {
    Log::playback().error("action failed: %{public}s", failure.description());
    showTransient(actionFailureMessage(failure, target.label));
}

} // namespace tessary
