/*
 * Fetches the filter word list from the site and hands it to a window as a posted message. The
 * request runs the fetch with retries, parses the answer's XML into words, and posts the result
 * whether or not it succeeded. The list travels as a raw pointer in the message, so ownership
 * passes with it.
 */
#include "lobby/WordFilter.h"

#include <libxml/tree.h>

#include <memory>

#include "lobby/LobbyResourceMessages.h"
#include "client/LobbyWebAddress.h"
#include "platform/base/codepage.h"
#include "platform/wnd/posted_records.h"
#include "shell/CXmlParse.h"
#include "shell/TextUtil.h"

namespace {

CString NodeText(XmlNodePtr node) {
  xmlChar* content = xmlNodeGetContent(node);
  if (content == nullptr) return CString();
  const std::string utf8(reinterpret_cast<const char*>(content));
  // libxml2 allocated the content and the caller must free it; the text has been copied by now.
  xmlFree(content);
  CString text(platform::Utf8ToUtf16(utf8));
  if (text.GetLength() > kMaxFilterWordLength) text.Truncate(kMaxFilterWordLength);
  return text;
}

void FreeFilterWordsMessage(UINT, WPARAM, LPARAM lparam) { FreeFilterWords(lparam); }

}  // namespace

CString WordFilterAddress(const CString& base) {
  // Stays empty without a base, which FetchFilterWords takes as nothing to fetch.
  if (base.IsEmpty()) return CString();
  return base + u"?guid=" + EncodedGuid();
}

bool ParseFilterWords(const CString& text, FilterWords* words) {
  words->clear();
  // An answer without the closing tag, such as one cut short, is refused before parsing.
  // "<filters></filters>" passes and gives an empty list.
  if (text.Find(u"</filters>") < 0) return false;
  CXmlParse xml(text, CXmlParse::kParseText);
  if (!xml.Load()) return false;
  XmlNodePtr root = xml.SelectSingleNode(u"filters");
  for (XmlNodePtr node = xml.FirstChild(root); node != nullptr; node = xml.NextSibling(node)) {
    // Skips the text nodes that line breaks between the elements produce, and elements of other
    // names.
    if (node->type == XML_ELEMENT_NODE && xmlStrcmp(node->name, BAD_CAST "filter") == 0)
      words->push_back(NodeText(node));
  }
  return true;
}

int FetchFilterWords(const CString& address, const TextFetch& fetch, FilterWords* words) {
  words->clear();
  if (address.IsEmpty()) return 0;
  CString answer;
  // Only an empty answer is tried again; one that arrives but does not parse ends the request with
  // 0.
  for (int attempt = 0; attempt < kFilterAttempts && answer.IsEmpty(); ++attempt)
    answer = fetch(address);
  if (answer.IsEmpty()) return 0;
  Utf8ToAnsi(answer);
  return ParseFilterWords(answer, words) ? 1 : 0;
}

int RunWordFilterRequest(const CString& address, WorkerMailbox& mailbox, const TextFetch& fetch) {
  auto words = std::make_unique<FilterWords>();
  // Once the window is going nobody waits for the list: the attempts left end at once, so the
  // window's join never waits for more than the attempt under way.
  const int read = FetchFilterWords(
      address, [&](const CString& url) { return mailbox.IsOpen() ? fetch(url) : CString(); },
      words.get());
  // From here the message owns the list, and FreeFilterWords must delete it once, also when `read`
  // is 0 and the list is empty.
  const LPARAM list = reinterpret_cast<LPARAM>(words.release());
  mailbox.PostRecords(WM_LOBBY_FILTER_WORDS, static_cast<WPARAM>(read), list,
                      &FreeFilterWordsMessage);
  // Returns the local copy: the list may already be freed by its receiver.
  return read;
}

void FreeFilterWords(LPARAM list) { delete reinterpret_cast<FilterWords*>(list); }
