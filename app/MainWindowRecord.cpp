/*
 * Hands out one shared record, built on the first call.
 */
#include "app/MainWindowRecord.h"

MainWindowRecord& TheMainWindowRecord() {
  static MainWindowRecord record;
  return record;
}

