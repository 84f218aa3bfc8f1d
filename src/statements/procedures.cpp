// Registers the statement procedures under their exported names, from the module's procedure list.
#include "statements/procedures.h"
#define ZADE_ROOM Statements
#include "module/room_registrations.inc"
