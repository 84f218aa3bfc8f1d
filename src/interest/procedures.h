// The interest procedures, declared from the module's procedure list.
#pragma once
#define ZADE_ROOM Interest
#include "module/room_procedures.inc"
