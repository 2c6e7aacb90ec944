// Output: what tessary-cli prints for each kind of value, as text and as JSON. Pure functions; the program's
// entry writes their result to standard output.
//
// Text is line-oriented for scripts: fields separated by tabs, one record per line (a tab or line break
// inside a field becomes a space). The program makes both forms safe for a terminal as it prints them
// (TerminalText.h). JSON keeps the speakers' own words for states and modes ("PLAYING",
// "SHUFFLE_NOREPEAT"), the case names of kinds ("playlist", "group"), and null for absent values.
#pragma once

#include "SonosKit/Discovery.h"
#include "SonosKit/Favorites.h"
#include "SonosKit/Topology.h"
#include "app/PollTargetState.h"
#include "core/Targets.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <vector>

namespace tessary::cli {

QString caseName(TargetKind kind);

QString devicesText(const std::vector<SonosDevice>& devices);
QJsonArray devicesJson(const std::vector<SonosDevice>& devices);

QString targetsText(const std::vector<Target>& targets);
QJsonArray targetsJson(const std::vector<Target>& targets);

QString topologyText(const Topology& topology);
QJsonObject topologyJson(const Topology& topology);

QString favoritesText(const QList<Favorite>& favorites);
QJsonArray favoritesJson(const QList<Favorite>& favorites);

// `status`: what one poll read of the target labelled `label`.
QString statusText(const QString& label, const PolledState& state);
QJsonObject statusJson(const PolledState& state);

// `watch`: the lines of `now` that differ from the line at the same place in `shown` (every line of `now`
// when nothing was shown yet), in their order. Both are status blocks, which always have the same rows.
QString changedLines(const QString& shown, const QString& now);

} // namespace tessary::cli
