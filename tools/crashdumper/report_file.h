// Reading and replacing the UTF-16LE report file. REQUIRES: the caller holds the report lock
// (shell/CrashFiles.h), so no crashing process appends meanwhile.
#pragma once

#include <functional>
#include <string>

namespace crashdumper {

// Reads 'name' in the folder 'folder' (a descriptor), lets 'edit' change the text, and when it
// returns true replaces the file with the new text: written to a new file in the same folder,
// flushed, then renamed over the old one, so a reader sees the old report or the new one,
// never a part. 0 when done or nothing changed, 1 on a failure (the old report stays).
int CompleteReport(int folder, const char* name,
                   const std::function<bool(std::u16string& report)>& edit);

}  // namespace crashdumper
