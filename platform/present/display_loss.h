// A display connection that breaks (the X server ended, the session closed) ends the program.
//
// Xlib's own answer is to call exit(), which runs the static destructors, and tearing SDL's
// windows down there waits for replies on the dead connection for ever, spinning a processor.
// The program instead lets the settings still being saved reach the disk, removes its forwarding
// pages, and ends at once without touching the display again.
//
// Threads: the handler runs on whichever thread found the connection broken.
#pragma once

namespace platform::present {

// Installs the handler for every X11 connection of the process; later calls do nothing.
void EndProgramWhenTheDisplayIsLost();

}  // namespace platform::present
