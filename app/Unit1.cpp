/*
 * Builds the form, wires the socket and control events to its handlers, and runs start-up.
 * FormCreate resets the dialogue state and reads the settings, then takes one of two paths.
 * Without arguments it names the run in the log and fills the journal list; with arguments it puts
 * them into the same edit fields an operator would type in and starts the unattended run. The
 * request handlers read those fields, so both paths share one way of building a request.
 */
#include "app/Unit1.h"

#include "app/Unit1_layout.h"
#include "app/Unit1_window.h"
#include "app/log_lines.h"
#include "app/startup_args.h"
#include "app/status_texts.h"
#include "components/ini_file.h"
#include "components/stop_request.h"
#include "log/communication_log.h"
#include "protocol/notation.h"
#include "protocol/number_readers.h"
#include "system/clock.h"
#include "system/process_id.h"
#include "system/settings_path.h"

std::unique_ptr<TForm1> Form1;

// Each control looks up its design text under its own name, so the two strings in a pair must
// match each other and a row of the layout table; an unknown name leaves the control's text empty.
TForm1::TForm1()
    : TForm("Form1"), ButtonZas("ButtonZas", DesignText("ButtonZas")), EditVysl("EditVysl", DesignText("EditVysl")),
      EditIP("EditIP", DesignText("EditIP")), EditErr("EditErr", DesignText("EditErr")),
      EditZas("EditZas", DesignText("EditZas")), ButtonOpen("ButtonOpen", DesignText("ButtonOpen")),
      ButtonClose("ButtonClose", DesignText("ButtonClose")), EditPort("EditPort", DesignText("EditPort")),
      ButtonHB("ButtonHB", DesignText("ButtonHB")), ButtonDel("ButtonDel", DesignText("ButtonDel")),
      Button1("Button1", DesignText("Button1")), EditCena("EditCena", DesignText("EditCena")),
      EditVS("EditVS", DesignText("EditVS")), EditBack("EditBack", DesignText("EditBack")),
      Button2("Button2", DesignText("Button2")), EditF("EditF", DesignText("EditF")),
      ButtonRefund("ButtonRefund", DesignText("ButtonRefund")) {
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
    // Refund shares the payment handler, which tells the two apart by the sender's Name. The
    // sender must therefore be passed on: anything not named "ButtonRefund" is sent as a payment.
    ButtonRefund.OnClick = [this](TObject* s) { Button1Click(s); };
    Button2.OnClick = [this](TObject* s) { Button2Click(s); };
    ListBox1.OnSelect = [this](TObject* s) { ListBox1Click(s); };

    // Without a window system the form still works through its fields, and Window() stays nullptr.
    if (Application() != nullptr && Application()->HasWindows()) CreateWindowView();
}

// The loop lists the edit fields by hand, so a new TEdit member has to be added to it.
TForm1::~TForm1() {
    // The peers go with the window: nothing may reach them afterwards.
    for (TEdit* edit : {&EditIP, &EditPort, &EditZas, &EditVysl, &EditErr, &EditCena, &EditVS, &EditBack, &EditF})
        edit->Attach(nullptr);
    RichEdit2.Attach(nullptr);
    ListBox1.Attach(nullptr);
}

void TForm1::FormCreate(TObject*) {
    // An unattended run answers a stop signal from its first instruction on:
    // it still reports, closes and exits.
    if (!ParamStrings().empty()) WatchStopSignals();
    ConnState = kConnNone;
    RespCode = kNoResponseCode;
    TermId.clear();
    Finished = false;

    {
        TIniFile ini(FindSettingsFile(CurrentSettingsPlaces())); // none found: the defaults
        EditIP.SetText(ini.ReadString("Basic", "TerminalIP", "127.0.0.1"));
        EditPort.SetText(ini.ReadString("Basic", "TerminalPort", "2050"));
        // Needed on both paths: the unattended run waits by it, and RefreshJournal passes it to
        // ReadJournal.
        UnattendedTimeout = ini.ReadFloat("Basic", "Timeout", 20);
        // On unless it reads as off: a word it cannot read keeps the reversal,
        // which only ever undoes an approval the dispatcher was told failed.
        ReverseUnconfirmed = ReadSwitchSetting(ini.ReadString("Basic", "ReverseUnconfirmed", ""), true);
    }

    const UnattendedArguments args = TakeArguments(ParamStrings());
    // Set before anything else runs, because RefreshJournal, SendRequest and SendFrame choose
    // between window and unattended behaviour by it.
    StartedWithArguments = args.given;
    if (!args.given) {
        // The window names itself before its first line in each place of the log.
        SetCommunicationLogRun(WindowRunLine(CurrentProcessId(), LogMoment(LocalNow())));
        RefreshJournal();
        return;
    }
    ArgumentsRefused = args.refused;
    UnattendedKind = args.kind;
    EditCena.SetText(args.amount);
    EditVS.SetText(args.variableSymbol);
    EditBack.SetText(args.cashback);
    EditF.SetText(args.authorization);
    // Comes last, since the run depends on the refusal flag, the kind and the fields filled above.
    RunUnattendedPayment(UnattendedTimeout);
}

void TForm1::ButtonDelClick(TObject*) { RichEdit2.Clear(); }

// The leading :: picks the free function; without it the method would call itself without end.
std::string TForm1::Konvert(const std::string& bytes) { return ::Konvert(bytes); }

void TForm1::ZapisDoLogu(const std::string& text) { AppendToCommunicationLog(text, LocalNow); }
