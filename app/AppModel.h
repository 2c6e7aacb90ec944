// AppModel: the program's one controller. It owns the speaker client, the settings and every value the status
// item and the menu show, and it runs the program's asynchronous work: discovery and the target list, the
// periodic poll of the active target, and recovery when the speakers stop answering or the network changes.
// The shell calls in (start, menuEntries, statusTitleText, networkChanged, the commands) and is told of every
// change through onChange; it never reads or writes fields piecemeal.
//
// Late results never overwrite newer state: every flow holds a generation ticket (a restart retires all older
// flows), a poll also an epoch ticket (a user command retires the polls in flight), and answers about a
// target apply only while it is still the active one.
//
// Time: every wait and back-off is measured on the executor's monotonic clock, so a wall clock that is set
// back or forward neither stops polling nor fires every back-off at once. The controller shows the user no
// clock time, so it keeps no wall-clock instant at all.
//
// Threading: main thread only; its jobs run there too. Ownership: created once by the application (or a
// test) and kept for the whole run; not copyable. Its jobs live in its own job scopes, declared last, so
// destroying it ends them before anything they use goes away.
#pragma once

#include "SonosKit/Discovery.h"
#include "SonosKit/Favorites.h"
#include "SonosKit/PlaybackState.h"
#include "SonosKit/SonosClient.h"
#include "app/LoginItem.h"
#include "app/PollTargetState.h"
#include "app/SettingsStore.h"
#include "core/MenuModel.h"
#include "core/NowPlaying.h"
#include "core/PlaybackCapabilities.h"
#include "core/PollSchedule.h"
#include "core/Scroll.h"
#include "core/Settings.h"
#include "core/StatusTitle.h"
#include "core/Targets.h"
#include "platform/Clock.h"
#include "platform/Debouncer.h"
#include "platform/Executor.h"
#include "platform/Generation.h"
#include "platform/JobScope.h"
#include "platform/Task.h"
#include "platform/UserDefaults.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tessary {

class AppModel {
public:
    // Finds the speakers on the network; yields an empty list rather than failing.
    using DiscoverFunction = std::function<Task<std::vector<SonosDevice>>()>;

    // What the controller is built from: the production parts (production()), or fakes in tests.
    struct Parts {
        SonosClient client;
        DiscoverFunction discover;
        QString userDefaultsFile;
        std::shared_ptr<LoginItemService> loginItem;
        // Shows the about window; the shell owns it, since this layer links no widgets.
        std::function<void()> showAbout;
        // Ends the program; this layer has no application object.
        std::function<void()> quit;
        // Uniform 64-bit words for the shuffle item; the system's source when empty. Tests pin it.
        std::function<std::uint64_t()> random;
    };

    // Timeouts of the production transports, and discovery's listening window.
    static constexpr Duration speakerTimeout = std::chrono::seconds(5);
    static constexpr Duration descriptionTimeout = std::chrono::seconds(3);
    static constexpr Duration discoveryWindow = std::chrono::seconds(2);
    // How long a volume change and a transient message stay in the title.
    static constexpr Duration displayTime = std::chrono::seconds(3);
    // The re-publish after a display value expires comes this much later, so that it is surely past.
    static constexpr Duration expiryMargin = std::chrono::milliseconds(50);
    static constexpr Duration scrollDelay = std::chrono::milliseconds(150);
    // What the menu's louder and quieter lines add to the volume shown.
    static constexpr int volumeStep = 5;

    // The keyboard's media keys, as the desktop delivers them.
    enum class MediaCommand { play, pause, toggle, next, previous };

    // The speaker client over a real transport, the real discovery, the standard user defaults file.
    static Parts production(std::shared_ptr<LoginItemService> loginItem, std::function<void()> showAbout,
                            std::function<void()> quit);

    // Reads the settings; starts nothing and sends nothing.
    AppModel(Executor& executor, Parts parts);
    AppModel(const AppModel&) = delete;
    AppModel& operator=(const AppModel&) = delete;

    struct TransientMessage {
        QString text;
        Instant until;
        bool operator==(const TransientMessage&) const = default;
    };

    // Observable state.
    const std::vector<Target>& targets() const { return targets_; }
    const std::optional<QString>& activeTargetID() const { return activeTargetID_; }
    const QList<Favorite>& favorites() const { return favorites_; }
    TransportState transport() const { return transport_; }
    const PlaybackCapabilities& playback() const { return playback_; }
    const NowPlaying& nowPlaying() const { return nowPlaying_; }
    std::optional<int> volume() const { return volume_; }
    bool muted() const { return muted_; }
    const Settings& settings() const { return settings_; }
    const PollHealth& health() const { return health_; }
    std::optional<Instant> volumeShownUntil() const { return volumeShownUntil_; }
    const std::optional<TransientMessage>& transientMessage() const { return transientMessage_; }
    std::optional<Instant> burstUntil() const { return burstUntil_; }
    StatusIcon icon() const { return icon_; }

    const std::vector<SonosDevice>& devices() const { return devices_; }
    bool isPolling() const { return !pollJobs_.empty(); }
    bool isExpiryArmed() const { return !expiryJobs_.empty(); }
    // A scrolled volume not yet confirmed by the speakers; polls apply nothing while it is there.
    std::optional<int> pendingScrollVolume() const { return pendingScrollVolume_; }

    // Installed once by the shell before start(); called at the end of every publish().
    void setOnChange(std::function<void()> onChange) { onChange_ = std::move(onChange); }

    // Discovery, targets, the default target's favorites and one poll of it, then the poll loop. A later
    // start() (a rescan) retires everything the earlier one began.
    Task<void> start();
    // start() as a job of the controller's own, for the shell's launch.
    void startInBackground();
    // Recomputes the icon, re-arms the expiry re-publish, tells the shell.
    void publish();

    // The commands. perform() is the menu's one entry: it runs the action's handler at once or starts it as a
    // job of the controller's, which later choices never cancel; jobs begin in the order started. Every
    // speaker command resolves the active target when it runs, and writes or rolls back its result only
    // while that target is still the active one.
    void perform(const MenuAction& action);
    Task<void> selectTarget(QString id);
    Task<void> togglePlayPause();
    // `optimistic` is shown while the request runs and put back when the speaker refuses.
    Task<void> runTransportCommand(TransportCommand command, std::optional<TransportState> optimistic);
    Task<void> toggleShuffle();
    // Ignored while the media-keys setting is off. The play key never pauses and the pause key never plays.
    void handleMediaCommand(MediaCommand command);
    // Clamped to 0-100, sent to every member of the target.
    Task<void> setVolume(int level);
    Task<void> toggleMute();
    // One scroll event over the status item: the volume shown moves at once, the request goes out once the
    // scrolling has paused for scrollDelay.
    void scrolled(double deltaY);
    Task<void> playFavorite(QString id);
    Task<void> shuffleFavorite();
    void toggleSetting(SettingToggle setting);
    // A fresh health record, then start() again.
    Task<void> refresh();
    void quit() const;

    // For the commands.
    std::optional<Target> activeTarget() const;
    // A command's follow-up loads run under the generation current when the command runs.
    Generation::Ticket currentGeneration() const { return generation_.current(); }
    // Every speaker command runs this once it has its target: retires polls in flight, starts the burst of
    // fast polls and clears the rediscovery back-off.
    void beginUserCommand();
    // The title shows the volume for displayTime from now, whatever the settings say; the caller publishes.
    void showVolumeForAWhile();
    void showTransient(const QString& text);
    void reportActionFailure(const SonosFailure& failure, const Target& target);

    // Asks the first device for the topology and rebuilds the targets; returns whether the active target
    // changed. With keepTargets, an existing list survives a missing topology.
    enum class WhenNoTopology { rebuild, keepTargets };
    Task<bool> refreshTopology(WhenNoTopology whenNoTopology, Generation::Ticket generation);
    Task<void> refreshFavorites(Target target, Generation::Ticket generation);

    Task<void> runPollLoop(Generation::Ticket generation);
    Task<void> pollTick(Generation::Ticket generation);
    Task<PollOutcome> pollOnce(Target target, Generation::Ticket generation);

    Task<void> rediscover(Generation::Ticket generation);
    // The network path changed: unless all is well, the next tick retries at once.
    void networkChanged();

    std::vector<MenuEntry> menuEntries() const;
    QString statusTitleText() const;
    // Through the shell's hook; nothing when there is none.
    void showAbout() const;

private:
    // Whether a flow may still write: its generation is current and its job not cancelled.
    static Task<bool> stillCurrent(Generation::Ticket generation);
    void scheduleExpiry();
    Task<void> expireAfter(Duration delay);
    const Target* findTarget(const std::optional<QString>& id) const;
    void resetTargetState();
    void spawnCommand(Task<void> task);
    Task<void> play(Favorite favorite);
    Task<void> sendPendingScrollVolume(Target target);
    void toggleLaunchAtLogin();

    Executor& executor_;

    // Observable state.
    std::vector<Target> targets_;
    std::optional<QString> activeTargetID_;
    QList<Favorite> favorites_;
    TransportState transport_ = TransportState::unknown;
    PlaybackCapabilities playback_ = PlaybackCapabilities::none();
    NowPlaying nowPlaying_ = NowPlaying::none();
    std::optional<int> volume_;
    bool muted_ = false;
    Settings settings_;
    PollHealth health_;
    std::optional<Instant> volumeShownUntil_;
    std::optional<TransientMessage> transientMessage_;
    std::optional<Instant> burstUntil_;
    StatusIcon icon_ = StatusIcon::disconnected;

    std::function<void()> onChange_;
    SonosClient client_;
    DiscoverFunction discover_;
    std::shared_ptr<LoginItemService> loginItem_;
    std::function<void()> showAbout_;
    std::function<void()> quit_;
    std::function<std::uint64_t()> random_;
    UserDefaults defaults_;
    SettingsStore store_;
    std::vector<SonosDevice> devices_;
    // Before the first refresh and rediscovery these lie so far back that every period has passed.
    std::optional<Instant> lastTopologyAt_;
    Generation generation_;
    Generation stateEpoch_;
    std::optional<Instant> lastRediscoveryAt_;
    std::int64_t emptyRediscoveries_ = 0;
    ScrollAccumulator scrollAccumulator_;
    Debouncer scrollDebouncer_;
    std::optional<int> pendingScrollVolume_;

    // Declared last: destroyed first, so no job outlives what it uses.
    JobScope commandJobs_;
    JobScope pollJobs_;
    JobScope expiryJobs_;
};

} // namespace tessary
