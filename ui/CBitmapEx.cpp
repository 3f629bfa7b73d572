/*
 * Lets go of a borrowed bitmap handle before the base destructor runs.
 */
#include "ui/CBitmapEx.h"

CBitmapEx::~CBitmapEx() {
  if (m_hObject != nullptr) Detach();
}
