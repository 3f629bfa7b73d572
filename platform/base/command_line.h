// The process's command line, kept from main's argument vector.
//
// The program's entry point hands its argv to SetCommandLineArgs once, before any window
// exists. Arguments are UTF-8 on Linux and are kept as UTF-16; an argument that is not valid
// UTF-8 is kept with U+FFFD in place of each bad sequence, never dropped, so argument positions
// stay as the user gave them.
//
// GetCommandLineW rebuilds the one-line form code written for Windows parses: every argument
// (argv[0] included) in double quotes, one blank between them. A double quote inside an
// argument is written \" and backslashes right before a quote are doubled, so splitting the
// line the Windows way gives the arguments back unchanged.
//
// Threads: set once on the main thread before other threads start; read from any thread.
#pragma once

#include <vector>

#include "platform/base/CString.h"
#include "platform/base/win_types.h"

void SetCommandLineArgs(int argc, char** argv);
// argv[0] included; empty before SetCommandLineArgs.
const std::vector<CString>& CommandLineArgs();
// Never null; "" before SetCommandLineArgs.
LPCWSTR GetCommandLineW();
