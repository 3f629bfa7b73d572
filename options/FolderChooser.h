// Choosing a folder: a small modal dialog with a tree of folders (starting at the user's home
// folder). Tests replace the dialog with a function of their own.
#pragma once

#include <functional>

#include "platform/base/CString.h"

class CWnd;

// True with the chosen folder (a Windows-form path) in `folder`; false when the user cancels,
// and `folder` is then left as it was.
using FolderChooser = std::function<bool(CWnd* owner, const CString& title, CString& folder)>;

bool ChooseFolder(CWnd* owner, const CString& title, CString& folder);
// A non-empty chooser replaces the dialog; an empty one puts the dialog back.
void SetFolderChooser(FolderChooser chooser);
