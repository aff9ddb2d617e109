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
} // namespace texts
