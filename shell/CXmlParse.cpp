/*
 * Load first drops any earlier document, then builds a new one from a file, from text or from
 * nothing; queries and edits work directly on that tree through libxml2 nodes. Names and values
 * are converted from the callers' UTF-16 to UTF-8 on the way in and back on the way out. Save
 * serializes the tree into memory first and writes the file only when that succeeded.
 */
#include "shell/CXmlParse.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlsave.h>
#include <libxml/xpath.h>

#include <mutex>
#include <string>

#include "platform/base/codepage.h"
#include "shell/FileIo.h"

namespace {

constexpr int kMaxAttributeLength = 51200;

// Parsing never reaches outside the given text: no DTD or external entity is loaded, nothing
// goes to the network, and libxml2's own messages stay off the standard error.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

void InitLibxml() {
  static std::once_flag once;
  std::call_once(once, [] { xmlInitParser(); });
}

std::string ToUtf8(const CString& text) { return platform::Utf16ToUtf8(text.view()); }

// The result points into text, so the string must outlive every use of it.
const xmlChar* Xml(const std::string& text) {
  return reinterpret_cast<const xmlChar*>(text.c_str());
}

bool IsBlankText(const xmlNode* node) {
  if (node->type != XML_TEXT_NODE || node->content == nullptr) return false;
  for (const xmlChar* p = node->content; *p; ++p)
    if (*p != ' ' && *p != '\t' && *p != '\r' && *p != '\n') return false;
  return true;
}

// Drops the text nodes that hold only white space, as the DOM the callers expect does.
void DropBlankText(xmlNode* parent) {
  xmlNode* child = parent->children;
  while (child != nullptr) {
    // Taken before the child may be freed, since its next pointer is gone afterwards.
    xmlNode* next = child->next;
    if (IsBlankText(child)) {
      xmlUnlinkNode(child);
      xmlFreeNode(child);
    } else if (child->type == XML_ELEMENT_NODE) {
      DropBlankText(child);
    }
    child = next;
  }
}

// xmlValidateName returns 0 for a valid name; its second argument, 0, allows no blanks around the
// name.
bool IsValidName(const std::string& name) {
  return !name.empty() && xmlValidateName(Xml(name), 0) == 0;
}

}  // namespace

CXmlParse::CXmlParse(const CString& source, int mode) : source_(source), mode_(mode) {
  InitLibxml();
}

CXmlParse::~CXmlParse() { FreeDocument(); }

void CXmlParse::FreeDocument() {
  current_ = nullptr;
  if (doc_ != nullptr) xmlFreeDoc(doc_);
  doc_ = nullptr;
}

bool CXmlParse::Load() {
  FreeDocument();
  std::string bytes;
  // Stays null for a file, so libxml2 picks the encoding from the byte-order mark or the
  // declaration.
  const char* forced_encoding = nullptr;
  switch (mode_) {
    case kLoadFile:
      if (!shell::ReadFileBytes(source_, bytes)) return false;
      break;
    case kParseText:
      // The text is already decoded; a declaration inside it must not re-decode it.
      bytes = ToUtf8(source_);
      forced_encoding = "UTF-8";
      break;
    case kNewDocument:
      // The new document has no root element, which is what lets CreateNode succeed once.
      doc_ = xmlNewDoc(BAD_CAST "1.0");
      return doc_ != nullptr;
    default:
      return false;
  }
  if (bytes.empty()) return false;
  xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
  if (ctxt == nullptr) return false;
  doc_ = xmlCtxtReadMemory(ctxt, bytes.data(), static_cast<int>(bytes.size()), nullptr,
                           forced_encoding, kParseOptions);
  // Read before the context is freed. A document that is not well formed or has no root element is
  // discarded below, so a failed Load leaves doc_ null.
  const bool well_formed = ctxt->wellFormed != 0;
  xmlFreeParserCtxt(ctxt);
  if (doc_ != nullptr && (!well_formed || xmlDocGetRootElement(doc_) == nullptr)) FreeDocument();
  if (doc_ == nullptr) return false;
  DropBlankText(reinterpret_cast<xmlNode*>(doc_));
  return true;
}

XmlNodePtr CXmlParse::SelectSingleNode(const CString& xpath) {
  if (xpath.IsEmpty() || doc_ == nullptr) return nullptr;
  xmlXPathContextPtr ctx = xmlXPathNewContext(doc_);
  if (ctx == nullptr) return nullptr;
  // Relative expressions start at the document node, so "a/b" finds b inside a root element a.
  ctx->node = reinterpret_cast<xmlNode*>(doc_);
  ctx->error = [](void*, auto*) {};  // a malformed expression is just no match
  const std::string expr = ToUtf8(xpath);
  xmlXPathObjectPtr result = xmlXPathEvalExpression(Xml(expr), ctx);
  XmlNodePtr found = nullptr;
  if (result != nullptr && result->type == XPATH_NODESET && result->nodesetval != nullptr &&
      result->nodesetval->nodeNr > 0) {
    found = result->nodesetval->nodeTab[0];
    // Attribute and namespace nodes are not part of the tree the walkers know.
    if (found->type == XML_NAMESPACE_DECL) found = nullptr;
  }
  // Frees the result set but not the tree nodes it lists, so found stays usable. A namespace node
  // is a copy owned by the set and would dangle from here on.
  xmlXPathFreeObject(result);
  xmlXPathFreeContext(ctx);
  current_ = found;
  return found;
}

XmlNodePtr CXmlParse::FirstChild(XmlNodePtr node) {
  // libxml2 keeps an attribute's value as child text nodes, which this hides from callers walking
  // the tree.
  if (node == nullptr || node->type == XML_ATTRIBUTE_NODE) return nullptr;
  return node->children;
}

XmlNodePtr CXmlParse::NextSibling(XmlNodePtr node) {
  if (node == nullptr) return nullptr;
  return node->next;
}

bool CXmlParse::GetAttribute(XmlNodePtr node, const CString& name, WCHAR* buffer, int buffer_size) {
  if (name.IsEmpty() || node == nullptr || node->type != XML_ELEMENT_NODE) return false;
  const std::string key = ToUtf8(name);
  xmlChar* raw = xmlGetProp(node, Xml(key));
  if (raw == nullptr) return true;
  std::u16string value = platform::Utf8ToUtf16(reinterpret_cast<const char*>(raw));
  xmlFree(raw);
  if (value.empty() || value.size() >= kMaxAttributeLength || buffer == nullptr || buffer_size <= 0)
    return true;
  size_t count = value.size();
  // One unit is kept for the terminator: with buffer_size 4, "abcdef" is cut to "abc". A size of 1
  // yields an empty string.
  if (count > static_cast<size_t>(buffer_size - 1)) {
    count = static_cast<size_t>(buffer_size - 1);
    // Never leave half of a surrogate pair at the end.
    if (count > 0 && value[count - 1] >= 0xD800 && value[count - 1] <= 0xDBFF) --count;
  }
  value.copy(buffer, count);
  buffer[count] = 0;
  return true;
}

XmlNodePtr CXmlParse::CreateNode(const CString& name) {
  // xmlDocSetRootElement would replace an existing root, so that case is refused first.
  if (doc_ == nullptr || xmlDocGetRootElement(doc_) != nullptr) return nullptr;
  const std::string tag = ToUtf8(name);
  if (!IsValidName(tag)) return nullptr;
  xmlNode* node = xmlNewDocNode(doc_, nullptr, Xml(tag), nullptr);
  if (node == nullptr) return nullptr;
  xmlDocSetRootElement(doc_, node);
  return node;
}

XmlNodePtr CXmlParse::AppendChild(XmlNodePtr parent, const CString& name) {
  if (doc_ == nullptr || parent == nullptr) return nullptr;
  if (parent->type == XML_DOCUMENT_NODE) return CreateNode(name);
  if (parent->type != XML_ELEMENT_NODE || parent->doc != doc_) return nullptr;
  const std::string tag = ToUtf8(name);
  if (!IsValidName(tag)) return nullptr;
  return xmlNewChild(parent, nullptr, Xml(tag), nullptr);
}

bool CXmlParse::SetAttribute(XmlNodePtr node, const CString& name, const CString& value) {
  if (node == nullptr || node->type != XML_ELEMENT_NODE) return false;
  const std::string key = ToUtf8(name);
  if (!IsValidName(key)) return false;
  const std::string text = ToUtf8(value);
  return xmlSetProp(node, Xml(key), Xml(text)) != nullptr;
}

bool CXmlParse::Save() {
  if (doc_ == nullptr) return false;
  xmlBufferPtr buffer = xmlBufferCreate();
  if (buffer == nullptr) return false;
  xmlSaveCtxtPtr save = xmlSaveToBuffer(buffer, "UTF-8", XML_SAVE_FORMAT);
  bool ok = save != nullptr && xmlSaveDoc(save, doc_) >= 0;
  // Closing flushes the remaining output, so it comes before the buffer is read. The call stands
  // first in the condition so that it runs even after a failed save.
  if (save != nullptr) ok = xmlSaveClose(save) >= 0 && ok;
  std::string bytes;
  if (ok)
    bytes.assign(reinterpret_cast<const char*>(xmlBufferContent(buffer)),
                 static_cast<size_t>(xmlBufferLength(buffer)));
  xmlBufferFree(buffer);
  return ok && shell::WriteFileBytes(source_, bytes);
}

CString ReadDataAttribute(CXmlParse& xml, XmlNodePtr node, const char16_t* name) {
  constexpr int kValueBuffer = 260;
  // Zeroed because GetAttribute leaves the buffer alone for an absent or empty attribute, yet
  // still returns true; the result is then an empty string. A value of 300 plain letters comes
  // back as its first 259.
  WCHAR buffer[kValueBuffer] = {};
  xml.GetAttribute(node, name, buffer, kValueBuffer);
  return CString(buffer);
}
