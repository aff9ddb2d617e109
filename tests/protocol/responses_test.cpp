/*
 * Checks the verdict ClassifyFrame gives on raw terminal frames: the kind of frame, response code,
 * success flag, authorization and terminal id. Small helpers assemble frames around a chosen CRC
 * field and data block, and one parameterized test compares every part of the verdict with the
 * row's expectation. The rows show the order of decisions: length first, then the CRC field when
 * there is no data, and otherwise the fields inside the data.
 */
#include "protocol/responses.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

const std::string FS = "\x1C";
// Defined above kAck because that constant is built through TerminalFrame at start-up, and objects
// in one file are initialized in the order they are written.
const std::string ETX = "\x03";

// A frame as the terminal sends it. The classifier checks neither the length
// nor the CRC, so the length field is left at "0000".
std::string TerminalFrame(const std::string& crcField, const std::string& data, const std::string& id = "TERM0001") {
    // The literals are split after "\x02" because a hex escape takes in every hex digit that
    // follows, and "B001" consists of nothing else. With an eight-byte id the fixed part is 37
    // bytes, so a frame without data is 38 with its ETX.
    return "\x02"
           "B001" +
           id +
           "140526124328"
           "0000"
           "0000" +
           crcField + data + ETX;
}

// "1234" is neither the acknowledgement marker nor the zero field, so the verdict has to come from
// the data.
std::string Answer(const std::string& data) { return TerminalFrame("1234", data); }

// Used on frames with data, which stay longer than 38 bytes without their ETX and so are not
// judged short.
std::string WithoutEtx(const std::string& frame) { return frame.substr(0, frame.size() - 1); }

// The defaults describe a frame that yields no answer, so a row spells out only what differs.
struct VerdictCase {
    const char* name;
    std::string frame;
    FrameKind kind;
    std::int32_t code = kNoResponseCode;
    bool success = false;
    // An empty string means the field was sent without content. nullopt stands for a field that is
    // absent or unterminated, or for a failure, whose authorization is not reported.
    std::optional<std::string> authorization = std::nullopt;
    // Only acknowledgement rows set this. Every other row expects it empty, even though the frames
    // carry an id.
    std::string terminalId = "";
};

// GoogleTest finds this overload and prints the row's name instead of its raw bytes.
void PrintTo(const VerdictCase& c, std::ostream* os) { *os << c.name; }

class ClassifyFrameTest : public testing::TestWithParam<VerdictCase> {};

TEST_P(ClassifyFrameTest, Verdict) {
    const VerdictCase& c = GetParam();
    const FrameVerdict v = ClassifyFrame(c.frame);
    // All five parts are compared on every row, so a value left at its default is checked too.
    EXPECT_EQ(v.kind, c.kind);
    EXPECT_EQ(v.responseCode, c.code);
    EXPECT_EQ(v.success, c.success);
    EXPECT_EQ(v.authorization, c.authorization);
    EXPECT_EQ(v.terminalId, c.terminalId);
}

// Exactly 38 bytes, the shortest whole frame; dropping its first byte gives the 37-byte row below.
const std::string kAck = TerminalFrame("A5A5", "");

// Codes below 50 count as success, negative ones included. "R-12" gives -12 but "R-1" gives 1: the
// shorter code leaves the ETX among the characters read, and an early stop drops the sign, as for
// "-1\x03" in the ScanInt table. At least two bytes must follow the R, otherwise the code is 400.
// The names become test names, so they must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Frames, ClassifyFrameTest,
    testing::Values(
        // Fewer than 38 bytes is no whole frame, whatever its last bytes are.
        VerdictCase{"ThirtySevenBytesIsShort", kAck.substr(1), FrameKind::Short},
        VerdictCase{"HeartbeatIsShort", "\xFF\xFF", FrameKind::Short},
        VerdictCase{"Acknowledgement", kAck, FrameKind::Acknowledgement, kNoResponseCode, false, std::nullopt,
                    "TERM0001"},
        VerdictCase{"AcknowledgementLowerCase", TerminalFrame("a5A5", "", "ab 12 cd"), FrameKind::Acknowledgement,
                    kNoResponseCode, false, std::nullopt, "ab 12 cd"},
        VerdictCase{"ZeroCrcWithoutDataIsIgnored", TerminalFrame("0000", ""), FrameKind::Ignored},
        // A frame without data and any other CRC field carries no code: no verdict.
        VerdictCase{"OtherCrcWithoutDataIsNoVerdict", TerminalFrame("1234", ""), FrameKind::Status},
        // An authorization code may end in anything: the frame's data decides.
        VerdictCase{"DataEndingInA5A5IsAnAnswer", Answer(FS + "R000" + FS + "Fxa5a5"), FrameKind::FinalAnswer, 0, true,
                    "xa5a5"},
        VerdictCase{"DataEndingInZerosIsAnAnswer", Answer(FS + "R000" + FS + "F120000"), FrameKind::FinalAnswer, 0,
                    true, "120000"},
        VerdictCase{"DeclineEndingInZerosIsAnAnswer", Answer(FS + "R051" + FS + "F0000"), FrameKind::FinalAnswer, 51,
                    false},
        VerdictCase{"AckMarkerInDataIsNoAcknowledgement", TerminalFrame("A5A5", FS + "R000"), FrameKind::FinalAnswer, 0,
                    true},

        VerdictCase{"Code000", Answer(FS + "R000"), FrameKind::FinalAnswer, 0, true},
        VerdictCase{"Code049", Answer(FS + "R049"), FrameKind::FinalAnswer, 49, true},
        VerdictCase{"Code050", Answer(FS + "R050"), FrameKind::FinalAnswer, 50, false},
        VerdictCase{"Code051", Answer(FS + "R051"), FrameKind::FinalAnswer, 51, false},
        VerdictCase{"NegativeCodeIsSuccess", Answer(FS + "R-12"), FrameKind::FinalAnswer, -12, true},
        VerdictCase{"LeadingSpaceSkipped", Answer(FS + "R 12"), FrameKind::FinalAnswer, 12, true},
        VerdictCase{"NoDigitIsFailure", Answer(FS + "Rxyz"), FrameKind::FinalAnswer, 400, false},
        VerdictCase{"SignAloneIsFailure", Answer(FS + "R-" + FS + "T00"), FrameKind::FinalAnswer, 400, false},
        // Data without a response code field is a status frame: no verdict, and no authorization.
        VerdictCase{"NoCodeFieldIsNoVerdict", Answer(FS + "T00" + FS + "FAB12"), FrameKind::Status, 400, false},
        VerdictCase{"OneByteAfterR", Answer(FS + "T00" + FS + "R"), FrameKind::FinalAnswer, 400, false},
        VerdictCase{"OneDigitThenFrameEnds", WithoutEtx(Answer(FS + "T00" + FS + "R5")), FrameKind::FinalAnswer, 400,
                    false},
        VerdictCase{"TwoDigitsThenEtx", Answer(FS + "T00" + FS + "R00"), FrameKind::FinalAnswer, 0, true},
        VerdictCase{"StoppedEarlyDropsSign", Answer(FS + "T00" + FS + "R-1"), FrameKind::FinalAnswer, 1, true},
        VerdictCase{"CodeEndsAtFs", Answer(FS + "R5" + FS + "T00"), FrameKind::FinalAnswer, 5, true},
        VerdictCase{"OnlyFirstCodeCounts", Answer(FS + "R051" + FS + "R000"), FrameKind::FinalAnswer, 51, false},

        VerdictCase{"AuthorizationLastEndsAtEtx", Answer(FS + "R000" + FS + "FAB12"), FrameKind::FinalAnswer, 0, true,
                    "AB12"},
        VerdictCase{"AuthorizationBeforeCodeEndsAtFs", Answer(FS + "FXY 9" + FS + "R000"), FrameKind::FinalAnswer, 0,
                    true, "XY 9"},
        VerdictCase{"EmptyAuthorization", Answer(FS + "R000" + FS + "F" + FS + "T00"), FrameKind::FinalAnswer, 0, true,
                    ""},
        VerdictCase{"NoAuthorizationField", Answer(FS + "R000" + FS + "T00"), FrameKind::FinalAnswer, 0, true},
        VerdictCase{"UnterminatedAuthorization", WithoutEtx(Answer(FS + "R000" + FS + "FAB12")), FrameKind::FinalAnswer,
                    0, true},
        VerdictCase{"FailureCarriesNoAuthorization", Answer(FS + "R051" + FS + "FAB12"), FrameKind::FinalAnswer, 51,
                    false}),
    [](const testing::TestParamInfo<VerdictCase>& info) { return std::string(info.param.name); });

} // namespace
