// LobbySettings: the lobby's per-user settings record and the files it lives in.
//
// "config.dat" (user data folder) holds the lobby's choices as a plain profile file read and
// written key by key; the per-user room file ("<user data folder><user id>/room.dat") holds the
// private-mic choice in [PriMic]; the registry value "Netinterface" under the application root
// holds the site's domain. The record also carries the lobby's URL table: the default entries
// are built here from the site host and the introducer, the lobby protocol adds the server's.
//
// One record lives inside the lobby window; the options dialog and the room read it by pointer.
// UI thread only.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "client/FaceCatalogue.h"
#include "platform/base/CString.h"

struct LobbySettings {
  int32_t autoLogin = 0;
  int32_t startRun = 0;
  int32_t openSound = 0;
  int32_t sendStreamType = 0;  // 0 automatic, 1 UDP, 2 TCP
  int32_t recvStreamType = 0;
  int32_t manualMic = 2;  // 2 until read for an eligible user
  CString bannerUrl;
  CString introducer;
  CString setupName;
  std::map<CString, CString> urls;
  CString netInterface;
  std::vector<CString> filterWords;  // the site's filtered words, file order
  FaceCatalogue faces;               // emoticon groups by name (FaceCatalogue.h)

  // The address stored under `key`, or the empty text.
  CString GetUrl(const CString& key) const;
};

// The path of "config.dat" (its folder is created).
CString GetConfigDatPath();
// The per-user room file of the user whose id text is `user_id_text` (its folder is created).
CString GetRoomDatPath(const CString& user_id_text);

// Reads "config.dat" and, when `netInterface` is still empty, the registry or the text table,
// into `settings` and `personal_path` ("Sysconfig" "path"); then BuildDefaultUrls.
void LoadLobbySettings(LobbySettings& settings, CString& personal_path);
// Writes the flags and stream types to "config.dat" in one atomic write and `netInterface` to
// the registry; then BuildDefaultUrls. False (and a log line) when the file could not be written.
bool SaveLobbySettings(LobbySettings& settings, CString& personal_path);
// The values SaveLobbySettings writes, to tell whether anything changed since the last save.
struct SavedLobbyValues {
  int32_t autoLogin = 0, startRun = 0, openSound = 0, sendStreamType = 0, recvStreamType = 0;
  CString netInterface;
  bool operator==(const SavedLobbyValues&) const = default;
};
SavedLobbyValues SavedValuesOf(const LobbySettings& settings);
// The defaults that follow every load and save: introducer and personal folder when empty, the
// banner address and the entries "reg", "pwd", "loginurl", "product", "idx" rebuilt from the
// site host (so they never carry the introducer twice). Also run when the site's domain
// changes.
void BuildDefaultUrls(LobbySettings& settings, CString& personal_path);

// A value placed in a query: every byte of its UTF-8 form outside the unreserved characters
// ("A-Z a-z 0-9 - _ . ~") is percent-encoded, so "&", "#" or "=" cannot change the request.
CString QueryValue(const CString& value);

// "Media" "send" (kind 1) or "recv" (kind 2) written at once; false for another kind.
bool WriteStreamType(int kind, int32_t value);
// "PriMic" "manualmic" of the user's room file: the value, 0 when absent or not a number.
int32_t ReadManualMic(const CString& user_id_text);
void WriteManualMic(const CString& user_id_text, int32_t value);
