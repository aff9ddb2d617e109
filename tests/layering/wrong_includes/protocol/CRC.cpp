// A header no family names.
#include <boost/crc.hpp>
#include <cstdint>
