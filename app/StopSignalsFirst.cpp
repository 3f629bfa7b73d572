// The stop signals' handlers are put in place from the program's pre-initialisation array: the
// loader runs it once the program and its libraries are loaded, before any initialiser of
// theirs (the static objects, which take a noticeable time to make) and long before main. A
// stop that comes while they run then waits in the handlers' pipe, as one before the watcher
// does. Only the program has this array: a library's or a test's would be ignored or unwanted.
#include "app/StopSignals.h"

namespace {

void InstallStopSignalsFirst(int, char**, char**) { InstallStopSignals(); }

}  // namespace

using PreInitFunction = void (*)(int, char**, char**);
[[gnu::section(".preinit_array"), gnu::used]] static const PreInitFunction kStopSignalsFirst =
    InstallStopSignalsFirst;
