// A test file for every system.
#include <gtest/gtest.h>
#include "app/Unit1.h"
#include <unistd.h>
