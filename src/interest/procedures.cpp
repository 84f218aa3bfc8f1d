// Registers the interest procedures under their exported names, from the module's procedure list.
#include "interest/procedures.h"
#define ZADE_ROOM Interest
#include "module/room_registrations.inc"
