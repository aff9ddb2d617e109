/*
 * Turns one received message into its printed line, from a datagram's bytes or from a window
 * message's numbers. Both ways let DispatcherMessage decide whether the numbers are a payment
 * outcome, and print the raw values as unknown when they are not.
 */
#include "tools/dispatcher/message_text.h"

#include <cstdio>
#include <string_view>

#include "shared/dispatcher_message.h"

std::string DescribeMessage(const char* bytes, std::size_t size) {
    char line[128];
    // Has to come first: the result of Decode below is dereferenced without a test.
    if (size != DispatcherMessage::kBytes) {
        std::snprintf(line, sizeof line, "unknown message of %zu bytes (expected %zu)", size,
                      DispatcherMessage::kBytes);
        return line;
    }
    const DispatcherMessage m = *DispatcherMessage::Decode(std::string_view(bytes, size));
    const std::optional<PaymentOutcome> outcome = m.Outcome();
    if (outcome)
        std::snprintf(line, sizeof line, "WM_PAYMENT_RESULT %s (%u, %u)",
                      *outcome == PaymentOutcome::Succeeded ? "success" : "failure", m.wParam, m.lParam);
    else
        std::snprintf(line, sizeof line, "unknown message 0x%X (%u, %u)", m.message, m.wParam, m.lParam);
    return line;
}

std::string DescribeWindowMessage(std::uint32_t message, std::uint64_t wParam, std::uint64_t lParam) {
    char line[128];
    std::optional<PaymentOutcome> outcome;
    // Wider values skip the outcome test, since narrowing would cut 0x100000001 to 1 and could
    // make a foreign message look like a success.
    if (wParam <= UINT32_MAX && lParam <= UINT32_MAX)
        outcome = DispatcherMessage{message, static_cast<std::uint32_t>(wParam), static_cast<std::uint32_t>(lParam)}
                      .Outcome();
    // %llu needs exactly this type, while std::uint64_t is unsigned long on some systems.
    const auto w = static_cast<unsigned long long>(wParam);
    const auto l = static_cast<unsigned long long>(lParam);
    if (outcome)
        std::snprintf(line, sizeof line, "WM_PAYMENT_RESULT %s (%llu, %llu)",
                      *outcome == PaymentOutcome::Succeeded ? "success" : "failure", w, l);
    else
        std::snprintf(line, sizeof line, "unknown message 0x%X (%llu, %llu)", static_cast<unsigned>(message), w, l);
    return line;
}
