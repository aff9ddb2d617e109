#include "system/internal/system_clock.h"
