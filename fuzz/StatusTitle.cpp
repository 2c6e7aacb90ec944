// The status title from arbitrary texts: speaker label, the raw media and track fields a speaker reports
// (cleaned into now playing) and a transient message; the first bytes choose the settings, transport and
// volume, NUL bytes separate the texts. Without a transient message the title keeps within its budget.
#include "core/StatusTitle.h"
#include "fuzz/FuzzInput.h"

#include <optional>

namespace {

std::optional<QString> optionalField(tessary::fuzz::Input& input) {
    if (input.atEnd()) {
        return std::nullopt;
    }
    return input.field();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tessary;
    fuzz::Input input(data, size);
    const uint8_t flags = input.choice();
    const uint8_t state = input.choice();
    const uint8_t volume = input.choice();

    StatusTitleInput title;
    title.settings = Settings{
        .showSpeakerName = (flags & 1) != 0,
        .showVolume = (flags & 2) != 0,
        .showSource = (flags & 4) != 0,
        .showTitle = (flags & 8) != 0,
        .showArtist = (flags & 16) != 0,
    };
    title.volumeShown = (flags & 32) != 0;
    const bool transient = (flags & 64) != 0;
    title.transport = static_cast<TransportState>(state % 5);
    if (volume <= 100) {
        title.volume = volume;
    }
    title.targetLabel = optionalField(input);
    MediaInfo media{.uri = optionalField(input), .title = optionalField(input)};
    TrackInfo track{.uri = optionalField(input),
                    .title = optionalField(input),
                    .artist = optionalField(input),
                    .streamContent = optionalField(input)};
    title.nowPlaying = nowPlaying(media, track);
    for (const auto& text : {title.nowPlaying.source, title.nowPlaying.title, title.nowPlaying.artist}) {
        // What now playing keeps is already clean.
        fuzz::check(!text || cleanDisplayText(text) == text);
    }
    if (transient) {
        title.transient = optionalField(input);
    }
    const QString shown = statusTitle(title);
    fuzz::check(title.transient || graphemeCount(shown) <= kStatusTitleBudget);
    return 0;
}
