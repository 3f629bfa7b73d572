// The plug-ins compiled into the program, registered by the entry function before the main
// window exists: the lobby (type 0). The chat room registers here once it exists; until then a
// room start shows the load-failure message.
#pragma once

void RegisterClientPlugins();
// Frees the heap records of host messages still queued for a window that was destroyed.
void RegisterHostRecordFreers();
