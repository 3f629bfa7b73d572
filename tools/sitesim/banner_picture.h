// The picture the site shows in the lobby's banner: a 315 x 54 BMP (the banner's size), drawn
// once in code so the site needs no picture file.
#pragma once

#include <string>

namespace sitesim {

inline constexpr int kBannerWidth = 315;
inline constexpr int kBannerHeight = 54;

// The bytes of a 24-bit BMP: an evening-sky gradient with stage lights and a wave of notes.
std::string LobbyBannerPicture();

}  // namespace sitesim
