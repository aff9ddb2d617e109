#include "app/Unit1.h"

#include "app/frame_time.h"
#include "app/startup_args.h"
#include "app/status_texts.h"
#include "log/communication_log.h"
#include "platform/clock.h"
#include "platform/exe_dir.h"
#include "platform/ini_file.h"
#include "protocol/frame.h"
#include "protocol/notation.h"

std::unique_ptr<TForm1> Form1;

namespace {
// A complete payment request, so the operator can send something at once.
constexpr char kInitialSendText[] =
    "<STX>B001        140526124328000000167673<FS>B1500<FS>T00<FS>S0123456789<ETX>";
} // namespace

TForm1::TForm1()
    : TForm("Form1"),
      ButtonZas("ButtonZas", texts::FromUtf8("Zaslání")),
      EditVysl("EditVysl", texts::NotConnected()),
      EditIP("EditIP", "192.168.1.10"),
      EditErr("EditErr", ""),
      EditZas("EditZas", kInitialSendText),
      ButtonOpen("ButtonOpen", texts::FromUtf8("Otevření")),
      ButtonClose("ButtonClose", texts::FromUtf8("Zavření")),
      EditPort("EditPort", "2050"),
      ButtonHB("ButtonHB", "HeartBeat"),
      ButtonDel("ButtonDel", texts::FromUtf8("Výmaz příjmu")),
      Button1("Button1", "Platba"),
      EditCena("EditCena", "15"),
      EditVS("EditVS", "0123456789"),
      EditBack("EditBack", ""),
      Button2("Button2", "Reverse"),
      EditF("EditF", ""),
      ButtonRefund("ButtonRefund", "Refund") {
    ClientSocket1.OnConnect = [this](TObject* s, TCustomWinSocket* k) { ClientSocket1Connect(s, k); };
    ClientSocket1.OnRead = [this](TObject* s, TCustomWinSocket* k) { ClientSocket1Read(s, k); };
    ClientSocket1.OnError = [this](TObject* s, TCustomWinSocket* k, TErrorEvent e, int& c) {
        ClientSocket1Error(s, k, e, c);
    };
    ButtonOpen.OnClick = [this](TObject* s) { ButtonOpenClick(s); };
    ButtonZas.OnClick = [this](TObject* s) { ButtonZasClick(s); };
    ButtonHB.OnClick = [this](TObject* s) { ButtonHBClick(s); };
    ButtonClose.OnClick = [this](TObject* s) { ButtonCloseClick(s); };
    ButtonDel.OnClick = [this](TObject* s) { ButtonDelClick(s); };
    Button1.OnClick = [this](TObject* s) { Button1Click(s); };
    ButtonRefund.OnClick = [this](TObject* s) { Button1Click(s); };
    Button2.OnClick = [this](TObject* s) { Button2Click(s); };

    if (Application() != nullptr && Application()->HasWindows()) CreateWindowView();
}

TForm1::~TForm1() = default;

void TForm1::FormCreate(TObject*) {
    ConnState = kConnNone;
    RespCode = 400;
    TermId.clear();
    Finished = false;

    {
        TIniFile ini(ExecutableDirectory() + "Ulkprog.ini");
        EditIP.SetText(ini.ReadString("Basic", "TerminalIP", "127.0.0.1"));
        EditPort.SetText(ini.ReadString("Basic", "TerminalPort", "2050"));
        UnattendedTimeout = ini.ReadFloat("Basic", "Timeout", 20);
    }

    const UnattendedArguments args = TakeArguments(ParamStrings());
    StartedWithArguments = args.given;
    if (!args.given) return;
    ArgumentsRefused = args.refused;
    EditCena.SetText(args.amount);
    EditVS.SetText(args.variableSymbol);
    EditBack.SetText(args.cashback);
    RunUnattendedPayment(UnattendedTimeout);
}

void TForm1::ButtonDelClick(TObject*) { RichEdit2.Clear(); }

std::string TForm1::Telo(const std::string& identifier, const std::string& lengthField, const std::string& crcField) {
    return ::Telo(identifier, lengthField, crcField, FrameTimeNow());
}

std::string TForm1::Konvert(const std::string& bytes) { return ::Konvert(bytes); }

std::uint16_t TForm1::Crc16(const std::string& data) { return ::Crc16(data); }

void TForm1::ZapisDoLogu(const std::string& text) { AppendToCommunicationLog(text, LocalNow); }
