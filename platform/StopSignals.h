// SIGINT and SIGTERM as an event of the main loop: the handler only writes a byte to a socket pair, and the
// loop, on reading it, calls the function it was given. So a program can end the way it chooses (quit its
// loop, say goodbye to the speakers first) instead of being killed where it stands.
//
// Threading: install once, on the main thread, after the QCoreApplication exists; the function runs on the
// main thread, once per burst of signals. It stays installed until the program ends.
#pragma once

#include <functional>

namespace tessary {

// Returns false when the socket pair or a handler could not be set up; the signals then keep their default
// action.
bool callOnStopSignals(std::function<void()> onSignal);

} // namespace tessary
