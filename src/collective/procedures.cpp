// Registers the collective programming's procedures under their exported names, from the module's procedure list.
#include "collective/procedures.h"
#define ZADE_ROOM Collective
#include "module/room_registrations.inc"
