#include "protocol/requests.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocol/frame.h"
#include "protocol/notation.h"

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
                                         BuildCase{"NegativeAmount",
                                                   RequestKind::Payment,
                                                   {"-15", "", "", ""},
                                                   FS + "B-1500" + FS + "T00",
                                                   "000B",
                                                   "14B1"},
                                         BuildCase{"UnreadableAmountIsZero",
                                                   RequestKind::Payment,
                                                   {"abc", "", "", ""},
                                                   FS + "B0" + FS + "T00",
                                                   "0007",
                                                   "6DF3"},
                                         BuildCase{"CashbackOfOneSpaceIsGivenAndZero",
                                                   RequestKind::Payment,
                                                   {"15", "", " ", ""},
                                                   FS + "B1500" + FS + "T00" + FS + "b0",
                                                   "000D",
                                                   "67E9"},
                                         BuildCase{"SymbolWithSpaceKeepsTheByte",
                                                   RequestKind::Payment,
                                                   {"15", "12 34", "", ""},
                                                   FS + "B1500" + FS + "T00" + FS + "S12 34",
                                                   "0011",
                                                   "9774"},
                                         // The typed token is four bytes of data here; it only becomes one byte
                                         // when the send path reads the notation.
                                         BuildCase{"SymbolSpellingTokenCountsTypedText",
                                                   RequestKind::Payment,
                                                   {"15", "<FS>", "", ""},
                                                   FS + "B1500" + FS + "T00" + FS + "S<FS>",
                                                   "0010",
                                                   "7E20"}),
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
    // Brackets are not escaped, so a typed token goes out as its byte.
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
                                                     {"15", "", "-1e400", "AB"},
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

} // namespace
