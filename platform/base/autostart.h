// The desktop's autostart entries (XDG autostart: $XDG_CONFIG_HOME/autostart/<name>.desktop,
// else ~/.config/autostart), the Linux form of a program listed under the user's "Run" key.
//
// The entry's file name is the given name reduced to letters, digits, '.', '-' and '_' (any
// other character becomes '_'), so a name can never reach another folder. The entry starts the
// program at `executable`, quoted as the desktop entry format asks. Files are replaced
// atomically. Safe from any thread.
#pragma once

#include <string>

namespace platform {

// The entry's path for a name; empty when the name has no usable character or no folder is
// known.
std::string AutostartEntryPath(const std::u16string& name);
// Writes the entry; false when it cannot be written or the path cannot be expressed.
bool WriteAutostartEntry(const std::u16string& name, const std::string& executable);
// Removes the entry; true when it is gone afterwards.
bool RemoveAutostartEntry(const std::u16string& name);

}  // namespace platform
