// The treasury's procedures (the refund generation), declared from the module's procedure list.
#pragma once
#define ZADE_ROOM Treasury
#include "module/room_procedures.inc"
