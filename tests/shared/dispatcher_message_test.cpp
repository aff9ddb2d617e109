/*
 * Pins down the datagram that carries a payment result: its exact bytes, the sizes that decode,
 * and which decoded messages count as an outcome. Messages are encoded through Bytes and read back
 * with Decode, so both directions are held to the same layout. Decoding and judging are separate
 * steps: Decode looks at the size, and Outcome then at the number and the parameters.
 */
#include "shared/dispatcher_message.h"

#include <gtest/gtest.h>

#include <string>

#include "shared/cp1250.h"

namespace {

// Copies the datagram into a string, so it can be compared with literals, cut short, and passed to
// Decode.
std::string Bytes(const DispatcherMessage& m) {
    const DispatcherMessage::Datagram d = m.Encode();
    return std::string(d.begin(), d.end());
}

} // namespace

TEST(DispatcherMessage, EncodesThreeLittleEndianWordsAndDecodesThemBack) {
    // Each expected string is given its length of 12, because the bytes contain NULs that would
    // otherwise end it early. The number 0x8198 goes out low byte first, as 98 81 00 00.
    const struct {
        DispatcherMessage message;
        std::string bytes;
    } cases[] = {
        {DispatcherMessage::PaymentResult(kPaymentSucceeded), std::string("\x98\x81\0\0"
                                                                          "\x01\0\0\0"
                                                                          "\0\0\0\0",
                                                                          12)},
        {DispatcherMessage::PaymentResult(kPaymentFailed), std::string("\x98\x81\0\0"
                                                                       "\0\0\0\0"
                                                                       "\x01\0\0\0",
                                                                       12)},
        // Bytes with the high bit set must not sign-extend into their neighbours.
        {DispatcherMessage{0xFFFFFFFFu, 0x80000001u, 0x12345678u}, std::string("\xFF\xFF\xFF\xFF"
                                                                               "\x01\0\0\x80"
                                                                               "\x78\x56\x34\x12",
                                                                               12)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Bytes(c.message), c.bytes) << std::hex << c.message.message;
        EXPECT_EQ(DispatcherMessage::Decode(c.bytes), c.message) << std::hex << c.message.message;
    }
}

TEST(DispatcherMessage, OnlyTwelveBytesAreAMessage) {
    const std::string whole = Bytes(DispatcherMessage::PaymentResult(kPaymentSucceeded));
    // Empty, one byte short, one byte over, and far too long; the 11 and 13 byte cases differ from
    // a valid datagram in length alone.
    for (const std::string& datagram : {std::string(), whole.substr(0, 11), whole + '\0', std::string(64, '\0')})
        EXPECT_EQ(DispatcherMessage::Decode(datagram), std::nullopt) << datagram.size() << " bytes";
}

TEST(DispatcherMessage, OutcomeOnlyForThePaymentResultWithItsTwoParameterPairs) {
    // Only (1, 0) and (0, 1) are outcomes; equal parameters contradict each other and must not be
    // read as either result. The neighbouring number and plain 0x8000 are refused even with a
    // valid pair.
    const struct {
        DispatcherMessage message;
        std::optional<PaymentOutcome> outcome;
    } cases[] = {
        {{WM_PAYMENT_RESULT, 1, 0}, PaymentOutcome::Succeeded},
        {{WM_PAYMENT_RESULT, 0, 1}, PaymentOutcome::Failed},
        {{WM_PAYMENT_RESULT, 1, 1}, std::nullopt},
        {{WM_PAYMENT_RESULT, 0, 0}, std::nullopt},
        {{WM_PAYMENT_RESULT + 1, 1, 0}, std::nullopt},
        {{0x8000, 0, 1}, std::nullopt},
    };
    for (const auto& c : cases) {
        // Through the wire form, as a receiver sees it: a wrong number still
        // decodes, so it can be reported, but it is no outcome.
        const auto decoded = DispatcherMessage::Decode(Bytes(c.message));
        // Has to hold before decoded is dereferenced below.
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->message, c.message.message);
        EXPECT_EQ(decoded->Outcome(), c.outcome)
            << std::hex << c.message.message << " (" << c.message.wParam << ", " << c.message.lParam << ")";
    }
}

TEST(DispatcherMessage, TitleInWindows1250IsTheUtf8TitleConverted) {
    EXPECT_EQ(std::string(kDispatcherTitleCp1250), Utf8ToCp1250(kDispatcherTitleUtf8));
    // Counts bytes in the single-byte code page, so this is also the number of characters in the
    // title.
    EXPECT_EQ(std::string(kDispatcherTitleCp1250).size(), 19u);
    // The sum is 0x8198, the same value the encoding test expects as its first two bytes, 98 81.
    EXPECT_EQ(WM_PAYMENT_RESULT, 0x8000u + 0x198u);
}
