// The message that tells the dispatcher program how an unattended payment
// ended, and its 12-byte form on the wire: the message number, wParam and
// lParam, each a little-endian uint32. The numbers and the title are what the
// dispatcher program expects; every transport carries the same three values.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

inline constexpr std::uint32_t WM_PAYMENT_RESULT = 0x8198; // WM_APP + 0x198

struct PaymentResultParams {
    std::uint32_t wParam;
    std::uint32_t lParam;
};
inline constexpr PaymentResultParams kPaymentSucceeded{1, 0};
// Every outcome that is not a success: declined, no answer, no connection.
inline constexpr PaymentResultParams kPaymentFailed{0, 1};

// The title of the dispatcher's window: UTF-8 for file names, Windows-1250
// bytes (0xE8 for the c with caron, 0xFD for the y with acute) for the
// window look-up.
inline constexpr char kDispatcherTitleUtf8[] = "Dispe\xC4\x8D"
                                               "ersk\xC3\xBD program";
inline constexpr char kDispatcherTitleCp1250[] = "Dispe\xE8"
                                                 "ersk\xFD program";

enum class PaymentOutcome { Succeeded, Failed };

struct DispatcherMessage {
    static constexpr std::size_t kBytes = 12;
    using Datagram = std::array<char, kBytes>;

    std::uint32_t message = 0;
    std::uint32_t wParam = 0;
    std::uint32_t lParam = 0;

    static constexpr DispatcherMessage PaymentResult(PaymentResultParams p) {
        return {WM_PAYMENT_RESULT, p.wParam, p.lParam};
    }

    Datagram Encode() const;
    // Any 12 bytes decode, whatever their message number; anything longer
    // or shorter is not a message at all.
    static std::optional<DispatcherMessage> Decode(std::string_view datagram);

    // Succeeded or Failed only for WM_PAYMENT_RESULT with one of the two
    // parameter pairs; nothing for any other message.
    std::optional<PaymentOutcome> Outcome() const;

    friend bool operator==(const DispatcherMessage&, const DispatcherMessage&) = default;
};
