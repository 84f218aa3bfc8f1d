// The collective programming's procedures (classification ranges, employee selection, the
// programming window), declared from the module's procedure list.
#pragma once
#define ZADE_ROOM Collective
#include "module/room_procedures.inc"
