// MediaCommand: the keyboard's media keys as the desktop delivers them, below the shell so that the shell's
// media-keys player and the controller share the type without the shell reaching into the controller.
#pragma once

namespace tessary {

enum class MediaCommand { play, pause, toggle, next, previous };

} // namespace tessary
