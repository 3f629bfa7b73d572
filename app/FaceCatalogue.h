// The emoticon catalogue: groups of faces read from the enciphered "face.xml" of a face folder.
//
// The plain text is XML: "Faces/Face" elements with "name" and "type", each holding child
// elements with "pic", "tip" and "index". A face is kept only when its picture exists in the
// face folder; a group whose pictures are all missing is kept empty. A later group with the
// name of an earlier one is dropped.
//
// The catalogue is built apart and handed over whole, so a reader never sees half of one.
// Safe on any thread (each call works on its own objects).
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "platform/base/CString.h"

// A plain record the room's face picker copies as a whole; every text is cut to fit and
// terminated.
struct FaceItem {
  int32_t index = 0;
  int32_t type = 0;
  WCHAR name[64] = {};
  WCHAR tip[64] = {};
  WCHAR pic[256] = {};
  WCHAR path[256] = {};
};

using FaceCatalogue = std::map<CString, std::vector<FaceItem>>;

// Copies at most `limit` characters of `text` into `field` (of `capacity` units) and terminates.
void CopyFaceField(WCHAR* field, size_t capacity, const CString& text, size_t limit);

// Parses the plain catalogue; `folder` holds the pictures (Windows form, no trailing "\").
// False, with `faces` untouched, when the text is not XML.
bool ParseFaceCatalogue(const CString& text, const CString& folder, FaceCatalogue* faces);

// Reads `folder`\face.xml through the enciphered-file reader (plain text up to 204800 bytes,
// UTF-8) and parses it. False when the file is missing, unreadable or not XML.
bool ReadFaceCatalogue(const CString& folder, FaceCatalogue* faces);
