#include "system/clock.h"
#include "app/Unit1.h"
