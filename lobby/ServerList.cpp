/*
 * Turns server lists into text and back, orders them and keeps them in the registry. Parsing
 * splits the text into entries and then fields, and a callback decides whether each entry joins
 * the list. Saving sorts first, with a direction drawn once and shared under a lock, then formats
 * and writes.
 */
#include "lobby/ServerList.h"

#include <algorithm>
#include <mutex>
#include <random>

#include "shell/CRegisterKey.h"
#include "shell/CTextConfig.h"
#include "shell/ShellValues.h"

namespace {

// _wtol: optional blanks, an optional sign, then decimal digits; anything else ends the number.
long WideToLong(std::u16string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
  // Unsigned, so an overlong run of digits wraps instead of overflowing a signed value.
  unsigned long value = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
    value = value * 10 + static_cast<unsigned long>(text[i] - u'0');
  return negative ? -static_cast<long>(value) : static_cast<long>(value);
}

// Splits at every `separator`, keeping empty parts.
std::vector<std::u16string_view> Split(std::u16string_view text, char16_t separator) {
  std::vector<std::u16string_view> parts;
  size_t begin = 0;
  for (;;) {
    const size_t end = text.find(separator, begin);
    // At the last part the count is npos, which takes the rest of the text. The result is never
    // empty: "a;" gives "a" and "", and an empty text gives one empty part.
    parts.push_back(text.substr(begin, end == std::u16string_view::npos ? end : end - begin));
    if (end == std::u16string_view::npos) break;
    begin = end + 1;
  }
  return parts;
}

template <typename Accept>
void ParseList(std::vector<ServerEntry>& list, const CString& text, Accept accept) {
  for (std::u16string_view part : Split(text.view(), u';')) {
    // The ";" that ends a formatted list leaves an empty last part, which must not become a
    // server.
    if (part.empty()) continue;
    const std::vector<std::u16string_view> fields = Split(part, u':');
    ServerEntry entry;
    // fields[0] exists even without a ":", since Split returns at least one part.
    entry.host = CString(std::u16string(fields[0]));
    // Values keep their low bits, as stored lists expect.
    if (fields.size() > 1) entry.port = static_cast<uint16_t>(WideToLong(fields[1]));
    // For example "h:65537:300:-1" gives port 1, id 44 and status 255.
    if (fields.size() > 2) entry.id = static_cast<uint8_t>(WideToLong(fields[2]));
    if (fields.size() > 3) entry.status = static_cast<uint8_t>(WideToLong(fields[3]));
    // The test sees the entries accepted so far, so duplicates within one text are caught as well
    // as those already in the list.
    if (accept(list, entry)) list.push_back(std::move(entry));
  }
}

std::mutex g_coin_lock;
std::function<bool()> g_coin_source;
int g_coin = -1;  // -1 until drawn

bool OpenAppRoot(CRegisterKey& key) {
  const CString root = GetConfigText(u"IDS_CONFIG_APPROOT");
  return !root.IsEmpty() && key.Create(HKEY_CURRENT_USER, root, KEY_ALL_ACCESS) == ERROR_SUCCESS;
}

}  // namespace

void ParseItemList(std::vector<ServerEntry>& list, const CString& text) {
  ParseList(list, text, [](const std::vector<ServerEntry>&, const ServerEntry&) { return true; });
}

void ParseServerAddrs(std::vector<ServerEntry>& list, const CString& text) {
  ParseList(list, text, [](const std::vector<ServerEntry>& known, const ServerEntry& entry) {
    return std::none_of(known.begin(), known.end(), [&](const ServerEntry& e) {
      return e.port == entry.port && e.host == entry.host;
    });
  });
}

CString FormatServerList(const std::vector<ServerEntry>& list) {
  CString text;
  for (const ServerEntry& e : list)
    text.AppendFormat(u"%s:%hu:%d:%d;", e.host.GetString(), e.port, static_cast<int>(e.id),
                      static_cast<int>(e.status));
  return text;
}

bool ServerOrder::operator()(const ServerEntry& a, const ServerEntry& b) const {
  // With preferred 2, the ids 1, 2, 3 sort as 2, 1, 3. A preferred id that no server has leaves
  // plain ascending order.
  if (a.id != b.id) {
    if (a.id == preferred) return true;
    if (b.id == preferred) return false;
    return a.id < b.id;
  }
  // Descending swaps the operands rather than negating the result: equal hosts must compare false
  // both ways, as std::sort requires.
  return ascending ? a.host.view() < b.host.view() : b.host.view() < a.host.view();
}

bool ServerOrderAscending() {
  std::lock_guard<std::mutex> lock(g_coin_lock);
  if (g_coin < 0) {
    if (g_coin_source) {
      // Runs with g_coin_lock held, so the source must not call ServerOrderAscending or
      // SetServerOrderCoinSource: the mutex is not recursive.
      g_coin = g_coin_source() ? 1 : 0;
    } else {
      std::random_device device;
      g_coin = static_cast<int>(device() & 1u);
    }
  }
  return g_coin == 1;
}

void SetServerOrderCoinSource(std::function<bool()> source) {
  std::lock_guard<std::mutex> lock(g_coin_lock);
  g_coin_source = std::move(source);
  // Forgets the earlier draw, so the next sort asks the new source; an empty source goes back to
  // the random device.
  g_coin = -1;
}

bool ReadServerAddrs(CString& text) {
  if (GetServerAddrFlag() == 0) return false;
  CRegisterKey key;
  if (!OpenAppRoot(key)) return false;
  return key.ReadString(u"ServerAddrs", text) == ERROR_SUCCESS;
}

bool SaveServerAddrs(std::vector<ServerEntry>& list, int32_t preferred) {
  // Sorted before the flag is tested, so the caller's list is in order even when nothing is saved.
  std::sort(list.begin(), list.end(), ServerOrder{preferred, ServerOrderAscending()});
  if (GetServerAddrFlag() == 0) return false;
  CRegisterKey key;
  if (!OpenAppRoot(key)) return false;
  return key.WriteString(u"ServerAddrs", FormatServerList(list)) == ERROR_SUCCESS;
}

bool ReadNetType(uint32_t& value) {
  CRegisterKey key;
  if (!OpenAppRoot(key)) return false;
  // Read into a local first, so `value` keeps its content when the read fails.
  DWORD read = 0;
  if (key.ReadDword(u"nettype", read) != ERROR_SUCCESS) return false;
  value = read;
  return true;
}
