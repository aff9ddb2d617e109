// A payment made from the form against the terminal simulator.
#include "support/child_process.h"
#include "support/form_fixture.h"

namespace {

struct SimCase {
    const char* name;
    std::vector<std::string> options;
    std::int32_t respCode;
    // The text EditF must hold afterwards: the authorization code when approved, empty when
    // declined.
    std::string editF;
    bool confirmed;
};

// GoogleTest finds this by overload and prints the case's name in a failure instead of its raw
// bytes.
void PrintTo(const SimCase& c, std::ostream* os) { *os << c.name; }

class FormAgainstSimulator : public FormTest, public ::testing::WithParamInterface<SimCase> {};

} // namespace

TEST_P(FormAgainstSimulator, PaymentEndsWithTheTerminalsAnswer) {
    const SimCase& c = GetParam();
    // Port 0 lets the system choose a free port, which the test then learns from the "listening
    // on" line.
    std::vector<std::string> argv = {ToolPath("ulkprog-termsim"),
                                     "--port",
                                     "0",
                                     "--confirm-wait-ms",
                                     "800",
                                     "--terminal-id",
                                     "SIM00042",
                                     "--auth-code",
                                     "A7B7C7"};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    ChildProcess sim(argv);
    const auto listening = sim.WaitForLine("listening on");
    ASSERT_TRUE(listening.has_value()) << sim.Stderr();
    // The port is whatever follows the line's last colon.
    form->EditPort.SetText(listening->substr(listening->rfind(':') + 1));
    // A marker: the declined case expects an empty field, which shows that the payment cleared it
    // and not that it was never filled.
    form->EditF.SetText("before");

    form->Button1Click(&form->Button1);
    // The answer is handled by events, so the loop has to run until the form reports its end.
    ASSERT_TRUE(PumpUntil([&] { return form->Finished; }));
    EXPECT_EQ(form->RespCode, c.respCode);
    EXPECT_EQ(form->EditF.Text(), c.editF);
    EXPECT_EQ(form->TermId, "SIM00042");
    // Both outcomes contain the word "confirmation", so one wait serves either. Its 2000 ms
    // outlast the 800 ms given to the simulator, leaving time for a "no confirmation" line.
    const auto verdict = sim.WaitForLine("confirmation", std::chrono::milliseconds(2000));
    ASSERT_TRUE(verdict.has_value());
    if (c.confirmed)
        EXPECT_NE(verdict->find("confirmation received, identifier 'SIM00042'"), std::string::npos) << *verdict;
    else
        EXPECT_NE(verdict->find("no confirmation"), std::string::npos) << *verdict;
}

// The declined case passes "055" and expects the number 55, without a confirmation. The split and
// merged cases expect the same result as a plain approval.
INSTANTIATE_TEST_SUITE_P(Scenarios, FormAgainstSimulator,
                         ::testing::Values(SimCase{"approve", {}, 0, "A7B7C7", true},
                                           SimCase{
                                               "decline", {"--scenario", "decline", "--code", "055"}, 55, "", false},
                                           SimCase{"split", {"--scenario", "split"}, 0, "A7B7C7", true},
                                           SimCase{"merged", {"--scenario", "merged-ack-final"}, 0, "A7B7C7", true}),
                         [](const auto& info) { return std::string(info.param.name); });
