// SIGINT and SIGTERM end the program through the event loop, as Quit does, instead of killing it where it
// stands. The handler only writes a byte to a pipe; the loop reads it and calls `quit`, the same path as the
// menu's Quit (which first tells the speakers we leave).
//
// Threading: install once on the main thread, after the application object exists; it lives until the
// program ends.
#pragma once

#include <functional>

namespace tessary {

// Returns false when the pipe or a handler could not be set up; the signals then keep their default action.
bool quitOnSignals(std::function<void()> quit);

} // namespace tessary
