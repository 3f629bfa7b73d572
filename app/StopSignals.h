// Stop signals: SIGTERM, SIGINT and SIGHUP end the program the way the exit dialog's "exit"
// does (the main window gets WM_CLOSE, the loop ends, every window is destroyed and saves what
// it keeps), instead of killing it where it stands; a stop before the main window exists ends
// the start with the same code, and a stop at any later moment of the end leaves that code too.
//
// The handler only writes one byte to a pipe; a watcher thread of its own reads the pipe and
// posts the close to the front of the UI thread's queue (ahead of what waits there), so nothing
// that takes a lock or allocates runs in the handler. A second stop signal while the first is
// being handled ends the program at once, as the default action would.
//
// The handlers are installed before the first initialiser of the program and its libraries
// (from the program's pre-initialisation array), and the stop signals are unblocked there (a
// program started with them blocked has them waiting from before its first instruction); a
// stop taken before the watcher runs waits in the pipe. The watcher is one of the
// program's workers (platform/base/worker_threads.h): the program's end stops and joins it.
#pragma once

// Installs the handlers, once per process; later calls do nothing. Safe before the static
// initialisers have run (it needs none of their objects). False when the pipe cannot be had
// (the default actions stay then).
bool InstallStopSignals();

// Starts the watcher, once; a taken stop ends the main window, or before it exists the loop with
// `quit_code`. Call from the UI thread once threads may start (after the heap policy). False
// when the thread cannot be had.
bool WatchStopSignals(int quit_code);

// Whether a stop signal came since InstallStopSignals (safe from any thread).
bool StopSignalTaken();

// How many stops the watcher has handed to the UI thread's queue so far.
int StopSignalsForwarded();
