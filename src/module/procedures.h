// The module frame's own procedures (the menu tree), declared from the module's procedure list.
#pragma once
#define ZADE_ROOM Module
#include "module/room_procedures.inc"
