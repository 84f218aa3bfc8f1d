// The report procedures, declared from the module's procedure list.
#pragma once
#define ZADE_ROOM Reports
#include "module/room_procedures.inc"
