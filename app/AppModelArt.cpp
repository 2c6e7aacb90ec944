// Album art for the media keys' player: the picture of the track shown, from the art cache. What the cache
// has is shown with the poll that names it; a picture still to be fetched comes in its own job, so neither
// the poll nor the event loop waits for it, and it is shown only if the same track is still shown then.
#include "app/AppModel.h"

#include "core/Targets.h"

namespace tessary {

void AppModel::followArt(const Target& target, const std::optional<QString>& before,
                         Generation::Ticket generation) {
    const auto& artURI = state_.nowPlaying.artURI;
    // Nobody shows art while the media keys are off; the next poll after they are on asks for it.
    if (!art_ || !artURI || !state_.settings.mediaKeys) {
        state_.artFileURL.reset();
        return;
    }
    // The track's art is read where the track was: at the coordinator.
    const QString host = commandIP(target);
    if (artURI != before) {
        state_.artFileURL = art_->cachedURL(host, *artURI);
    }
    // Asked again after every poll while it is missing: the cache answers from memory while a fetch runs or
    // after one failed, and fetches again once its retry time has passed.
    if (!state_.artFileURL) {
        artJobs_.spawn(resolveArt(target, *artURI, generation));
    }
}

Task<void> AppModel::resolveArt(Target target, QString artURI, Generation::Ticket generation) {
    const auto url = co_await art_->artURL(commandIP(target), artURI);
    const bool current = co_await stillCurrent(generation);
    if (!url || !current || !isActive(target) || state_.nowPlaying.artURI != artURI ||
        state_.artFileURL == url) {
        co_return;
    }
    state_.artFileURL = url;
    publish();
}

} // namespace tessary
