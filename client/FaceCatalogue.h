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
#include <memory>
#include <vector>

#include "platform/base/CString.h"

// One face. The texts are cut to the lengths a face record always had: name, tip and picture
// to 63 units, the path to 255.
struct FaceItem {
  int32_t index = 0;  // the face's number: its code in chat text is "[/index]"
  int32_t type = 0;   // the group's "type"; above 0 marks member faces
  CString name;       // the group's name
  CString tip;
  CString pic;   // the picture's file name
  CString path;  // the picture's full path (Windows form)
};

using FaceCatalogue = std::map<CString, std::vector<FaceItem>>;
// The catalogue as the room's windows keep it: a read-only snapshot shared by every holder,
// so a window replacing its map never pulls a face from under another one.
using FaceMap = FaceCatalogue;
using FaceMapSnapshot = std::shared_ptr<const FaceMap>;

// The first `limit` units of `text`, never ending on the first half of a surrogate pair.
CString CutFaceText(const CString& text, int limit);

// Parses the plain catalogue; `folder` holds the pictures (Windows form, no trailing "\").
// False, with `faces` untouched, when the text is not XML.
bool ParseFaceCatalogue(const CString& text, const CString& folder, FaceCatalogue* faces);

// Reads `folder`\face.xml through the enciphered-file reader (plain text up to 204800 bytes,
// UTF-8) and parses it. False when the file is missing, unreadable or not XML.
bool ReadFaceCatalogue(const CString& folder, FaceCatalogue* faces);
