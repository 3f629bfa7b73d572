// The window layer in one include: windows, messages, timers, input, painting, dialogs and
// system metrics.
#pragma once

#include "platform/wnd/dialog.h"
#include "platform/wnd/flash_window.h"
#include "platform/wnd/input.h"
#include "platform/wnd/message_loop.h"
#include "platform/wnd/paint.h"
#include "platform/wnd/system_metrics.h"
#include "platform/wnd/timer.h"
#include "platform/wnd/window.h"
