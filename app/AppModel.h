// AppModel: the program's one controller and the only object the shell talks to. It finds the speakers and
// builds the targets, polls the active one, runs the user's commands and recovers when the speakers stop
// answering or the network changes. Everything it shows is one value, state(); after every change it calls
// the shell's onChange, and the shell redraws from state(), menuEntries() and statusFeed().
//
// Late results never overwrite newer state: every flow holds a generation ticket (a restart retires all older
// flows), a poll also an epoch ticket (a user command retires the polls in flight), and answers about a
// target apply only while it is still the active one. Every wait is measured on the executor's monotonic
// clock, so a wall clock set back or forward neither stops polling nor fires every back-off at once.
//
// Threading: main thread only; its jobs run there too. Ownership: created once by the application (or a
// test) and kept for the whole run; not copyable. Its jobs live in its own job scopes, declared last, so
// destroying it ends them before anything they use goes away.
#pragma once

#include "app/ArtCache.h"
#include "app/EventSubscriptions.h"
#include "app/LoginItem.h"
#include "app/PollTargetState.h"
#include "app/ProductionParts.h"
#include "app/SettingsStore.h"
#include "app/VolumeControl.h"
#include "core/ControllerState.h"
#include "core/MediaCommand.h"
#include "core/MenuModel.h"
#include "core/PollSchedule.h"
#include "platform/Executor.h"
#include "platform/Generation.h"
#include "platform/JobScope.h"
#include "platform/Task.h"
#include "platform/UserDefaults.h"
#include "platform/Wakeup.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace tessary {

class AppModel {
public:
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
        // Album art for the media keys' player is fetched through this transport and kept in artFolder;
        // without a transport no art is shown.
        std::shared_ptr<HTTPTransport> artTransport;
        QString artFolder;
        // The speakers' events, which only bring the next poll forward; absent: polling alone. The
        // controller sets the two callbacks.
        std::optional<EventSubscriptions::Parts> events = {};
    };

    // The speaker client over a real transport, the real discovery, the standard user defaults file.
    static Parts production(std::shared_ptr<LoginItemService> loginItem, std::function<void()> showAbout,
                            std::function<void()> quit);

    // Reads the settings; starts nothing and sends nothing.
    AppModel(Executor& executor, Parts parts);
    AppModel(const AppModel&) = delete;
    AppModel& operator=(const AppModel&) = delete;

    // Discovery, targets, the default target's favorites and one poll of it, then the poll loop. A later
    // start() (a rescan) retires everything the earlier one began. startInBackground runs it as a job of the
    // controller's own, for the shell's launch.
    Task<void> start();
    void startInBackground();

    // The menu's one entry: runs the action at once or as a job of the controller's, which later choices
    // never cancel; jobs begin in the order started.
    void perform(const MenuAction& action);
    // One wheel event over the status item: the volume shown moves at once; the request goes out once the
    // wheel has rested for VolumeControl::scrollDelay.
    void scrolled(double deltaY);
    // Ignored while the media-keys setting is off. The play key never pauses and the pause key never plays.
    void handleMediaCommand(MediaCommand command);
    // A volume or shuffle state written by the desktop's media controls; run as the menu's volume and
    // shuffle commands run (shown at once, put back when refused). Ignored while the media keys are off.
    void handleMediaSetting(const MediaSetting& setting);
    // The network path changed: unless all is well, the next tick retries at once.
    void networkChanged();

    const ControllerState& state() const { return state_; }
    std::vector<MenuEntry> menuEntries() const;
    StatusFeed statusFeed() const;
    // Installed once by the shell before start(); called at the end of every change.
    void setOnChange(std::function<void()> onChange) { onChange_ = std::move(onChange); }

private:
    friend struct AppModelProbe; // tests only: reaches the parts below

    // With keepTargets, an existing target list survives a topology read that gave none.
    enum class WhenNoTopology { rebuild, keepTargets };

    // Recomputes the icon, re-arms the display expiry, tells the shell.
    void publish();
    Task<void> expireAfter(Duration delay);
    // Whether a flow may still write: its generation is current and its job not cancelled.
    static Task<bool> stillCurrent(Generation::Ticket generation);
    std::optional<Target> activeTarget() const;
    bool isActive(const Target& target) const { return state_.activeTargetID == target.id; }

    // Start-up, discovery and the target list. refreshTopology gives whether the active target changed.
    Task<bool> refreshTopology(WhenNoTopology whenNoTopology, Generation::Ticket generation);
    Task<void> refreshFavorites(Target target, Generation::Ticket generation);
    // A target's favorites, then one poll of it.
    Task<PollOutcome> loadTarget(Target target, Generation::Ticket generation);
    void resetTargetState();

    // The poll loop and recovery.
    Task<void> runPollLoop(Generation::Ticket generation);
    Task<void> pollTick(Generation::Ticket generation);
    Task<void> pollActiveTarget(Generation::Ticket generation);
    Task<PollOutcome> pollOnce(Target target, Generation::Ticket generation);
    Task<void> rediscover(Generation::Ticket generation);

    // The speakers' events (AppModelEvents.cpp): they follow the active target and wake the poll loop.
    void makeEvents();
    void eventsAskForPoll();
    void eventsAskForTopology();
    void followActiveTarget();
    void retryEvents();
    // A tick due to poll reads the topology first when an event asked for it.
    TickStep bringTopologyForward(TickStep step) const;
    // Quit: the speakers are told we are leaving, for at most Timeouts::farewell, then the program ends.
    void leave();
    Task<void> unsubscribeThenQuit();
    Task<void> quitAfterFarewellTime();
    void quitOnce();

    // The commands.
    void spawnCommand(Task<void> task);
    // Every speaker command runs this once it has its target: retires polls in flight, starts the burst of
    // fast polls and clears the rediscovery back-off.
    void beginUserCommand();
    // A command's end: a refusal (not a cancellation) puts back what it showed while its target is still
    // the active one, and tells the user; then the change is published.
    template <typename T>
    void finishCommand(const Target& target, const SonosResult<T>& result,
                       const std::function<void()>& rollBack);
    Task<void> selectTarget(QString id);
    Task<void> togglePlayPause();
    // `optimistic` is shown while the request runs and put back when the speaker refuses.
    Task<void> runTransportCommand(TransportCommand command, std::optional<TransportState> optimistic);
    Task<void> toggleShuffle();
    // Shuffle to `wanted`, or the other way from what is shown when absent.
    Task<void> changeShuffle(std::optional<Shuffle> wanted);
    Task<void> setVolume(int level);
    Task<void> toggleMute();
    Task<void> playFavorite(QString id);
    Task<void> shuffleFavorite();
    Task<void> play(Favorite favorite);
    void toggleSetting(SettingToggle setting);
    void toggleLaunchAtLogin();
    Task<void> refresh();
    // The title shows the volume for kDisplayTime from now, whatever the settings say; the caller publishes.
    void showVolumeForAWhile();
    void showTransient(const QString& text);
    void reportActionFailure(const SonosFailure& failure, const Target& target);

    // Album art. After a poll: shows at once what the cache has for the track's art URI (`before` was the
    // one shown until now) and, when it has nothing, asks for it in a job of its own.
    void followArt(const Target& target, const std::optional<QString>& before, Generation::Ticket generation);
    // Shows the picture when it arrives for the track still shown; a late answer is dropped.
    Task<void> resolveArt(Target target, QString artURI, Generation::Ticket generation);

    Executor& executor_;
    Parts parts_;
    UserDefaults defaults_;
    SettingsStore store_;
    ControllerState state_;
    std::function<void()> onChange_;
    std::vector<SonosDevice> devices_;
    PollTimes times_;
    Generation generation_;
    Generation stateEpoch_;
    VolumeControl volume_;
    std::unique_ptr<ArtCache> art_; // absent without an art transport
    Wakeup pollWakeup_;
    bool topologyWanted_ = false;
    bool leaving_ = false;
    std::unique_ptr<EventSubscriptions> events_;

    // Declared last: destroyed first, so no job outlives what it uses.
    JobScope commandJobs_;
    JobScope pollJobs_;
    JobScope expiryJobs_;
    JobScope artJobs_;
    JobScope leaveJobs_;
};

} // namespace tessary
