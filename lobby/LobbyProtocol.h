// The lobby conversation's building blocks that need no window: the requests the lobby sends,
// the own user's record from a login answer.
#pragma once

#include <cstdint>
#include <string>

#include "client/RoomUser.h"
#include "client/ServerErrorText.h"  // LobbyErrorText
#include "kycom/msg/gep_msg_records.h"
#include "platform/base/CString.h"

// Result codes that the lobby treats on their own.
inline constexpr int32_t kResultVersionTooOld = static_cast<int32_t>(0x8001001E);
inline constexpr int32_t kResultTimeout = static_cast<int32_t>(0x80010012);
inline constexpr int32_t kResultWrongPassword = static_cast<int32_t>(0x800A0002);
inline constexpr int32_t kResultAccountFrozen = static_cast<int32_t>(0x800A000B);

// The client version the hello request announces.
inline constexpr uint8_t kClientVersionMajor = 1;
inline constexpr uint8_t kClientVersionMinor = 4;
inline constexpr uint16_t kClientVersionRevision = 0;
inline constexpr uint16_t kClientVersionBuild = 11;

// Hello (16): the session's account name (empty for probes) and the adapter's MAC text.
gep_msg_16 BuildHelloRequest(const CString& account, const CString& mac);
// Login (18): the proof, and the introducer when it has 1 to 19 characters.
gep_msg_18 BuildLoginRequest(const std::string& proof, const CString& introducer);
// Password change (22): digests of the current and the new password, never the passwords.
gep_msg_22 BuildPasswordChange(const CString& current, const CString& next);

// Copies the login answer's user into the own record (id as 64-bit text, nick, profile
// texts, kind, level, head picture and the lobby values) and settles the head picture number.
void FillOwnUserFromLogin(OwnUser& user, const gep_user_profile& profile);

// The value after "name=" up to the next ";" of a keyed push; empty without a ";".
CString KeyedPushName(const CString& value);

// The daily system message: shown when the last one (LastShowHint, server seconds) was on
// another day than `serverTime`, when none was recorded, or when the address asks for it every
// time ("?flag=" followed by 1).
bool ShouldShowDailyMessage(const CString& url, bool haveLast, uint32_t lastShowHint,
                            uint32_t serverTime);
