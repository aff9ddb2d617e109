// A test file for every system.
#include "app/Unit1.h"
#include <gtest/gtest.h>
#include <unistd.h>
