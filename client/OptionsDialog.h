// The options dialog ("选项") as the lobby sees it. The dialog and its pages belong to the
// options; the program installs its factory before the lobby window exists, so the lobby
// opens it without knowing its pages. UI thread only.
#pragma once

#include <memory>

#include "platform/base/CString.h"
#include "platform/base/win_types.h"

class CWnd;
class HeadImageTable;
struct LobbySettings;
struct OwnUser;

class IOptionsDialog {
 public:
  virtual ~IOptionsDialog() = default;
  virtual CWnd& Window() = 0;
  // Creates the (hidden) dialog window with `parent`, the lobby window, as its parent.
  virtual BOOL CreateHidden(CWnd* parent) = 0;
  // Copies the record, shows its avatar and page 1.
  virtual void SetUserInfo(const OwnUser& user) = 0;
  // The pages edit this copy; the lobby reads it back when the settings are applied.
  virtual OwnUser& user_info() = 0;
  virtual void SetSettings(LobbySettings* settings) = 0;
  // The avatar groups the picker offers (the lobby's table).
  virtual void SetHeadImages(const HeadImageTable* table) = 0;
  // Hides every page, makes `page` current and shows it after its refresh.
  virtual void ShowPage(int page) = 0;
  virtual int page() const = 0;
  // Starts the virtual-camera tool of a video device: 1 when it runs or was started.
  virtual int LaunchVideoTool(const CString& device) = 0;
};

using OptionsDialogFactory = std::unique_ptr<IOptionsDialog> (*)();

void SetOptionsDialogFactory(OptionsDialogFactory factory);
// A new dialog object (no window yet), or null when no factory is installed.
std::unique_ptr<IOptionsDialog> CreateOptionsDialog();
