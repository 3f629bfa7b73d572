// A seal's stamp as the room shows it beside a stamped member's name and in the line that tells
// the room: the seal's name in red inside a red frame on white, 44 x 20 pixels (the size the
// member list draws it at), written as a PNG.
#pragma once

#include <string>

namespace skingen {

constexpr int kSealWidth = 44;
constexpr int kSealHeight = 20;

// False when the picture cannot be written.
bool WriteSealPicture(const std::u16string& name, const std::string& png_path);

}  // namespace skingen
