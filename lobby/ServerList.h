// Server lists as one line of text, their saved form and their order.
//
// Text form: entries separated by ";", fields of an entry by ":": host, port, id, status. A
// missing field reads as 0, numbers are read like _wtol (leading digits, else 0) and keep their
// low 16 (port), 8 (id) and 8 (status) bits: stored lists rely on exactly that. Written as
// "%s:%hu:%d:%d;" per entry.
//
// The saved list is the registry value "ServerAddrs" and the preferred line the DWORD "nettype",
// both under HKEY_CURRENT_USER\<text of "IDS_CONFIG_APPROOT">; the list is read and written only
// while GetServerAddrFlag() is non-zero. UI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "client/ServerEntry.h"
#include "platform/base/CString.h"

// Appends one entry per non-empty entry text, in text order; no duplicate test.
void ParseItemList(std::vector<ServerEntry>& list, const CString& text);
// As ParseItemList, but skips an entry whose host (exact) and port equal an entry already in
// the list.
void ParseServerAddrs(std::vector<ServerEntry>& list, const CString& text);
CString FormatServerList(const std::vector<ServerEntry>& list);

// Sort key of the saved list: servers of the preferred line first, then by ascending line id;
// within a line by host, ascending or descending as the process's coin fell.
struct ServerOrder {
  int32_t preferred = 0;
  bool ascending = true;
  bool operator()(const ServerEntry& a, const ServerEntry& b) const;
};

// The process's coin: drawn once from a fair random source on first use, then the same for
// every sort of the process.
bool ServerOrderAscending();
// Replaces the random source before the first draw, or redraws with it (tests).
void SetServerOrderCoinSource(std::function<bool()> source);

// "ServerAddrs" into `text` when the flag allows and the key opens; otherwise `text` is left
// as it was. True when it was read.
bool ReadServerAddrs(CString& text);
// Sorts `list` in place by ServerOrder {preferred, coin} and writes it as "ServerAddrs" when
// the flag allows and the key opens. True when written.
bool SaveServerAddrs(std::vector<ServerEntry>& list, int32_t preferred);
// The DWORD "nettype": true with its value when the key opens and the value reads.
bool ReadNetType(uint32_t& value);
