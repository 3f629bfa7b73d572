// Start-up timing on request: with PLINOVO_STARTUP_TRACE set, each mark prints one line to
// stderr with the wall clock (CLOCK_REALTIME, so a launcher can subtract its own launch time),
// the CPU time of the whole process since exec (the dynamic loader and static initialisers
// included) and of the calling thread. With PLINOVO_STARTUP_STOP_AT set to a phase's name the
// process stops itself (SIGSTOP) at that mark, so that a debugger, or a signal sent before
// SIGCONT, finds it exactly there. Without the variables a mark costs one cached load.
#pragma once

namespace platform::base {

// Prints "startup <phase> wall_ns=... process_cpu_ns=... thread_cpu_ns=..." when traced; stops
// the process when it is the phase to stop at.
void StartupMark(const char* phase);

}  // namespace platform::base
