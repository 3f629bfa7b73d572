// libkyupdate.so is kyupdate_core linked whole; its version script keeps only kyupdate_* visible.
// This unit exists so the shared library has a source of its own.
#include "kyupdate/kyupdate.h"
