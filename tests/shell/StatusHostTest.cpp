/*
 * Checks labelVisibility against a table of watcher-owner process and desktop name pairs. The
 * table shows the process deciding whenever it is known: gnome-shell gives shown even under
 * another desktop name, and any other process gives hidden even inside a GNOME session. With no
 * process, GNOME as a whole colon-separated desktop entry, in any case, gives shown. A name merely
 * containing GNOME, or empty evidence, gives hidden.
 */
#include "shell/StatusHost.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace tessary {
namespace {

TEST(StatusHost, OnlyGNOMEShowsTheLabelAndTheWatchersProcessOutranksTheDesktopsName) {
    struct Row {
        const char* name;
        // Built as {owner process, desktop name}; an empty process string stands for a process
        // name that could not be read.
        StatusHostEvidence evidence;
        LabelVisibility label;
    };
    // Grouped as measured hosts, then process-against-name conflicts, then rows with no process
    // name.
    const Row rows[] = {
        // As the hosts were measured: the watcher's owner process and the desktop's name.
        {"GNOME Shell with the AppIndicator extension",
         {u"gnome-shell"_s, u"GNOME"_s},
         LabelVisibility::shown},
        {"Plasma 5", {u"kded5"_s, u"KDE"_s}, LabelVisibility::hidden},
        {"Plasma 6", {u"kded6"_s, u"KDE"_s}, LabelVisibility::hidden},
        {"Xfce's tray plugin", {u"panel-6-systray"_s, u"XFCE"_s}, LabelVisibility::hidden},
        {"Xfce's plugin wrapper unnamed", {u"wrapper-2.0"_s, u"XFCE"_s}, LabelVisibility::hidden},
        // The process is the better sign: a desktop name says nothing of who draws the tray.
        {"GNOME Shell under another desktop's name", {u"gnome-shell"_s, u"KDE"_s}, LabelVisibility::shown},
        {"Plasma's watcher inside a GNOME session", {u"kded5"_s, u"GNOME"_s}, LabelVisibility::hidden},
        {"Xfce's panel on Ubuntu's GNOME name",
         {u"xfce4-panel"_s, u"ubuntu:GNOME"_s},
         LabelVisibility::hidden},
        // No process name (another PID namespace): the desktop's name decides.
        {"unknown process on GNOME", {QString(), u"GNOME"_s}, LabelVisibility::shown},
        {"unknown process on Ubuntu's GNOME", {QString(), u"ubuntu:GNOME"_s}, LabelVisibility::shown},
        {"desktop names in another case", {QString(), u"gnome"_s}, LabelVisibility::shown},
        {"unknown process on GNOME Flashback",
         {QString(), u"GNOME-Flashback:GNOME"_s},
         LabelVisibility::shown},
        {"unknown process on KDE", {QString(), u"KDE"_s}, LabelVisibility::hidden},
        {"unknown process on XFCE", {QString(), u"XFCE"_s}, LabelVisibility::hidden},
        {"a name that merely contains GNOME", {QString(), u"NotGNOMEAtAll"_s}, LabelVisibility::hidden},
        {"nothing known: a message must not go unseen", {}, LabelVisibility::hidden},
        {"an unknown watcher on an unknown desktop", {u"snixembed"_s, u"sway"_s}, LabelVisibility::hidden},
    };
    for (const auto& row : rows) {
        // EXPECT rather than ASSERT, so every row is checked after a failure, and the streamed row
        // name tells which one failed.
        EXPECT_EQ(labelVisibility(row.evidence), row.label) << row.name;
    }
}

} // namespace
} // namespace tessary
