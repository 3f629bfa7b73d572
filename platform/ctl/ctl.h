// The base controls in one include.
#pragma once

#include "platform/ctl/CButton.h"
#include "platform/ctl/CEdit.h"
#include "platform/ctl/CListBox.h"
#include "platform/ctl/CMenu.h"
#include "platform/ctl/CStatic.h"
#include "platform/ctl/CToolTipCtrl.h"
#include "platform/ctl/caret.h"
#include "platform/ctl/controls.h"
#include "platform/ctl/message_box.h"
#include "platform/ctl/resource.h"
#include "platform/ctl/scroll.h"
