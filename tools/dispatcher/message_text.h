// The line printed for one datagram received by the listener.
#pragma once

#include <cstddef>
#include <string>

std::string DescribeMessage(const unsigned char* bytes, std::size_t size);
