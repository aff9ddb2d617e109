// A header no family names.
#include <cstdint>
#include <boost/crc.hpp>
