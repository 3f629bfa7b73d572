// CXmlParse: the client's one way to read and write XML (site configuration, text table and the
// data files of the lobby and the room), on libxml2 with XPath.
//
// Modes: 1 loads the file named by the source, 2 parses the source itself as XML text, 3 starts
// a new document that Save writes to the source path. Load must succeed before anything else
// returns a node.
//
// The tree looks like the DOM the callers were written for: comment nodes are kept and text
// nodes holding only white space are dropped. Nodes are borrowed pointers into the document:
// they stay valid until this object is destroyed and are never freed by the caller.
// External entities and DTDs are never loaded and the network is never used.
//
// REQUIRES: one object is used by one thread at a time. Different objects may be used on
// different threads.
#pragma once

#include "platform/base/CString.h"

struct _xmlDoc;
struct _xmlNode;
using XmlNodePtr = _xmlNode*;

class CXmlParse {
 public:
  enum Mode { kLoadFile = 1, kParseText = 2, kNewDocument = 3 };

  CXmlParse(const CString& source, int mode);
  virtual ~CXmlParse();
  CXmlParse(const CXmlParse&) = delete;
  CXmlParse& operator=(const CXmlParse&) = delete;

  // False for a missing or malformed file or text, and for an unknown mode. Loading again
  // replaces the document (nodes handed out before become invalid).
  bool Load();

  // The first node in document order that the expression selects, or null (empty expression,
  // no document, a malformed expression, or no match). A selection that yields no node set
  // (a number or a string) is no match either.
  XmlNodePtr SelectSingleNode(const CString& xpath);

  // Every kind of node is returned: elements, comments, text. A null node gives null.
  XmlNodePtr FirstChild(XmlNodePtr node);
  XmlNodePtr NextSibling(XmlNodePtr node);

  // False for an empty name, a null node or a node without attributes (anything but an
  // element). Otherwise true whether or not the attribute exists. The value is copied into
  // buffer only when it exists, is not empty and is shorter than 51,200 characters; a value
  // that does not fit is cut to buffer_size - 1 characters (never inside a surrogate pair) and
  // terminated. Otherwise the buffer keeps what the caller put there.
  bool GetAttribute(XmlNodePtr node, const CString& name, WCHAR* buffer, int buffer_size);

  // Creates the document element; null when the document already has one, without a document,
  // or for a name that is not a valid XML name.
  XmlNodePtr CreateNode(const CString& name);
  // Creates an element under parent (an element or the document); null on the same failures.
  XmlNodePtr AppendChild(XmlNodePtr parent, const CString& name);
  // False for an empty or invalid name, a null node or a node that is not an element.
  bool SetAttribute(XmlNodePtr node, const CString& name, const CString& value);

  // Writes the document as UTF-8 with its declaration to the source path (through a temporary
  // file, so an existing file is replaced whole or not at all). False without a document or
  // when the file cannot be written.
  bool Save();

 private:
  void FreeDocument();

  CString source_;
  int mode_;
  _xmlDoc* doc_ = nullptr;
  XmlNodePtr current_ = nullptr;
};

// The data files' convention: an attribute read into a buffer of 260 units, so at most 259
// characters; empty when absent or empty.
CString ReadDataAttribute(CXmlParse& xml, XmlNodePtr node, const char16_t* name);
