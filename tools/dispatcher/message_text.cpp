#include "tools/dispatcher/message_text.h"

#include <cstdint>
#include <cstdio>

#include "platform/payment_result.h"

namespace {

std::uint32_t ReadLE32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

} // namespace

std::string DescribeMessage(const unsigned char* bytes, std::size_t size) {
    char line[128];
    if (size != 12) {
        std::snprintf(line, sizeof line, "unknown message of %zu bytes (expected 12)", size);
        return line;
    }
    const std::uint32_t message = ReadLE32(bytes);
    const std::uint32_t wParam = ReadLE32(bytes + 4);
    const std::uint32_t lParam = ReadLE32(bytes + 8);
    const char* outcome = nullptr;
    if (message == WM_PAYMENT_RESULT && wParam == 1 && lParam == 0) outcome = "success";
    if (message == WM_PAYMENT_RESULT && wParam == 0 && lParam == 1) outcome = "failure";
    if (outcome != nullptr)
        std::snprintf(line, sizeof line, "WM_PAYMENT_RESULT %s (%u, %u)", outcome, wParam, lParam);
    else
        std::snprintf(line, sizeof line, "unknown message 0x%X (%u, %u)", message, wParam, lParam);
    return line;
}
