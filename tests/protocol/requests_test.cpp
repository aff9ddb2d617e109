#include "protocol/requests.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "protocol/frame.h"
#include "protocol/notation.h"
#include "protocol/number_readers.h"

namespace {

// FS written out, so the expected blocks read like the fields they hold.
const std::string FS = "\x1C";

struct BuildCase {
    const char* name;
    RequestKind kind;
    RequestFields fields; // amount, variable symbol, cashback, authorization
    std::string data;
    std::string lengthField;
    std::string crcField; // CRC-16/XMODEM worked out independently of the code
};

void PrintTo(const BuildCase& c, std::ostream* os) { *os << c.name; }

class BuildRequestDataTest : public testing::TestWithParam<BuildCase> {};

TEST_P(BuildRequestDataTest, BuildsFieldsLengthAndCrc) {
    const BuildCase& c = GetParam();
    const RequestData built = BuildRequestData(c.kind, c.fields);
    EXPECT_EQ(built.refusal, RequestRefusal::None);
    EXPECT_EQ(built.data, c.data);
    EXPECT_EQ(built.lengthField, c.lengthField);
    EXPECT_EQ(built.crcField, c.crcField);
}

INSTANTIATE_TEST_SUITE_P(Requests, BuildRequestDataTest,
                         testing::Values(BuildCase{"WorkedExamplePayment",
                                                   RequestKind::Payment,
                                                   {"15", "0123456789", "", ""},
                                                   FS + "B1500" + FS + "T00" + FS + "S0123456789",
                                                   "0016",
                                                   "7673"},
                                         BuildCase{"PaymentWithoutSymbolOrCashback",
                                                   RequestKind::Payment,
                                                   {"15", "", "", ""},
                                                   FS + "B1500" + FS + "T00",
                                                   "000A",
                                                   "0D4C"},
                                         BuildCase{"PaymentSymbolBeforeCashback",
                                                   RequestKind::Payment,
                                                   {"15,50", "7", "10", ""},
                                                   FS + "B1550" + FS + "T00" + FS + "S7" + FS + "b1000",
                                                   "0013",
                                                   "C92A"},
                                         BuildCase{"RefundNeverSendsCashback",
                                                   RequestKind::Refund,
                                                   {"15", "42", "5", "XY"},
                                                   FS + "B1500" + FS + "T04" + FS + "S42",
                                                   "000E",
                                                   "5407"},
                                         BuildCase{"ReversalNeverSendsSymbol",
                                                   RequestKind::Reversal,
                                                   {"15", "0123", "", "AB12"},
                                                   FS + "B1500" + FS + "FAB12" + FS + "T10",
                                                   "0010",
                                                   "A6E9"},
                                         BuildCase{"ReversalWithCashback",
                                                   RequestKind::Reversal,
                                                   {"19.99", "9", "2,5", "AB12"},
                                                   FS + "B1999" + FS + "FAB12" + FS + "T10" + FS + "b250",
                                                   "0015",
                                                   "E3DA"},
                                         BuildCase{"SymbolWithSpaceKeepsTheByte",
                                                   RequestKind::Payment,
                                                   {"15", "12 34", "", ""},
                                                   FS + "B1500" + FS + "T00" + FS + "S12 34",
                                                   "0011",
                                                   "9774"}),
                         [](const testing::TestParamInfo<BuildCase>& info) { return std::string(info.param.name); });

TEST(RequestFrameTextTest, WorkedExampleByteForByte) {
    const RequestData built = BuildRequestData(RequestKind::Payment, {"15", "0123456789", "", ""});
    const FrameTime at{2014, 5, 26, 12, 43, 28};
    const std::string text = RequestFrameText(Telo("", built.lengthField, built.crcField, at), built.data);
    EXPECT_EQ(text, "<STX>B001        140526124328000000167673<FS>B1500<FS>T00<FS>S0123456789<ETX>");
    EXPECT_EQ(Dekonvert(text).size(), 60u);
}

TEST(RequestFrameTextTest, DataPassesThroughNotation) {
    EXPECT_EQ(RequestFrameText("HDR", FS + "S12 34"), "HDR<FS>S12<SPC>34<ETX>");
    // Brackets are not escaped: a token in a field value would go out as its
    // byte, which is why BuildRequestData refuses such a value.
    const std::string typed = RequestFrameText("HDR", FS + "S<FS>");
    EXPECT_EQ(typed, "HDR<FS>S<FS><ETX>");
    EXPECT_EQ(Dekonvert(typed), "HDR" + FS + "S" + FS + "\x03");
}

struct RefusalCase {
    const char* name;
    RequestKind kind;
    RequestFields fields;
    RequestRefusal refusal;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class RequestRefusalTest : public testing::TestWithParam<RefusalCase> {};

TEST_P(RequestRefusalTest, RefusesWithoutBuildingAnything) {
    const RefusalCase& c = GetParam();
    const RequestData built = BuildRequestData(c.kind, c.fields);
    EXPECT_EQ(built.refusal, c.refusal);
    EXPECT_EQ(built.data, "");
    EXPECT_EQ(built.lengthField, "");
    EXPECT_EQ(built.crcField, "");
}

// FS "B1500" FS "T00" FS "S" leaves 65,523 bytes of symbol before the block
// passes 65,535 bytes.
const std::string kLongestSymbol(65523, '7');

// clang-format off
INSTANTIATE_TEST_SUITE_P(Requests, RequestRefusalTest,
                         testing::Values(RefusalCase{"AmountBeyondDouble",
                                                     RequestKind::Payment,
                                                     {"1e400", "", "", ""},
                                                     RequestRefusal::AmountOutOfRange},
                                         RefusalCase{"AmountOf10To17Hundredths",
                                                     RequestKind::Refund,
                                                     {"1e15", "", "", ""},
                                                     RequestRefusal::AmountOutOfRange},
                                         RefusalCase{"CashbackBeyondDouble",
                                                     RequestKind::Reversal,
                                                     {"15", "", "1e400", "AB"},
                                                     RequestRefusal::AmountOutOfRange},
                                         RefusalCase{"BlockOneByteTooLong",
                                                     RequestKind::Payment,
                                                     {"15", kLongestSymbol + "7", "", ""},
                                                     RequestRefusal::DataTooLong},
                                         RefusalCase{"HugeAuthorization",
                                                     RequestKind::Reversal,
                                                     {"15", "", "", std::string(70000, 'A')},
                                                     RequestRefusal::DataTooLong}),
                         [](const testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });
// clang-format on

TEST(RequestLimitsTest, LongestBlockStillFits) {
    const RequestData built = BuildRequestData(RequestKind::Payment, {"15", kLongestSymbol, "", ""});
    EXPECT_EQ(built.refusal, RequestRefusal::None);
    EXPECT_EQ(built.data.size(), FrameLayout::kMaxDataBytes);
    EXPECT_EQ(built.lengthField, "FFFF");
}

TEST(RequestLimitsTest, RefundIgnoresAnUnreadableCashback) {
    // The refund would not send the cashback, so its value cannot refuse it.
    const RequestData built = BuildRequestData(RequestKind::Refund, {"15", "", "1e400", ""});
    EXPECT_EQ(built.refusal, RequestRefusal::None);
    EXPECT_EQ(built.data, FS + "B1500" + FS + "T04");
}

// Amount texts are read whole. Each row goes through the builder twice: as
// the amount of a payment and as its cashback (after the amount 1), so both
// fields follow the same rule.
struct AmountTextCase {
    const char* text;
    const char* hundredths; // nullptr: refused
    RequestRefusal refusal = RequestRefusal::None;
};

TEST(RequestAmountTextTest, AcceptedWholeOrRefused) {
    const RequestRefusal malformed = RequestRefusal::AmountMalformed;
    const std::vector<AmountTextCase> cases = {
        {"15", "1500"},
        {"15,50", "1550"},
        {"19.99", "1999"},
        {"1.005", "100"}, // the double nearest to 1.005 lies just below it
        {"0.125", "13"},  // held exactly; the half rounds away from zero
        {"0.015", "1"},
        {"0.5 ", "50"}, // spaces at both ends are dropped
        {"12.50 ", "1250"},
        {"  7,25  ", "725"},
        {"+15", "1500"},
        {".5", "50"},
        {"5.", "500"},
        {"1e2", "10000"},
        {"2.5E-1", "25"},
        {"0", "0"},
        {"0.004", "0"},
        {"1e-400", "0"}, // below a double's range: zero, not negative
        {"12.50x", nullptr, malformed},
        {"15,50 K\xE8", nullptr, malformed}, // "Kč" in Windows-1250
        {"1 500,00", nullptr, malformed},
        {"1 500", nullptr, malformed},
        {"-15", nullptr, malformed},
        {"-15x", nullptr, malformed},
        {"-0.001", nullptr, malformed},
        {"-0", nullptr, malformed}, // a minus sign is refused whatever follows it
        {"-1e400", nullptr, malformed},
        {"abc", nullptr, malformed},
        {"", nullptr, malformed},
        {"  ", nullptr, malformed}, // as the amount; as the cashback, "b0"
        {" ", nullptr, malformed},
        {"1e", nullptr, malformed},
        {"1e+", nullptr, malformed},
        {".", nullptr, malformed},
        {"+", nullptr, malformed},
        {"1.2.3", nullptr, malformed},
        {"1,5,0", nullptr, malformed},
        {"nan", nullptr, malformed},
        {"inf", nullptr, malformed},
        {"0x10", nullptr, malformed},
        {"1\xA0"
         "500",
         nullptr, malformed}, // a no-break space is no space
        {"1e400", nullptr, RequestRefusal::AmountOutOfRange},
        {"1e15", nullptr, RequestRefusal::AmountOutOfRange}, // 10^17 hundredths
    };
    for (const AmountTextCase& c : cases) {
        SCOPED_TRACE(std::string("text \"") + c.text + "\"");
        const RequestData asAmount = BuildRequestData(RequestKind::Payment, {c.text, "", "", ""});
        const RequestData asCashback = BuildRequestData(RequestKind::Payment, {"1", "", c.text, ""});
        if (c.hundredths != nullptr) {
            EXPECT_EQ(asAmount.refusal, RequestRefusal::None);
            EXPECT_EQ(asAmount.data, FS + "B" + c.hundredths + FS + "T00");
            EXPECT_EQ(asCashback.refusal, RequestRefusal::None);
            EXPECT_EQ(asCashback.data, FS + "B100" + FS + "T00" + FS + "b" + c.hundredths);
            // The whole-text rule changes no value: the reader gives the same
            // for the text without its spaces.
            const std::string text = c.text;
            const std::size_t first = text.find_first_not_of(' ');
            const std::string trimmed = text.substr(first, text.find_last_not_of(' ') + 1 - first);
            EXPECT_EQ(AmountToHundredths(trimmed), std::optional<std::string>(c.hundredths));
            continue;
        }
        EXPECT_EQ(asAmount.refusal, c.refusal);
        EXPECT_EQ(asAmount.data, "");
        // An empty cashback is simply not given, one of blanks only goes out
        // as "b0"; every other text is read.
        if (std::string(c.text).empty()) {
            EXPECT_EQ(asCashback.refusal, RequestRefusal::None);
            EXPECT_EQ(asCashback.data, FS + "B100" + FS + "T00");
        } else if (std::string(c.text).find_first_not_of(' ') == std::string::npos) {
            EXPECT_EQ(asCashback.refusal, RequestRefusal::None);
            EXPECT_EQ(asCashback.data, FS + "B100" + FS + "T00" + FS + "b0");
        } else {
            EXPECT_EQ(asCashback.refusal, c.refusal);
            EXPECT_EQ(asCashback.data, "");
        }
    }
}

TEST(RequestAmountTextTest, RefundStillIgnoresItsCashbackText) {
    const RequestData built = BuildRequestData(RequestKind::Refund, {"15", "", "-15x", ""});
    EXPECT_EQ(built.refusal, RequestRefusal::None);
    EXPECT_EQ(built.data, FS + "B1500" + FS + "T04");
}

// A field value that Dekonvert would read as a token is refused: the send
// field and the log show the data in notation, and that notation must read
// back as the bytes that went out. Each field where it would be sent.
TEST(RequestTokenTest, ATokenInAnySentFieldIsRefused) {
    const std::vector<std::string> tokens = {
        "<FS>", "[FS]", "<fs>", "[Fs]", "<STX>", "[stx]", "<ETX>", "[eTx]", "<GS>", "[gs]",
        "<CR>", "[cr]", "<LF>", "[Lf]", "<SP>",  "[sp]",  "<SPC>", "[SpC]", "<Sp>",
    };
    for (const std::string& token : tokens) {
        SCOPED_TRACE(token);
        const std::string value = "12" + token + "3";
        EXPECT_EQ(BuildRequestData(RequestKind::Payment, {"15", value, "", ""}).refusal, RequestRefusal::TokenInField);
        EXPECT_EQ(BuildRequestData(RequestKind::Refund, {"15", token, "", ""}).refusal, RequestRefusal::TokenInField);
        EXPECT_EQ(BuildRequestData(RequestKind::Reversal, {"15", "", "", value}).refusal, RequestRefusal::TokenInField);
        EXPECT_EQ(BuildRequestData(RequestKind::Payment, {token + "15", "", "", ""}).refusal,
                  RequestRefusal::TokenInField);
        EXPECT_EQ(BuildRequestData(RequestKind::Payment, {"15", "", "1" + token, ""}).refusal,
                  RequestRefusal::TokenInField);
        const RequestData refused = BuildRequestData(RequestKind::Payment, {"15", token, "", ""});
        EXPECT_EQ(refused.data, "");
    }
}

TEST(RequestTokenTest, BracketsThatReadAsNoTokenAreSentAndReadBack) {
    // Near misses of a token, and tokens Konvert writes but Dekonvert does
    // not read: they stay text both ways.
    const std::vector<std::string> values = {"<FS",   "FS>",   "<FS]",  "[FS>",  "<F S>", "<<>>", "[]",
                                             "<NUL>", "<ACK>", "<TAB>", "<ESC>", "<S P>", "a<b>c"};
    for (const std::string& value : values) {
        SCOPED_TRACE(value);
        const RequestData built = BuildRequestData(RequestKind::Payment, {"15", value, "", ""});
        ASSERT_EQ(built.refusal, RequestRefusal::None);
        EXPECT_EQ(built.data, FS + "B1500" + FS + "T00" + FS + "S" + value);
        EXPECT_EQ(Dekonvert(RequestFrameText("", built.data)), built.data + "\x03");
    }
}

TEST(RequestTokenTest, FieldsThatAreNotSentAreNotLookedAt) {
    // A reversal sends no variable symbol, a refund no cashback.
    EXPECT_EQ(BuildRequestData(RequestKind::Reversal, {"15", "<FS>", "", "AB"}).refusal, RequestRefusal::None);
    EXPECT_EQ(BuildRequestData(RequestKind::Refund, {"15", "", "<FS>", ""}).refusal, RequestRefusal::None);
}

TEST(RequestControlByteTest, TheHeartbeatByteIsRefusedLikeAControlByte) {
    // Konvert writes it as "<0xFF>", which Dekonvert reads as six characters.
    EXPECT_EQ(BuildRequestData(RequestKind::Payment, {"15", "1\xFF", "", ""}).refusal, RequestRefusal::ControlByte);
    EXPECT_EQ(BuildRequestData(RequestKind::Reversal, {"15", "", "", "\xFF"}).refusal, RequestRefusal::ControlByte);
    // Every other byte from 0x80 up is a Windows-1250 character and is sent.
    std::string high;
    for (int b = 0x80; b < 0xFF; ++b) high.push_back(static_cast<char>(b));
    const RequestData built = BuildRequestData(RequestKind::Payment, {"15", high, "", ""});
    ASSERT_EQ(built.refusal, RequestRefusal::None);
    EXPECT_EQ(Dekonvert(RequestFrameText("", built.data)), built.data + "\x03");
}

} // namespace
