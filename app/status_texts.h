// The window's fixed Czech texts, as Windows-1250 bytes.
#pragma once

#include <string>

namespace texts {
const std::string& NotConnected();       // "Nepřipojeno"
const std::string& StartingToConnect();  // "Začínám se připojovat ...."
const std::string& Connecting();         // "Připojuji se ...."
const std::string& Connected();          // "Připojení úspěšné"
const std::string& ConnectFailed();      // "Nepřipojeno - chyba"
const std::string& Sending();            // "Zasílám data ...."
const std::string& SendingHeartbeat();   // "Zasílám 0xFF 0xFF ..."
const std::string& SendDone();           // "Zasílání dokončeno"
const std::string& TransactionOk();      // "Transakce úspěšná"
const std::string& TransactionFailed();  // "Neúspěšná transakce"
const std::string& AmountOutOfRange();   // refusal: amount cannot be sent
const std::string& RequestTooLong();     // refusal: data block too long for a frame
const std::string& ControlByteInField(); // refusal: a field value holds a control byte
const std::string& AmountMalformed();    // refusal: amount not read whole, negative or empty (AmountOutOfRange's text)
const std::string& TokenInField();       // refusal: a field value holds a notation token
const std::string& WaitingForConnection(); // refusal: another command waits for its connection
const std::string& TransactionInDoubt();   // the terminal may have approved: the operator checks there
const std::string& ReversingUnconfirmed(); // an approval not confirmed is being reversed
const std::string& UnconfirmedReversed();  // ... and the terminal approved its reversal
const std::string& AbandonQuestion();      // a request is asked for while another waits for its answer
// "Čekám na odpověď terminálu – N s": the request is out, no final answer yet.
std::string WaitingForAnswer(int seconds);
// "Ruším nepotvrzenou platbu – N s": the reversal of an approval that must
// not stand is out, no final answer yet.
std::string ReversingFor(int seconds);
} // namespace texts
