// SonosClient: the speaker protocol as the rest of the program sees it, one operation per thing the program
// asks of or tells a speaker. Each operation names the speaker by its address (text, no port), sends UPnP
// actions through SOAPClient and turns the reply into a typed value. Every operation completes with its
// value or a SonosFailure: a SonosError, or the cancellation of the awaiting job passed on unchanged. Only
// playFavorite retries, and only playFavorite logs.
//
// Threading: operations are awaited from jobs on the main thread; any number may run at once. Lifetime: a
// plain immutable value (the controller keeps one for the whole run); each started operation holds its own
// copy of what it needs, so a task may outlive the client it came from.
#pragma once

#include "SonosKit/Favorites.h"
#include "SonosKit/HTTPTransport.h"
#include "SonosKit/PlaybackState.h"
#include "SonosKit/SOAPClient.h"
#include "SonosKit/SonosError.h"
#include "SonosKit/Topology.h"
#include "platform/Clock.h"
#include "platform/Result.h"
#include "platform/Sleep.h"
#include "platform/Task.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tessary {

class SonosClient {
public:
    // The waits of playFavorite: after setting the source, and between Play attempts refused with 701.
    static constexpr Duration settleWait = std::chrono::milliseconds(200);
    static constexpr Duration retryWait = std::chrono::milliseconds(500);
    static constexpr int playAttempts = 4;

    // `sleep` makes the waits of playFavorite; tests inject their own to watch or refuse them.
    explicit SonosClient(std::shared_ptr<HTTPTransport> transport, SleepFunction sleep = runtimeSleep());

    // AVTransport commands; the reply body is not read.
    Task<SonosResult<void>> play(QString ip) const;
    Task<SonosResult<void>> pause(QString ip) const;
    Task<SonosResult<void>> stop(QString ip) const;
    Task<SonosResult<void>> next(QString ip) const;
    Task<SonosResult<void>> previous(QString ip) const;
    Task<SonosResult<void>> setPlayMode(PlayMode mode, QString ip) const;

    // A state text outside the five known ones, or none at all, is `unknown`, not an error.
    Task<SonosResult<TransportState>> transportState(QString ip) const;
    Task<SonosResult<MediaInfo>> mediaInfo(QString ip) const;
    Task<SonosResult<TrackInfo>> trackInfo(QString ip) const;
    // The names as the speaker writes them ("Play", "X_DLNA_SeekTime"); none reported is the empty set.
    Task<SonosResult<QSet<QString>>> transportActions(QString ip) const;
    // Absent for a mode text outside the six known ones; a reply without one is malformed.
    Task<SonosResult<std::optional<PlayMode>>> playMode(QString ip) const;

    // 0-100: a reported value outside is clamped; one that is no integer is malformed.
    Task<SonosResult<int>> speakerVolume(QString ip) const;
    Task<SonosResult<int>> groupVolume(QString ip) const;
    Task<SonosResult<bool>> isMuted(QString ip) const;

    // Sends the action to every address at once and waits until all have answered or failed; one failure
    // does not stop the others. Fails with the failure that came first in time. The volume is clamped to
    // 0-100 first. No address: success without a request.
    Task<SonosResult<void>> setVolume(int volume, QStringList ips) const;
    Task<SonosResult<void>> setMute(bool muted, QStringList ips) const;

    Task<SonosResult<Topology>> topology(QString ip) const;

    // The household's favorites, as the one Browse reply lists them (at most the first 100).
    Task<SonosResult<QList<Favorite>>> favorites(QString ip) const;

    // Makes the group of the coordinator play the favorite: a container goes through the coordinator's queue,
    // anything else becomes the source directly. Play is then tried up to playAttempts times while the
    // speaker answers 701 (transition not available), which it does while a new source is still loading; a
    // last 701 counts as success. `coordinatorUUID` is bare, without "uuid:".
    Task<SonosResult<void>> playFavorite(Favorite favorite, QString coordinatorIP,
                                         QString coordinatorUUID) const;

    const SOAPClient& soap() const { return soap_; }

private:
    SOAPClient soap_;
    SleepFunction sleep_;
};

} // namespace tessary
