#include <vector>
#include <gtest/gtest.h>
