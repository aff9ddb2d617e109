/*
 * Packs a message of three 32-bit numbers into a datagram and back, low byte first whatever the
 * host's order, and reads a payment outcome from it.
 */
#include "shared/dispatcher_message.h"

namespace {

void PutLE32(char* out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<char>(static_cast<unsigned char>(v >> (8 * i)));
}

std::uint32_t GetLE32(const char* in) {
    std::uint32_t v = 0;
    // The cast stops a byte of 0x80 or more from sign-extending over the others; 34 12 00 00 gives
    // 0x1234.
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(in[i]);
    return v;
}

} // namespace

DispatcherMessage::Datagram DispatcherMessage::Encode() const {
    Datagram bytes{};
    PutLE32(bytes.data(), message);
    PutLE32(bytes.data() + 4, wParam);
    PutLE32(bytes.data() + 8, lParam);
    return bytes;
}

std::optional<DispatcherMessage> DispatcherMessage::Decode(std::string_view datagram) {
    // The exact size keeps the three reads below inside the datagram.
    if (datagram.size() != kBytes) return std::nullopt;
    return DispatcherMessage{GetLE32(datagram.data()), GetLE32(datagram.data() + 4), GetLE32(datagram.data() + 8)};
}

std::optional<PaymentOutcome> DispatcherMessage::Outcome() const {
    if (*this == PaymentResult(kPaymentSucceeded)) return PaymentOutcome::Succeeded;
    if (*this == PaymentResult(kPaymentFailed)) return PaymentOutcome::Failed;
    return std::nullopt;
}
