// The per-system leaf under LocalNow: the local date and time from the
// system's clock and time zone.
#pragma once

#include "system/clock.h"

LocalDateTime SystemLocalNow();
