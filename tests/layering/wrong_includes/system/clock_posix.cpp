#include "app/Unit1.h"
#include "system/clock.h"
