// Record types of every table the module reads or writes: the suite's and the module's own. Each
// table code names the calling thread's record buffer of that table (AHE.EMPLEADO).
#pragma once
#include "suite_records.h"
#include "zade_records.h"
