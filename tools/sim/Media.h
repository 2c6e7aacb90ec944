// What a simulated speaker reports about its playback: the transport state and position as of a given
// simulator time, the transport actions its source allows, and the argument lists of GetMediaInfo and
// GetPositionInfo with the URI and DIDL-Lite forms real players use for each kind of source.
//
// Threading: pure functions over a Speaker value; called on the simulator thread under the state lock.
#pragma once

#include "tools/sim/Household.h"
#include "tools/sim/Soap.h"

#include <QStringList>

namespace tessary::sim {

// TRANSITIONING while a started stream is still "connecting", else the stored state.
TransportState reportedTransport(const Speaker& speaker, qint64 nowMs);
qint64 positionMs(const Speaker& speaker, qint64 nowMs);
// Keeps the position counting from now on; call before every change of transport state or track.
void settlePosition(Speaker& speaker, qint64 nowMs);

// The track being played: of the queue, or the one set as the source; none for other sources.
const Track* currentTrack(const Speaker& speaker);

// "Set, Stop, Pause, Play, ..." as the source allows.
QStringList transportActions(const Speaker& speaker);

Arguments mediaInfo(const Speaker& speaker);
// What a group member reports as its media: the coordinator it follows, x-rincon:RINCON_...
Arguments memberMediaInfo(const Speaker& coordinator);
Arguments positionInfo(const Speaker& speaker, qint64 nowMs);

// A DIDL-Lite document with the namespaces players declare around `content` (escaped XML).
QString didlLite(const QString& content);
// "<name>value</name>" with the value escaped.
QString element(const QString& name, const QString& value);

// "H:MM:SS", as in TrackDuration and RelTime.
QString clockText(qint64 ms);

} // namespace tessary::sim
