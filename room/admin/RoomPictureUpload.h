// Sending a room picture to the site's upload page. The file is read with a size cap and
// checked as a picture (its signature, then a full decode) before anything is sent, so neither a
// huge file nor something that is no picture leaves the computer. Only the file's own name goes
// with it, never its folder. The upload address carries the login's session id: it is given to
// the transfer only and never logged.
//
// PostRoomPicture blocks for at most its time-out; the checks run on the UI thread (the
// decoder's bitmaps belong to it).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/base/CString.h"

constexpr size_t kMaxRoomPictureBytes = 512 * 1024;

enum class RoomPictureResult {
  kSent,
  kUnreadable,   // no such file, or it cannot be read
  kTooLarge,     // over kMaxRoomPictureBytes
  kNotPicture,   // empty, or no JPEG, PNG, GIF or BMP that decodes
  kBadAddress,   // not an http or https address
  kNotAccepted,  // no answer, or the site refused it
};

// Reads the file into `bytes` and checks it; kSent stands for "ready to send".
RoomPictureResult ReadRoomPicture(const CString& path, std::string* bytes);
// True when the bytes start like a JPEG, PNG, GIF or BMP picture and decode as one.
bool IsRoomPicture(std::string_view bytes);
// The file name without its folder ("\" or "/" separated), "picture" when nothing is left.
CString PictureFileName(const CString& path);
// Reads, checks and posts the picture as the form field "picture" (multipart) to `url`.
RoomPictureResult UploadRoomPicture(const CString& url, const CString& path,
                                    long timeout_ms = 20000);
