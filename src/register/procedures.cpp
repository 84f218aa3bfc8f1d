// Registers the register's procedures under their exported names, from the module's procedure list.
#include "register/procedures.h"
#define ZADE_ROOM Register
#include "module/room_registrations.inc"
