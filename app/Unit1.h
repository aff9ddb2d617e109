// The program's one window: its controls, the socket, the dialogue state and
// every handler. Handlers read their inputs from the fields, do their work
// through the protocol, connection and log code, and write results back.
// What each of the form's names (TForm1, Pripoj, EditZas, ...) does and where
// it lives: "The form's names" in docs/architecture.md.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/traffic_view.h"
#include "app/transaction.h"
#include "app/unattended_run.h"
#include "components/application.h"
#include "components/client_socket.h"
#include "components/controls.h"
#include "connection/received_log.h"
#include "connection/transaction_answers.h"
#include "protocol/frame.h"
#include "protocol/requests.h"
#include "protocol/responses.h"
#include "shared/dispatcher_message.h"
#include "system/payment_result.h"
#include "tools/report/journal.h"

class FormWindow;

// Connection states of ConnState.
inline constexpr std::int32_t kConnNone = 0;
inline constexpr std::int32_t kConnConnected = 1;
inline constexpr std::int32_t kConnFailed = 2;

class TForm1 : public TForm {
public:
    TForm1();
    ~TForm1() override;

    void DoCreate() override { FormCreate(this); }
    void DoShow() override;

    // Components, in the window's declaration order.
    TClientSocket ClientSocket1{"ClientSocket1"};
    TButton ButtonZas;
    TEdit EditVysl;
    TEdit EditIP;
    TEdit EditErr;
    TEdit EditZas;
    TButton ButtonOpen;
    TButton ButtonClose;
    TEdit EditPort;
    TButton ButtonHB;
    TRichEdit RichEdit2{"RichEdit2"};
    TButton ButtonDel;
    TButton Button1;
    TEdit EditCena;
    TEdit EditVS;
    TEdit EditBack;
    TButton Button2;
    TEdit EditF;
    TButton ButtonRefund;
    TListBox ListBox1{"ListBox1"}; // today's journal (app/Unit1_journal.cpp)

    // Dialogue state.
    std::int32_t ConnState = kConnNone;
    std::int32_t RespCode = kNoResponseCode;
    std::string TermId;
    bool Finished = false;

    // Read at start for the unattended run.
    double UnattendedTimeout = 20.0;
    bool StartedWithArguments = false;
    // An argument could not be converted to Windows-1250: nothing is sent.
    bool ArgumentsRefused = false;
    // What the unattended run asks for: a payment, a refund or a reversal.
    RequestKind UnattendedKind = RequestKind::Payment;
    // An approval the run could not confirm is reversed ([Basic]
    // ReverseUnconfirmed, 1 unless set to 0).
    bool ReverseUnconfirmed = true;
    // The bytes of the current connection, cut into frames, and which of
    // them answer the current request and how it was decided.
    TransactionAnswers Answers;
    // What the log keeps of the received bytes (connection/received_log.h).
    ReceivedLog ReceivedLines;
    // Both directions of the connection as RichEdit2 shows them, frame by frame.
    TrafficView Traffic{RichEdit2};
    // The unattended run's exit status, once it has ended.
    int UnattendedExitStatus() const { return run_.ExitStatus(); }
    // Every caller of Pripoj waits this long for a connection.
    double ConnectTimeout = 40.0;
    // The last payment, refund or reversal, of the window or of the
    // unattended run, and what the window says about it
    // (app/Unit1_transaction.cpp).
    Transaction LastTransaction;

    // Start-up and the unattended run.
    void FormCreate(TObject* Sender);
    void RunUnattendedPayment(double timeoutSeconds);
    // The run's end, begun once: the outcome decided, posted, the socket
    // closed, an approval that must not stand reversed, the result logged,
    // termination asked for. Also begun at the session's end from inside any
    // wait (OnSessionEnd, through EndUnattendedRunNow); begun already, it is
    // not begun again.
    void FinishUnattendedRun();
    // The session ends: nothing more is sent, and the run finishes before the
    // window procedure answers, or gives up the reversal it is waiting for.
    void EndUnattendedRunNow();

    // Connection commands.
    bool Pripoj(const std::string& address, const std::string& port, double timeoutSeconds);
    void ButtonOpenClick(TObject* Sender);
    void ButtonCloseClick(TObject* Sender);
    void ButtonHBClick(TObject* Sender);
    void ButtonZasClick(TObject* Sender);
    void FormClose(TObject* Sender);
    void ClientSocket1Connect(TObject* Sender, TCustomWinSocket* Socket);
    void ClientSocket1Error(TObject* Sender, TCustomWinSocket* Socket, TErrorEvent ErrorEvent, int& ErrorCode);

    // Transaction requests.
    void Button1Click(TObject* Sender);
    void Button2Click(TObject* Sender);

    // Answers from the terminal.
    void ClientSocket1Read(TObject* Sender, TCustomWinSocket* Socket);

    // The received view.
    void ButtonDelClick(TObject* Sender);

    // Today's journal: read again, or once a request has come to rest and
    // the log has grown; a row selected fills the fields "Reverse" takes.
    void RefreshJournal();
    void RefreshJournalWhenSettled();
    void ListBox1Click(TObject* Sender);

    // Helpers.
    std::string Konvert(const std::string& bytes);
    void ZapisDoLogu(const std::string& text);

    // The window, when the application has a window system (nullptr otherwise).
    FormWindow* Window() { return window_.get(); }

private:
    // A frame as it goes out, and its notation for the log.
    struct OutgoingFrame {
        std::string bytes;
        std::string text;
    };
    struct SendOutcome {
        bool whole = false; // the system took every byte
        bool any = false;   // it took at least one
    };
    // Each tells whether a request was wholly handed to the system.
    bool SendPaymentOrRefund(TObject* Sender);
    bool SendReversal(TObject* Sender);
    bool SendRequest(TObject* Sender, RequestKind kind, const RequestFields& fields);
    // The reversal LastTransaction needs, with its own code, amount,
    // cashback and connect limit, on a connection of its own.
    bool SendReversalOf(const TransactionReversal& reversal);
    // Whether the request could be framed; says why not in EditVysl.
    bool RequestFramed(const RequestData& request);
    // The send command with its frame, kept from the click on, connecting
    // within `connectSeconds` when there is no connection.
    bool SendCommand(const OutgoingFrame& frame, double connectSeconds);
    // False (and says so) while another command waits for its connection,
    // or once the window is closing.
    bool CommandMayStart();
    // Connects, and with `quietFirst` lets the new connection stand quiet
    // (app/quiet_after_connect.h) before the command writes on it. False
    // when there is no connection to write on.
    bool ConnectForCommand(bool quietFirst, double connectSeconds);
    bool QuietAfterConnect();
    OutgoingFrame FrameOfEditZas();
    // Hands one frame to the socket and logs it: "client> " when the system
    // took it wholly, "unsent> " with the reason otherwise.
    SendOutcome SendFrame(const OutgoingFrame& frame);
    // Puts a frame the program built into EditZas, to be sent as built.
    void ShowBuiltFrame(const BuiltFrame& frame);
    void HandleVerdict(const FrameVerdict& verdict);
    // The unattended run's parts (app/Unit1_unattended.cpp).
    bool SendUnattendedRequest();
    // Waits for the final answer, or the connection's end.
    void WaitForFinalAnswer(double timeoutSeconds);
    std::string UnattendedReason(double timeoutSeconds) const;
    // Why a request was not handed over, given it was not refused or stopped.
    std::string NotSentCause(double connectSeconds) const;
    // Reverses what LastTransaction says must not stand; the words that say
    // how it ended.
    std::string ReverseUnattended(const TransactionReversal& reversal);
    // How the reversal's final answer ended it; empty while none came.
    std::string ReversalAnswerWords() const;
    // What the dispatcher is told, and the result line, written once.
    void TellDispatcher(const PaymentResultParams& posted);
    void LogUnattendedResult(int exitStatus, const std::string& reason);
    void CreateWindowView();
    class WindowEvents;
    // The transaction (app/Unit1_transaction.cpp): asked whether to go on
    // while another waits, begun as the request goes out, judged after each
    // read; in the window also timed and shown in EditVysl, EditErr and EditF.
    bool MayStartWhileWaiting();
    void BeginTransaction(RequestKind kind, const RequestFields& fields);
    void TransactionRequestSent(bool whole);
    void TransactionAnswerRead();
    void TickWindowTransaction();
    void ShowTransaction();
    // An approval the window could not confirm is reversed on a new
    // connection (ReverseUnconfirmed); not reversed, its code and amount
    // stay in EditF, EditCena and EditBack for "Reverse".
    void ReverseInWindow();
    void ReversalOver();
    void KeepReversalFieldsReady();
    void TickAgain();
    std::unique_ptr<SocketWatch> transactionTick_;
    std::unique_ptr<SocketWatch> reversalStart_;
    // Some byte of the last frame handed to the socket reached the system.
    bool lastSendTookAny_ = false;

    std::unique_ptr<WindowEvents> windowEvents_;
    std::unique_ptr<FormWindow> window_;
    std::optional<BuiltFrame> builtFrame_;
    std::string builtFrameShown_;
    // A send command waits for its connection: another one sends nothing,
    // and the status line says so for the rest of the wait.
    bool connectWaiting_ = false;
    bool refusedWhileWaiting_ = false;
    // The window is closing: a waiting command gives up, and nothing more is sent.
    bool closing_ = false;
    // The request's fields were refused: nothing was sent.
    bool requestRefused_ = false;
    // The socket's last error (0 when none) since the request was built.
    int lastSocketError_ = 0;
    // The connection came up and ended in its quiet time, before the request.
    bool closedBeforeSending_ = false;
    // The terminal's lock, held for the rest of the process's life.
    std::shared_ptr<void> terminalLock_;
    // The unattended run's end and what it told the dispatcher.
    UnattendedRun run_;
    std::vector<JournalRow> journalRows_; // newest first, from the list's row journalFirstRow_ on
    int journalFirstRow_ = 0;
    long long journalReadSize_ = -1; // the log's size when it was read
};

extern std::unique_ptr<TForm1> Form1;
