/*
 * Tests buildMenu, which turns a MenuSnapshot of targets, active target, transport, capabilities,
 * favorites, volume and settings into the tray menu as a tree of MenuEntry values. It also covers
 * musicServiceName and MenuAction equality. Most tests start from playingQueue, edit one part, and
 * compare either the whole menu or a slice of it. PrintTo renders entries as an outline so that a
 * mismatch shows the menu, and buildMenu must return equal menus for the same snapshot.
 */
#include "core/MenuModel.h"
#include "core/ServiceNames.h"

#include "tests/core/Printers.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace tessary {

// Entries print as an indented outline, so that a failing comparison shows the menu.
void PrintTo(const MenuEntry& entry, std::ostream* out) {
    // Indexed by the enum's integer value, so the order must follow MenuEntry::Kind: item, label,
    // submenu, favorite, separator. Any kind added there needs its name here.
    static constexpr const char* kKinds[] = {"item", "label", "submenu", "favorite", "separator"};
    *out << kKinds[static_cast<int>(entry.kind)] << " \"" << entry.title.toStdString() << '"';
    // Only items print their state, and the defaults, enabled and unchecked, print nothing, so the
    // outline shows only departures from them.
    if (entry.kind == MenuEntry::Kind::item) {
        *out << (entry.state.enabled ? "" : " disabled") << (entry.state.checked ? " checked" : "");
    }
    if (entry.subtitle) {
        *out << " / " << entry.subtitle->toStdString();
    }
    // Each child goes on a new line behind a fixed four-space prefix; grandchildren get the same
    // prefix, not a deeper one.
    for (const auto& child : entry.children) {
        *out << "\n    ";
        PrintTo(child, out);
    }
}

namespace {

using Entries = std::vector<MenuEntry>;
using State = MenuItemState;

QString q(const char16_t* text) {
    return QString::fromUtf16(text);
}

// The aggregate's order is uuid, room name, then IP.
ZoneMember member(const char16_t* uuid, const char16_t* room, const char16_t* ip) {
    return {q(uuid), q(room), q(ip)};
}

// Kitchen + Den grouped (Kitchen coordinates), Office alone.
std::vector<Target> household() {
    const auto kitchen = member(u"RINCON_K", u"Kitchen", u"10.0.0.2");
    const auto den = member(u"RINCON_D", u"Den", u"10.0.0.3");
    const auto office = member(u"RINCON_O", u"Office", u"10.0.0.4");
    // The expected menu shows this yields one group target "Kitchen + Den" with id group:RINCON_K,
    // and three speaker targets. The single-member Office zone gives no group.
    return buildTargets({},
                        Topology{{ZoneGroup{kitchen.uuid, kitchen, {kitchen, den}},
                                  ZoneGroup{office.uuid, office, {office}}}},
                        QLocale(QLocale::English));
}

// With kQueue and a shuffle mode, these actions bring the Next, Previous and Shuffle lines into
// the menu.
const QSet<QString> kQueueActions = {u"Play"_s, u"Pause"_s, u"Stop"_s, u"Next"_s, u"Previous"_s};
const QString kQueue = u"x-rincon-queue:RINCON_K#0"_s;

// The group plays its queue, shuffled, at volume 50; everything else at rest.
MenuSnapshot playingQueue() {
    MenuSnapshot snapshot;
    snapshot.transport = TransportState::playing;
    snapshot.targets = household();
    snapshot.activeTargetID = u"group:RINCON_K"_s;
    // The first favorite brings its own subtitle, and the second gets one from the service id in
    // its URI. The third's id has no name, and the fourth has no id, so neither shows a subtitle.
    snapshot.favorites = {
        Favorite(q(u"FV:2/1"), q(u"Radio Paradise"), q(u"x-sonosapi-stream:s1?sid=254"), {},
                 q(u"TuneIn station")),
        Favorite(q(u"FV:2/2"), q(u"Chill Mix"), q(u"x-sonos-http:pl.mp4?sid=204&flags=8"), {}, {}),
        Favorite(q(u"FV:2/3"), q(u"Unknown Service"), q(u"x-sonos-http:a.mp4?sid=9999"), {}, {}),
        Favorite(q(u"FV:2/4"), q(u"My Song"), q(u"x-file-cifs://nas/song.flac"), {}, {}),
    };
    snapshot.volume = 50;
    snapshot.muted = false;
    // showTitle and launchAtLogin are the two settings expected checked; every other toggle stays
    // off.
    snapshot.settings.showTitle = true;
    snapshot.launchAtLogin = true;
    snapshot.playback = PlaybackCapabilities::from(kQueueActions, PlayMode::shuffle, kQueue);
    return snapshot;
}

// Matches by title prefix, so "Volume" finds "Volume (50%)", and returns the first match or null.
// The pointer refers into entries and is valid only while they live.
const MenuEntry* submenu(const Entries& entries, const QString& title) {
    for (const auto& entry : entries) {
        if (entry.kind == MenuEntry::Kind::submenu && entry.title.startsWith(title)) {
            return &entry;
        }
    }
    return nullptr;
}

TEST(BuildMenu, TheWholeMenuOfAGroupPlayingItsQueue) {
    const MenuSnapshot snapshot = playingQueue();
    const auto item = MenuEntry::item;
    const auto sep = MenuEntry::separator();
    const auto toggle = [](SettingToggle setting, bool checked) {
        return MenuEntry::item(menuTitle(setting), MenuAction::toggle(setting), {.checked = checked});
    };
    // The order is transport lines, Groups, Speakers, Favorites, Volume, Settings, Rescan and
    // About, then Quit, with separators between. Pause shows because the target plays. Speakers
    // are sorted by room name, so Den precedes Kitchen, and only the 50% preset is checked because
    // the volume is exactly 50.
    const Entries expected = {
        item(q(u"Pause"), MenuAction::togglePlayPause(), {}),
        item(q(u"Next"), MenuAction::next(), {}),
        item(q(u"Previous"), MenuAction::previous(), {}),
        item(q(u"Shuffle"), MenuAction::toggleShuffle(), {.checked = true}),
        sep,
        MenuEntry::submenu(
            q(u"Groups"),
            {item(q(u"Kitchen + Den"), MenuAction::selectTarget(q(u"group:RINCON_K")), {.checked = true})}),
        MenuEntry::submenu(q(u"Speakers"),
                           {item(q(u"Den"), MenuAction::selectTarget(q(u"speaker:RINCON_D")), {}),
                            item(q(u"Kitchen"), MenuAction::selectTarget(q(u"speaker:RINCON_K")), {}),
                            item(q(u"Office"), MenuAction::selectTarget(q(u"speaker:RINCON_O")), {})}),
        MenuEntry::submenu(
            q(u"Favorites"),
            {item(q(u"Shuffle Favorite"), MenuAction::shuffleFavorite(), {}), sep,
             MenuEntry::favorite(q(u"Radio Paradise"), q(u"TuneIn station"), snapshot.favorites[0].kind,
                                 MenuAction::playFavorite(q(u"FV:2/1"))),
             MenuEntry::favorite(q(u"Chill Mix"), q(u"Apple Music"), snapshot.favorites[1].kind,
                                 MenuAction::playFavorite(q(u"FV:2/2"))),
             MenuEntry::favorite(q(u"Unknown Service"), std::nullopt, snapshot.favorites[2].kind,
                                 MenuAction::playFavorite(q(u"FV:2/3"))),
             MenuEntry::favorite(q(u"My Song"), std::nullopt, snapshot.favorites[3].kind,
                                 MenuAction::playFavorite(q(u"FV:2/4")))}),
        sep,
        MenuEntry::submenu(q(u"Volume (50%)"), {item(q(u"Mute"), MenuAction::toggleMute(), {}), sep,
                                                item(q(u"+ 5%"), MenuAction::volumeUp(), {}),
                                                item(q(u"- 5%"), MenuAction::volumeDown(), {}), sep,
                                                item(q(u"10%"), MenuAction::setVolume(10), {}),
                                                item(q(u"25%"), MenuAction::setVolume(25), {}),
                                                item(q(u"50%"), MenuAction::setVolume(50), {.checked = true}),
                                                item(q(u"75%"), MenuAction::setVolume(75), {}),
                                                item(q(u"100%"), MenuAction::setVolume(100), {})}),
        sep,
        MenuEntry::submenu(q(u"Settings"),
                           {MenuEntry::submenu(q(u"Menu Bar"), {toggle(SettingToggle::showSpeakerName, false),
                                                                toggle(SettingToggle::showSource, false),
                                                                toggle(SettingToggle::showTitle, true),
                                                                toggle(SettingToggle::showArtist, false),
                                                                toggle(SettingToggle::showVolume, false)}),
                            toggle(SettingToggle::invertScroll, false),
                            toggle(SettingToggle::mediaKeys, true),
                            toggle(SettingToggle::launchAtLogin, true)}),
        sep,
        item(q(u"Rescan Speakers"), MenuAction::refresh(), {}),
        item(q(u"About Tessary2"), MenuAction::about(), {}),
        sep,
        item(q(u"Quit"), MenuAction::quit(), {}),
    };
    EXPECT_EQ(buildMenu(snapshot), expected);
    // Two calls on the same snapshot must give equal menus, so buildMenu keeps no state between
    // calls.
    EXPECT_EQ(buildMenu(snapshot), buildMenu(snapshot)) << "pure";
}

TEST(BuildMenu, NoTargetsGiveExactlyFourEntries) {
    // Both an empty snapshot and the full one collapse to the same four entries once targets are
    // empty. Favorites, volume and settings are dropped, and connectionLost adds no label of its
    // own here.
    for (MenuSnapshot snapshot : {MenuSnapshot(), playingQueue()}) {
        snapshot.targets.clear();
        snapshot.connectionLost = true;
        const Entries expected = {
            MenuEntry::label(q(u"No speakers found")),
            MenuEntry::separator(),
            MenuEntry::item(q(u"Rescan Speakers"), MenuAction::refresh()),
            MenuEntry::item(q(u"Quit"), MenuAction::quit()),
        };
        EXPECT_EQ(buildMenu(snapshot), expected);
    }
}

TEST(BuildMenu, TheTopLinesFollowTheActiveTargetAndItsCapabilities) {
    using Edit = std::function<void(MenuSnapshot&)>;
    const auto capabilities = [](std::optional<QSet<QString>> actions, std::optional<PlayMode> mode,
                                 std::optional<QString> uri) {
        return PlaybackCapabilities::from(actions, mode, uri);
    };
    struct Row {
        const char* name;
        Edit edit;
        Entries top; // the entries before the first separator, and the one after it when it is a label
    };
    const auto line = [](const char16_t* title, MenuAction action, State state = {}) {
        return MenuEntry::item(q(title), std::move(action), state);
    };
    const auto playPause = [&](const char16_t* title, bool enabled) {
        return line(title, MenuAction::togglePlayPause(), {.enabled = enabled});
    };
    // The play line's title follows the transport: Pause while playing, Play when paused or
    // stopped, Stop for a source offering Stop but not Pause. It is enabled when a target is
    // active and either the actions are unknown or the needed action is offered. Without a target
    // only that line remains, followed by a prompt label.
    const std::vector<Row> rows = {
        {"no target active: play disabled, no transport lines, a prompt",
         [](MenuSnapshot& s) { s.activeTargetID.reset(); },
         {playPause(u"Pause", false), MenuEntry::separator(), MenuEntry::label(q(u"Select a speaker"))}},
        {"no target active and paused",
         [](MenuSnapshot& s) {
             s.activeTargetID.reset();
             s.transport = TransportState::paused;
         },
         {playPause(u"Play", false), MenuEntry::separator(), MenuEntry::label(q(u"Select a speaker"))}},
        {"a radio playing with Play and Stop: Stop",
         [&](MenuSnapshot& s) {
             s.playback = capabilities(QSet<QString>{q(u"Play"), q(u"Stop")}, PlayMode::normal,
                                       q(u"x-sonosapi-stream:s1"));
         },
         {playPause(u"Stop", true), MenuEntry::separator()}},
        {"actions unknown, playing",
         [&](MenuSnapshot& s) { s.playback = capabilities(std::nullopt, std::nullopt, std::nullopt); },
         {playPause(u"Pause", true), MenuEntry::separator()}},
        {"actions unknown, stopped",
         [&](MenuSnapshot& s) {
             s.playback = capabilities(std::nullopt, std::nullopt, std::nullopt);
             s.transport = TransportState::stopped;
         },
         {playPause(u"Play", true), MenuEntry::separator()}},
        {"no command possible while playing: Pause, disabled",
         [&](MenuSnapshot& s) { s.playback = capabilities(QSet<QString>{q(u"Play")}, std::nullopt, kQueue); },
         {playPause(u"Pause", false), MenuEntry::separator()}},
        {"no command possible while paused: Play, disabled",
         [&](MenuSnapshot& s) {
             s.playback = capabilities(QSet<QString>{q(u"Pause")}, std::nullopt, kQueue);
             s.transport = TransportState::paused;
         },
         {playPause(u"Play", false), MenuEntry::separator()}},
        {"only Next",
         [&](MenuSnapshot& s) {
             s.playback = capabilities(QSet<QString>{q(u"Pause"), q(u"Next")}, std::nullopt, kQueue);
         },
         {playPause(u"Pause", true), line(u"Next", MenuAction::next()), MenuEntry::separator()}},
        {"shuffle off for a mode without shuffle",
         [&](MenuSnapshot& s) {
             s.playback = capabilities(QSet<QString>{q(u"Pause")}, PlayMode::repeatOne, kQueue);
         },
         {playPause(u"Pause", true), line(u"Shuffle", MenuAction::toggleShuffle()), MenuEntry::separator()}},
        {"shuffle checked for shuffleRepeatOne",
         [&](MenuSnapshot& s) {
             s.playback = capabilities(QSet<QString>{q(u"Pause")}, PlayMode::shuffleRepeatOne, kQueue);
         },
         {playPause(u"Pause", true), line(u"Shuffle", MenuAction::toggleShuffle(), {.checked = true}),
          MenuEntry::separator()}},
        {"no shuffle without a known play mode",
         [&](MenuSnapshot& s) {
             s.playback = capabilities(QSet<QString>{q(u"Pause")}, std::nullopt, kQueue);
         },
         {playPause(u"Pause", true), MenuEntry::separator()}},
        {"no shuffle outside the queue",
         [&](MenuSnapshot& s) {
             s.playback =
                 capabilities(QSet<QString>{q(u"Pause")}, PlayMode::shuffle, q(u"x-rincon-stream:R"));
         },
         {playPause(u"Pause", true), MenuEntry::separator()}},
        {"connection lost: a label first, the rest unchanged",
         [](MenuSnapshot& s) { s.connectionLost = true; },
         {MenuEntry::label(q(u"Can't reach speakers")), playPause(u"Pause", true),
          line(u"Next", MenuAction::next()), line(u"Previous", MenuAction::previous()),
          line(u"Shuffle", MenuAction::toggleShuffle(), {.checked = true}), MenuEntry::separator()}},
    };
    for (const auto& row : rows) {
        MenuSnapshot snapshot = playingQueue();
        row.edit(snapshot);
        const Entries menu = buildMenu(snapshot);
        // The slice is capped at the menu's size, so a short menu fails the comparison instead of
        // reading past its end.
        const Entries top(menu.begin(), menu.begin() + std::min(menu.size(), row.top.size()));
        EXPECT_EQ(top, row.top) << row.name;
        // at() throws if the menu ends right after the slice, failing the test. Otherwise the next
        // entry must not be a second label.
        EXPECT_NE(menu.at(row.top.size()).kind, MenuEntry::Kind::label) << row.name << ": no further label";
    }

    // Losing the connection adds the label and changes nothing else.
    MenuSnapshot lost = playingQueue();
    lost.connectionLost = true;
    // The connection-lost label must be the first entry; removing it must give exactly the normal
    // menu.
    Entries withoutLabel = buildMenu(lost);
    withoutLabel.erase(withoutLabel.begin());
    EXPECT_EQ(withoutLabel, buildMenu(playingQueue()));
}

TEST(BuildMenu, VolumeLinesFollowTheVolumeAndTheActiveTarget) {
    struct Row {
        const char* name;
        std::optional<int> volume;
        bool active;
        bool muted;
        QString title;
        std::optional<int> checkedPreset;
    };
    // Mute is checked when muted, even with no target. 0% checks nothing because no preset is 0,
    // and an unknown volume leaves the title without a percentage. Without an active target every
    // line is disabled, but its check marks still show.
    for (const auto& row : std::initializer_list<Row>{
             {"a preset value checks its line", 50, true, false, q(u"Volume (50%)"), 50},
             {"a value between presets checks none", 51, true, true, q(u"Volume (51%)"), std::nullopt},
             {"100 checks the last line", 100, true, false, q(u"Volume (100%)"), 100},
             {"0 is a known volume", 0, true, false, q(u"Volume (0%)"), std::nullopt},
             {"an unknown volume checks none", std::nullopt, true, false, q(u"Volume"), std::nullopt},
             {"no active target disables every line", 25, false, true, q(u"Volume (25%)"), 25},
         }) {
        MenuSnapshot snapshot = playingQueue();
        snapshot.volume = row.volume;
        snapshot.muted = row.muted;
        if (!row.active) {
            snapshot.activeTargetID.reset();
        }
        const Entries menu = buildMenu(snapshot);
        const MenuEntry* volume = submenu(menu, q(u"Volume"));
        ASSERT_NE(volume, nullptr) << row.name;
        EXPECT_EQ(volume->title, row.title) << row.name;
        // Ten children: Mute, separator, the two 5% steps, separator, then five presets, hence
        // indexes 2–3 for steps and 5–9 for presets.
        ASSERT_EQ(volume->children.size(), 10u) << row.name;
        EXPECT_EQ(volume->children[0].state, (State{.enabled = row.active, .checked = row.muted}))
            << row.name;
        for (std::size_t i = 5; i < 10; ++i) {
            const MenuEntry& preset = volume->children[i];
            const bool checked =
                row.checkedPreset && preset.action == MenuAction::setVolume(*row.checkedPreset);
            EXPECT_EQ(preset.state, (State{.enabled = row.active, .checked = checked}))
                << row.name << ": " << preset.title.toStdString();
        }
        for (std::size_t i : {2u, 3u}) {
            EXPECT_EQ(volume->children[i].state.enabled, row.active) << row.name;
        }
        const MenuEntry* settings = submenu(menu, q(u"Settings"));
        ASSERT_NE(settings, nullptr);
        // Settings stay usable without a target; the nested Menu Bar submenu is skipped since its
        // own state is not set.
        for (const auto& line : settings->children) {
            EXPECT_TRUE(line.kind == MenuEntry::Kind::submenu || line.state.enabled)
                << row.name << ": settings stay enabled";
        }
    }
}

TEST(BuildMenu, TargetSubmenusCheckOnlyTheActiveTarget) {
    struct Row {
        const char* name;
        std::optional<QString> active;
        QStringList checked;
    };
    // The group and its coordinator's speaker are distinct targets: each id checks only its own
    // line, and an id naming no target checks none.
    for (const auto& row : std::initializer_list<Row>{
             {"the group, not its coordinator's speaker", q(u"group:RINCON_K"), {q(u"Kitchen + Den")}},
             {"the coordinator's speaker, not its group", q(u"speaker:RINCON_K"), {q(u"Kitchen")}},
             {"an id that names no target", q(u"speaker:RINCON_GONE"), {}},
             {"no active target", std::nullopt, {}},
         }) {
        MenuSnapshot snapshot = playingQueue();
        snapshot.activeTargetID = row.active;
        QStringList checked;
        for (const auto* title : {u"Groups", u"Speakers"}) {
            // The menu is rebuilt inside the loop because targets points into it and must not
            // outlive it.
            const Entries menu = buildMenu(snapshot);
            const MenuEntry* targets = submenu(menu, q(title));
            ASSERT_NE(targets, nullptr);
            for (const auto& line : targets->children) {
                // Target lines stay enabled whether or not a target is active.
                EXPECT_TRUE(line.state.enabled);
                if (line.state.checked) {
                    checked.append(line.title);
                }
            }
        }
        EXPECT_EQ(checked, row.checked) << row.name;
    }
}

TEST(BuildMenu, SubmenusForMissingGroupsSpeakersAndFavorites) {
    MenuSnapshot snapshot = playingQueue();
    std::vector<Target> groupsOnly;
    std::vector<Target> speakersOnly;
    for (const auto& target : snapshot.targets) {
        (target.kind == TargetKind::group ? groupsOnly : speakersOnly).push_back(target);
    }

    snapshot.targets = speakersOnly;
    snapshot.favorites.clear();
    Entries menu = buildMenu(snapshot);
    // Without groups the Groups submenu is left out entirely, while an empty favorite list still
    // gets a Favorites submenu holding one label.
    EXPECT_EQ(submenu(menu, q(u"Groups")), nullptr) << "no group, no Groups submenu";
    ASSERT_NE(submenu(menu, q(u"Favorites")), nullptr);
    EXPECT_EQ(submenu(menu, q(u"Favorites"))->children, Entries{MenuEntry::label(q(u"No favorites"))});

    snapshot.targets = groupsOnly;
    menu = buildMenu(snapshot);
    ASSERT_NE(submenu(menu, q(u"Speakers")), nullptr);
    // Without speakers, by contrast, the Speakers submenu stays and holds a label, so the two
    // target submenus behave differently when empty.
    EXPECT_EQ(submenu(menu, q(u"Speakers"))->children, Entries{MenuEntry::label(q(u"No speakers found"))});
    ASSERT_NE(submenu(menu, q(u"Groups")), nullptr);
}

TEST(MusicServiceName, KnownIdsOnly) {
    struct Row {
        qint64 id;
        std::optional<QString> name;
    };
    // Only listed ids have names, and two ids give the same name. 65536+12 gets no name although
    // 12 has one, so an id is not cut to its low 16 bits; zero and negative ids get none.
    for (const auto& row : std::initializer_list<Row>{
             {2, q(u"Deezer")},          {6, q(u"iHeartRadio")},   {12, q(u"Spotify")},
             {31, q(u"Qobuz")},          {144, q(u"Calm Radio")},  {157, q(u"Bandcamp")},
             {160, q(u"SoundCloud")},    {174, q(u"TIDAL")},       {201, q(u"Amazon Music")},
             {204, q(u"Apple Music")},   {212, q(u"Plex")},        {222, q(u"nugs")},
             {239, q(u"Audible")},       {254, q(u"TuneIn")},      {284, q(u"YouTube Music")},
             {296, q(u"Pandora")},       {303, q(u"Sonos Radio")}, {333, q(u"TuneIn")},
             {0, std::nullopt},          {13, std::nullopt},       {-12, std::nullopt},
             {65536 + 12, std::nullopt},
         }) {
        EXPECT_EQ(musicServiceName(row.id), row.name) << row.id;
    }
}

TEST(MenuAction, EqualOnlyWithTheSameKindAndPayload) {
    // Equality compares kind and payload: the same string under another kind differs, payloads
    // compare case-sensitively, and setVolume(0) is not volumeDown.
    EXPECT_EQ(MenuAction::selectTarget(q(u"a")), MenuAction::selectTarget(q(u"a")));
    EXPECT_NE(MenuAction::selectTarget(q(u"a")), MenuAction::playFavorite(q(u"a")));
    EXPECT_NE(MenuAction::selectTarget(q(u"a")), MenuAction::selectTarget(q(u"A")));
    EXPECT_NE(MenuAction::setVolume(0), MenuAction::volumeDown());
    EXPECT_NE(MenuAction::toggle(SettingToggle::showSpeakerName),
              MenuAction::toggle(SettingToggle::mediaKeys));
    // volume() and setting() read back the payload the action was made with.
    EXPECT_EQ(MenuAction::setVolume(25).volume(), 25);
    EXPECT_EQ(MenuAction::toggle(SettingToggle::mediaKeys).setting(), SettingToggle::mediaKeys);
}

} // namespace
} // namespace tessary
