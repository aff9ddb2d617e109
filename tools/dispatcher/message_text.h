// The line printed for one message received by the listener.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// A window message as it came: number, wParam and lParam.
std::string DescribeWindowMessage(std::uint32_t message, std::uint64_t wParam, std::uint64_t lParam);
// A datagram of the Unix socket: twelve bytes, or an unknown message of its size.
std::string DescribeMessage(const unsigned char* bytes, std::size_t size);
