// Album art as simulated speakers serve it under /art/: a few small pictures, and the pictures a client must
// refuse or outlast: one over 2 MiB, one answered only after the client's timeout, and a page that is no
// picture under a picture's name. A track names one of them (or any URL) as its upnp:albumArtURI.
//
// Threading: pure functions; the pictures are made once, on first use, from any thread.
#pragma once

#include "tools/sim/Exchange.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace tessary::sim {

// The folder the pictures are served from.
inline constexpr QLatin1String kArtFolder{"/art/"};

// How long /art/slow.png waits before it answers: past the 5 s a client gives a speaker's request.
inline constexpr int kSlowArtDelayMs = 8000;

// The answer to a GET of `path` when it names a picture under /art/; absent for any other path. An unknown
// picture is a 404, as a speaker answers for art it no longer has.
std::optional<Reply> artReply(const Speaker& speaker, const QString& path);

// The bytes of a picture by its name under /art/ ("blue.png"); absent for an unknown name.
std::optional<QByteArray> artPicture(const QString& name);

} // namespace tessary::sim
