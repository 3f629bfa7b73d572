// Sending a room picture to the site's upload page. The chosen file is read once, by the name
// the chooser gave (its letter case is not resolved again, so a file renamed away is not
// replaced by another one), without blocking and only as a regular file of at most
// kMaxRoomPictureBytes, and only when it is still the file that was at that name when the upload
// was asked for (same device and inode): a link or another file swapped in meanwhile is not
// read. Those bytes are checked as a picture (its signature, then a decode that
// refuses from the header a side over kMaxRoomPictureSide) and the same bytes are sent, so
// neither a huge file nor something that is no picture leaves the computer. Only the file's own
// name goes with it, never its folder. The upload address carries the login's session id: it is
// given to the transfer only and never logged.
//
// Threads: ReadRoomPicture, IsRoomPicture and UploadRoomPicture block (the upload for at most
// its time-out) and may run on any thread; a window starts them on a worker of their own with
// StartRoomPictureUpload, which reports only by posting to the window.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/base/CString.h"
#include "platform/base/win_types.h"

constexpr size_t kMaxRoomPictureBytes = 512 * 1024;
// The room picture is shown 80 × 80 (the setup page's preview, the site's pages): a side of
// 1024 leaves room for any picture made for it and keeps its decode within 4 MiB.
constexpr int kMaxRoomPictureSide = 1024;

enum class RoomPictureResult {
  kSent,
  kUnreadable,   // no such file, no regular file, not the file chosen, or it cannot be read
  kTooLarge,     // over kMaxRoomPictureBytes
  kNotPicture,   // empty, no JPEG, PNG, GIF or BMP that decodes, or a side over the limit
  kBadAddress,   // not an http or https address
  kNotAccepted,  // no answer, or the site refused it
};

// Reads the file into `bytes` and checks it; kSent stands for "ready to send".
RoomPictureResult ReadRoomPicture(const CString& path, std::string* bytes);
// True when the bytes start like a JPEG, PNG, GIF or BMP picture and decode as one whose sides
// are at most kMaxRoomPictureSide.
bool IsRoomPicture(std::string_view bytes);
// The file name without its folder ("\" or "/" separated), "picture" when nothing is left.
CString PictureFileName(const CString& path);
// Reads, checks and posts the picture as the form field "picture" (multipart) to `url`.
RoomPictureResult UploadRoomPicture(const CString& url, const CString& path,
                                    long timeout_ms = 20000);

// Runs UploadRoomPicture on a worker thread of its own. The window gets `message` with wParam
// kRoomPictureChecked once the picture passed its check and is on its way, and always last with
// wParam kRoomPictureDone and the RoomPictureResult in lParam. The worker holds nothing of the
// window: a window destroyed meanwhile is simply not told. False when no worker could start.
constexpr WPARAM kRoomPictureChecked = 1;
constexpr WPARAM kRoomPictureDone = 2;
bool StartRoomPictureUpload(const CString& url, const CString& path, HWND window, UINT message,
                            long timeout_ms = 20000);
// Workers started and not finished yet.
int RoomPictureUploadsRunning();
// Called by every upload worker before it reads the file; null calls nothing. Lets a test hold
// a worker to see the window while it checks.
using RoomPictureCheckHook = void (*)();
void SetRoomPictureCheckHookForTests(RoomPictureCheckHook hook);
