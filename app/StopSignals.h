// Stop signals: SIGTERM, SIGINT and SIGHUP end the program the way the exit dialog's "exit"
// does (the main window gets WM_CLOSE, the loop ends, every window is destroyed and saves what
// it keeps), instead of killing it where it stands.
//
// The handler only writes one byte to a pipe; a watcher thread of its own reads the pipe and
// posts the close to the front of the UI thread's queue (ahead of what waits there), so nothing
// that takes a lock or allocates runs in the handler. A second stop signal while the first is being
// handled ends the program at once, as the default action would.
#pragma once

// Installs the handlers and starts the watcher, once per process; later calls do nothing.
// Call from the UI thread before the message loop runs. False when the pipe or the thread
// cannot be had (the default actions stay then).
bool InstallStopSignals();

// How many stops the watcher has handed to the UI thread's queue so far.
int StopSignalsForwarded();
