// Telling the dispatcher program the outcome of an unattended payment.
// Windows: PostMessageW to the window titled "Dispečerský program".
// Elsewhere: one 12-byte datagram (message, wParam, lParam as little-endian
// uint32) to the Unix socket $XDG_RUNTIME_DIR/Dispečerský program (or /tmp/),
// only when that path is a socket owned by this user.
#pragma once

#include <cstdint>
#include <string>

inline constexpr std::uint32_t WM_PAYMENT_RESULT = 0x8198;
inline constexpr char kDispatcherTitleUtf8[] = "Dispe\xC4\x8D" "ersk\xC3\xBD program";

std::string DispatcherSocketPath();

// Posts without blocking; false when there is no dispatcher or it cannot be sent at once.
bool PostPaymentResult(std::uint32_t wParam, std::uint32_t lParam);
