/*
 * Detaches the icon before its own destructor runs, so the pooled bitmap outlives the record.
 */
#include "ui/TreeItemData.h"

TreeItemData::~TreeItemData() {
  text1.Empty();
  text2.Empty();
  text3.Empty();
  icon.Detach();
}
