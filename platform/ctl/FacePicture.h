// The face picture: the embeddable picture object that rich edits show emoticons with. It
// loads a picture file (every frame of an animated GIF, with its delays), tells its size and
// draws the frame due at the current tick; the container repaints it when NextChangeMs says. A
// picture the window thread cannot decode within a frame's time shows its first frame (or its
// size alone) until the picture worker gives it whole; meanwhile it asks to be looked at again
// every 50 ms and tells itself animated. Its frames are charged to the budget of decoded
// pictures (gdi::Pictures): frames the budget lets go, or cannot hold, are freed, the face keeps
// its size and shows a frame in its place, and reads them again when next drawn (not within the
// budget's pinned time of a refusal).
//
// Created by class id through the COM registry (CLSID_FacePicture, registered with the rich
// edit class); callers talk to it through IFacePicture and embed it through IOleObject.
// Reference counted; UI thread only.
#pragma once

#include "platform/ctl/richedit.h"

struct IFacePicture : IUnknown {
  // Loads the picture file (Windows-form path). E_FAIL when it cannot be read.
  virtual HRESULT LoadPicture(LPCWSTR path) = 0;
  // *animated := VARIANT_TRUE (-1) when the picture has more than one frame, else 0.
  virtual HRESULT IsAnimated(SHORT* animated) = 0;
};

extern const CLSID CLSID_FacePicture;  // {06ADA938-0FB0-4BC0-B19B-0A38AB17F182}
extern const IID IID_IFacePicture;     // {0C1CF2DF-05A3-4FEF-8CD4-F5CFC4355A16}

namespace platform::ctl {
// Registers the class's factory in the COM registry (idempotent).
void RegisterFacePictureClass();
}  // namespace platform::ctl
