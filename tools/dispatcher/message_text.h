// The line printed for one datagram received by the listener.
#pragma once

#include <cstddef>
#include <string>

// size is the datagram's real size, which may be more than the bytes kept
// of it; a datagram of any size but 12 is described by its size alone.
std::string DescribeMessage(const char* bytes, std::size_t size);
