// libkycom.so is kycom_core taken whole; its exported surface is the KYCOM_API declarations of
// kycom.h and kyudp.h, limited further by kycom.map.
#include "kycom/kycom.h"
