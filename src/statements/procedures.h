// The statement procedures, declared from the module's procedure list.
#pragma once
#define ZADE_ROOM Statements
#include "module/room_procedures.inc"
