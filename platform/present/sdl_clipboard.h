// The desktop's clipboard through SDL: Install hands the window layer's desktop clipboard hooks
// SDL's clipboard (text as UTF-8 with LF line ends on the desktop, UTF-16 with CR LF in the
// program); Remove takes them back. UI thread, while SDL's video subsystem runs.
#pragma once

#include <string>

namespace platform::present {

void InstallSdlClipboard();
void RemoveSdlClipboard();

// The conversions, for tests.
std::string ClipboardTextForDesktop(const std::u16string& text);
std::u16string ClipboardTextFromDesktop(const std::string& utf8);

}  // namespace platform::present
