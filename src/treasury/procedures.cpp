// Registers the treasury's procedures under their exported names, from the module's procedure list.
#include "treasury/procedures.h"
#define ZADE_ROOM Treasury
#include "module/room_registrations.inc"
