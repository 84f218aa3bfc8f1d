// The register's procedures (plans, classes, balances, refunds), declared from the module's
// procedure list.
#pragma once
#define ZADE_ROOM Register
#include "module/room_procedures.inc"
