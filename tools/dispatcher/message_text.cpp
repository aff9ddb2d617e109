#include "tools/dispatcher/message_text.h"

#include <cstdio>

#include "platform/payment_result.h"

namespace {

std::uint32_t ReadLE32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

} // namespace

std::string DescribeWindowMessage(std::uint32_t message, std::uint64_t wParam, std::uint64_t lParam) {
    char line[128];
    const char* outcome = nullptr;
    if (message == WM_PAYMENT_RESULT && wParam == 1 && lParam == 0) outcome = "success";
    if (message == WM_PAYMENT_RESULT && wParam == 0 && lParam == 1) outcome = "failure";
    const auto w = static_cast<unsigned long long>(wParam);
    const auto l = static_cast<unsigned long long>(lParam);
    if (outcome != nullptr)
        std::snprintf(line, sizeof line, "WM_PAYMENT_RESULT %s (%llu, %llu)", outcome, w, l);
    else
        std::snprintf(line, sizeof line, "unknown message 0x%X (%llu, %llu)", static_cast<unsigned>(message), w, l);
    return line;
}

std::string DescribeMessage(const unsigned char* bytes, std::size_t size) {
    if (size != 12) {
        char line[128];
        std::snprintf(line, sizeof line, "unknown message of %zu bytes (expected 12)", size);
        return line;
    }
    return DescribeWindowMessage(ReadLE32(bytes), ReadLE32(bytes + 4), ReadLE32(bytes + 8));
}
