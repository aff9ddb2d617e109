// The line printed for one message received by the listener.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// A window message as it came: number, wParam and lParam (pointer-sized on Windows).
std::string DescribeWindowMessage(std::uint32_t message, std::uint64_t wParam, std::uint64_t lParam);

// size is the datagram's real size, which may be more than the bytes kept
// of it; a datagram of any size but 12 is described by its size alone.
std::string DescribeMessage(const char* bytes, std::size_t size);
