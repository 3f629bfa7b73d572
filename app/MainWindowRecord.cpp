#include "app/MainWindowRecord.h"

MainWindowRecord& TheMainWindowRecord() {
  static MainWindowRecord record;
  return record;
}

HWND MainWindowHandle() { return TheMainWindowRecord().main_hwnd.load(std::memory_order_acquire); }
