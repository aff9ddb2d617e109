// The per-system leaf under LocalNow: the local date and time from the
// system's clock and time zone.
#pragma once

#include "platform/clock.h"

LocalDateTime SystemLocalNow();
