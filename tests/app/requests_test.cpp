// Requests built from the window's fields and sent over a fresh connection.
#include "protocol/frame.h"
#include "protocol/notation.h"
#include "support/form_fixture.h"
#include "support/loopback_peer.h"
#include "system/clock.h"

namespace {

// Up to three requests, until the client closes the connection; the time
// limits are guards against a hang.
constexpr int kHangGuardMs = 10000;

void ReadRequests(LoopbackPeer& p, int fd) {
    for (int frames = 0; frames < 3;) {
        const std::string got = p.ReadAtLeast(fd, 1, kHangGuardMs);
        if (got.empty()) return; // closed, or nothing came
        frames += static_cast<int>(std::count(got.begin(), got.end(), '\x03'));
    }
}

class RequestTest : public FormTest {
protected:
    void SetUp() override {
        FormTest::SetUp();
        SetLocalClockForTesting([] { return LocalDateTime{2014, 5, 26, 12, 43, 28, 0}; });
    }
    void TearDown() override {
        SetLocalClockForTesting({});
        FormTest::TearDown();
    }
    // The data block of the one frame the peer received.
    static std::string DataOf(const std::string& wire) { return std::string(FrameView(wire).Data()); }
};

} // namespace

TEST_F(RequestTest, PaymentOfTheWorkedExample) {
    LoopbackPeer peer(ReadRequests);
    form->EditPort.SetText(peer.PortText());
    form->EditCena.SetText("15");
    form->EditVS.SetText("0123456789");
    form->Button1Click(&form->Button1);
    EXPECT_EQ(form->EditZas.Text(), "<STX>B001        140526124328000000167673<FS>B1500<FS>T00<FS>S0123456789<ETX>");
    ASSERT_TRUE(peer.WaitReceived(60, kHangGuardMs));
    EXPECT_EQ(peer.Received(), std::string("\x02"
                                           "B001        140526124328000000167673\x1C"
                                           "B1500\x1CT00\x1CS0123456789\x03"));
}

TEST_F(RequestTest, RefundComesOnlyFromTheButtonNamedRefund) {
    struct Row {
        TObject* sender;
        std::string data;
    };
    TComponent stranger("ButtonRefundX");
    const std::vector<Row> rows = {
        {&form->ButtonRefund, "\x1C"
                              "B250\x1CT04\x1CSvs"},
        {&form->Button1, "\x1C"
                         "B250\x1CT00\x1CSvs\x1C"
                         "b100"},
        {&stranger, "\x1C"
                    "B250\x1CT00\x1CSvs\x1C"
                    "b100"},
        {nullptr, "\x1C"
                  "B250\x1CT00\x1CSvs\x1C"
                  "b100"},
    };
    for (const Row& row : rows) {
        LoopbackPeer peer(ReadRequests);
        form->EditPort.SetText(peer.PortText());
        form->EditCena.SetText("2,5");
        form->EditVS.SetText("vs");
        form->EditBack.SetText("1");
        form->Button1Click(row.sender);
        ASSERT_TRUE(peer.WaitReceived(FrameLayout::kOverhead + row.data.size(), kHangGuardMs));
        EXPECT_EQ(DataOf(peer.Received()), row.data);
    }
}

TEST_F(RequestTest, ReversalCarriesTheAuthorizationAndNoVariableSymbol) {
    LoopbackPeer peer(ReadRequests);
    form->EditPort.SetText(peer.PortText());
    form->EditCena.SetText("15");
    form->EditVS.SetText("0123456789");
    form->EditF.SetText("A1B2");
    form->Button2Click(&form->Button2);
    ASSERT_TRUE(peer.WaitReceived(FrameLayout::kOverhead + 16, kHangGuardMs));
    EXPECT_EQ(DataOf(peer.Received()), "\x1C"
                                       "B1500\x1C"
                                       "FA1B2\x1CT10");
}

TEST_F(RequestTest, ReversalWithoutAuthorizationDoesNothing) {
    LoopbackPeer peer(ReadRequests);
    ASSERT_TRUE(form->Pripoj("127.0.0.1", peer.PortText(), 5.0));
    const std::string before = form->EditZas.Text();
    form->EditVysl.SetText("marker");
    form->Button2Click(&form->Button2);
    EXPECT_EQ(form->EditZas.Text(), before);
    EXPECT_EQ(form->EditVysl.Text(), "marker");
    EXPECT_TRUE(form->ClientSocket1.Active());
}

TEST_F(RequestTest, EveryRequestGoesOutOnANewConnection) {
    LoopbackPeer peer(ReadRequests);
    form->EditPort.SetText(peer.PortText());
    form->Button1Click(&form->Button1);
    ASSERT_TRUE(form->ClientSocket1.Active());
    form->Button1Click(&form->Button1);
    ASSERT_TRUE(peer.WaitReceived(2 * 60, kHangGuardMs));
    EXPECT_TRUE(PumpUntil([&] { return peer.Connections() == 2; }));
}

TEST_F(RequestTest, WhatCannotBeFramedIsRefusedAndNothingIsSent) {
    struct Row {
        std::string amount, vs;
        std::string status;
    };
    const std::vector<Row> rows = {
        {"1e400", "", texts::AmountOutOfRange()},
        {"1e15", "", texts::AmountOutOfRange()}, // 10^17 hundredths
        {"15", std::string(65536, 'x'), texts::RequestTooLong()},
        // A control byte in a field value would change the request itself.
        {"15",
         "12\x1C"
         "B1",
         texts::ControlByteInField()},
        {"15", "a\tb", texts::ControlByteInField()},
        {"15", std::string("a\0b", 3), texts::ControlByteInField()},
        {"15", "a\x1B", texts::ControlByteInField()},
        {"15", "a\x7F", texts::ControlByteInField()},
        {"15\r", "", texts::ControlByteInField()},
        {"15", "1\xFF", texts::ControlByteInField()}, // the heartbeat byte
        // Amounts are read whole, and never below zero.
        {"", "", texts::AmountMalformed()},
        {"  ", "", texts::AmountMalformed()},
        {"12.50x", "", texts::AmountMalformed()},
        {"1 500,00", "", texts::AmountMalformed()},
        {"-15", "", texts::AmountMalformed()},
        {"abc", "", texts::AmountMalformed()},
        // What Dekonvert would read as a token would not read back from the log.
        {"15", "<FS>B1", texts::TokenInField()},
        {"15", "1[etx]", texts::TokenInField()},
        {"<sp>15", "", texts::TokenInField()},
    };
    LoopbackPeer peer(ReadRequests);
    ASSERT_TRUE(form->Pripoj("127.0.0.1", peer.PortText(), 5.0));
    for (const Row& row : rows) {
        form->EditCena.SetText(row.amount);
        form->EditVS.SetText(row.vs);
        form->EditZas.SetText("kept");
        form->Button1Click(&form->Button1);
        EXPECT_EQ(form->EditZas.Text(), "kept");
        EXPECT_EQ(form->EditVysl.Text(), row.status);
        EXPECT_TRUE(form->ClientSocket1.Active());
    }
    // The reversal's authorization code and the payment's cashback likewise.
    form->EditCena.SetText("15");
    form->EditVS.SetText("");
    form->EditF.SetText("A\x1C"
                        "B1");
    form->Button2Click(&form->Button2);
    EXPECT_EQ(form->EditVysl.Text(), texts::ControlByteInField());
    form->EditF.SetText("[FS]");
    form->Button2Click(&form->Button2);
    EXPECT_EQ(form->EditVysl.Text(), texts::TokenInField());
    form->EditF.SetText("");
    form->EditBack.SetText("1\n");
    form->Button1Click(&form->Button1);
    EXPECT_EQ(form->EditVysl.Text(), texts::ControlByteInField());
    for (const char* cashback : {"2 Kč", "-1"}) {
        form->EditBack.SetText(cashback);
        form->Button1Click(&form->Button1);
        EXPECT_EQ(form->EditVysl.Text(), texts::AmountMalformed()) << cashback;
    }
    Settle();
    EXPECT_EQ(peer.Received(), "");
    EXPECT_EQ(LogText(), "");
}

// What goes on the wire is the frame that was built: its length field and
// CRC match the data sent. The send field and the log show the notation of
// the same frame, and that notation reads back as the bytes sent.
TEST_F(RequestTest, FieldValuesGoOutByteForByte) {
    struct Row {
        const char* name;
        std::string vs;
        std::string shown; // the variable symbol as EditZas shows it
    };
    const std::vector<Row> rows = {
        {"bracketsOfNoToken", "<FS]B1<NUL>", "<FS]B1<NUL>"},
        {"space", "1 2", "1<SPC>2"},
        {"windows1250",
         "\xC8"
         "en\xEC"
         "k",
         "\xC8"
         "en\xEC"
         "k"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        LoopbackPeer peer(ReadRequests);
        form->EditPort.SetText(peer.PortText());
        form->EditCena.SetText("15");
        form->EditVS.SetText(r.vs);
        form->EditBack.SetText("");
        form->Button1Click(&form->Button1);
        const std::string data = "\x1C"
                                 "B1500\x1CT00\x1CS" +
                                 r.vs;
        ASSERT_TRUE(peer.WaitReceived(FrameLayout::kOverhead + data.size(), kHangGuardMs));
        Settle();
        const std::string wire = peer.Received();
        EXPECT_EQ(wire.size(), FrameLayout::kOverhead + data.size());
        EXPECT_EQ(DataOf(wire), data);
        EXPECT_EQ(FrameView(wire).LengthField(), HexField(static_cast<std::uint32_t>(data.size())));
        EXPECT_EQ(FrameView(wire).CrcField(), HexField(Crc16(data)));
        const std::string text = form->EditZas.Text();
        EXPECT_EQ(text.substr(text.size() - r.shown.size() - 5), r.shown + "<ETX>");
        EXPECT_EQ(Dekonvert(text), wire);
        // The log's line reads back as the wire's bytes; it is the field's
        // text unless that holds plain text spelling a token ("<NUL>").
        const std::string log = LogText();
        const std::size_t at = log.find(" client> ");
        ASSERT_NE(at, std::string::npos) << log;
        const std::string logged = log.substr(at + 9, log.find("\r\n", at) - at - 9);
        EXPECT_EQ(ReadOneToOne(logged, true), std::optional<std::string>(wire)) << logged;
        if (std::string_view(r.name) != "bracketsOfNoToken") {
            EXPECT_EQ(logged, text);
        }
        form->ClientSocket1.Close();
        RemoveLogs();
    }
}

// Text the operator typed, or changed after a request was built, is the
// operator's own frame and goes through the notation as typed.
TEST_F(RequestTest, EditedSendTextGoesThroughTheNotation) {
    LoopbackPeer peer(ReadRequests);
    form->EditPort.SetText(peer.PortText());
    form->EditVS.SetText("7");
    form->Button1Click(&form->Button1);
    ASSERT_TRUE(peer.WaitReceived(1, kHangGuardMs));
    Settle();
    const std::string built = form->EditZas.Text();
    form->EditZas.SetText(built + "<FS>x");
    const std::size_t before = peer.Received().size();
    form->ButtonZas.Click();
    ASSERT_TRUE(peer.WaitReceived(before + 1, kHangGuardMs));
    Settle();
    EXPECT_EQ(peer.Received().substr(before), Dekonvert(built + "<FS>x"));
}
