// Start-up: the dialogue state, the settings defaults and the arguments.
#include "app/startup_args.h"
#include "support/form_fixture.h"
#include "system/process_id.h"

using StartupTest = FormTest;

// The test program has no Ulkprog.ini beside it, so the defaults apply.
TEST_F(StartupTest, WithoutSettingsFileTheDefaultsApplyAndTheWindowIsLeftToTheOperator) {
    SetParamStrings({});
    form->ConnState = 2;
    form->RespCode = 7;
    form->TermId = "x";
    form->Finished = true;
    form->EditIP.SetText("10.0.0.1");
    form->FormCreate(form.get());
    EXPECT_EQ(form->ConnState, 0);
    EXPECT_EQ(form->RespCode, 400);
    EXPECT_EQ(form->TermId, "");
    EXPECT_FALSE(form->Finished);
    EXPECT_EQ(form->EditIP.Text(), "127.0.0.1");
    EXPECT_EQ(form->EditPort.Text(), "2050");
    EXPECT_EQ(form->UnattendedTimeout, 20.0);
    EXPECT_FALSE(form->StartedWithArguments);
    EXPECT_EQ(form->EditCena.Text(), "15");
    EXPECT_EQ(form->EditVS.Text(), "0123456789");
}

// The window names itself in the log before its first line there, so the
// report knows its lines follow the one-to-one notation.
TEST_F(StartupTest, TheWindowsFirstLogLineIsItsRunLine) {
    SetParamStrings({});
    form->FormCreate(form.get());
    EXPECT_EQ(LogText(), "") << "nothing is logged before there is something to log";
    form->ZapisDoLogu("client> x");
    form->ZapisDoLogu("server> y");
    const std::string log = LogText();
    const std::string run = " run> pid " + std::to_string(CurrentProcessId()) + " started ";
    const std::size_t at = log.find(run);
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_EQ(log.find("\r\n"), at + run.size() + 17 + 7) << log; // the moment's 17 digits, " window"
    EXPECT_EQ(log.compare(at + run.size() + 17, 7, " window"), 0) << log;
    EXPECT_LT(at, log.find(" client> x"));
    EXPECT_EQ(log.find(" run> ", at + 1), std::string::npos) << "once";
}

TEST(StartupArguments, PositionsAreKeptAndLaterOnesIgnored) {
    struct Row {
        std::vector<std::string> args;
        bool given;
        std::string amount, vs, cashback;
        RequestKind kind = RequestKind::Payment;
        std::string authorization{};
    };
    const std::vector<Row> rows = {
        {{}, false, "", "", ""},
        {{"15"}, true, "15", "", ""},
        {{"15", "0123456789", "2,50"}, true, "15", "0123456789", "2,50"},
        {{"15", "vs", "1", "extra"}, true, "15", "vs", "1"},
        // An empty argument keeps its place: the cashback never moves into the VS.
        {{"15", "", "5"}, true, "15", "", "5"},
        {{"", "vs"}, true, "", "vs", ""},
        {{"1 500", "with blanks"}, true, "1 500", "with blanks", ""},
        // A refund takes no cashback, a reversal no variable symbol.
        {{"--refund", "15", "vs", "2"}, true, "15", "vs", "", RequestKind::Refund},
        {{"--refund"}, true, "", "", "", RequestKind::Refund},
        {{"--reverse", "777001", "12", "2", "vs"}, true, "12", "", "2", RequestKind::Reversal, "777001"},
        {{"--reverse", "", "12"}, true, "12", "", "", RequestKind::Reversal, ""},
        // Only as the first argument.
        {{"15", "--refund"}, true, "15", "--refund", ""},
        {{"--Refund", "15"}, true, "--Refund", "15", ""},
    };
    for (const Row& r : rows) {
        const UnattendedArguments a = TakeArguments(ParamList(r.args.begin(), r.args.end()));
        EXPECT_FALSE(a.refused);
        EXPECT_EQ(a.given, r.given);
        EXPECT_EQ(a.amount, r.amount);
        EXPECT_EQ(a.variableSymbol, r.vs);
        EXPECT_EQ(a.cashback, r.cashback);
        EXPECT_EQ(a.kind, r.kind);
        EXPECT_EQ(a.authorization, r.authorization);
    }
    // An argument without a Windows-1250 form refuses only where it is taken.
    EXPECT_TRUE(TakeArguments({std::string("--reverse"), std::nullopt, std::string("12")}).refused);
    EXPECT_FALSE(TakeArguments({std::string("--refund"), std::string("12"), std::string(""), std::nullopt}).refused);
}

// A setting that turns something on or off reads the usual words, in any
// letter case and between blanks; what it cannot read gives the default.
TEST(SwitchSetting, ReadsTheUsualWordsForOnAndOff) {
    struct Case {
        const char* text;
        bool otherwise;
        bool want;
    };
    for (const Case& c :
         {Case{"0", true, false}, Case{"no", true, false}, Case{"FALSE", true, false}, Case{" Off\t", true, false},
          Case{"1", false, true}, Case{"Yes", false, true}, Case{"true", false, true}, Case{"ON", false, true},
          Case{"", true, true}, Case{"", false, false}, Case{"nein", true, true}, Case{"00", true, true},
          Case{"2", true, true}, Case{"o ff", true, true}}) {
        SCOPED_TRACE(std::string("'") + c.text + "'");
        EXPECT_EQ(ReadSwitchSetting(c.text, c.otherwise), c.want);
    }
}
