// Registers the report procedures under their exported names, from the module's procedure list.
#include "reports/procedures.h"
#define ZADE_ROOM Reports
#include "module/room_registrations.inc"
