#include "app/status_texts.h"

#include "shared/cp1250.h"

namespace texts {

#define ULK_TEXT(name, utf8)                                                                                           \
    const std::string& name() {                                                                                        \
        static const std::string text = Utf8ToCp1250(utf8);                                                            \
        return text;                                                                                                   \
    }

ULK_TEXT(NotConnected, "Nepřipojeno")
ULK_TEXT(StartingToConnect, "Začínám se připojovat ....")
ULK_TEXT(Connecting, "Připojuji se ....")
ULK_TEXT(Connected, "Připojení úspěšné")
ULK_TEXT(ConnectFailed, "Nepřipojeno - chyba")
ULK_TEXT(Sending, "Zasílám data ....")
ULK_TEXT(SendingHeartbeat, "Zasílám 0xFF 0xFF ...")
ULK_TEXT(SendDone, "Zasílání dokončeno")
ULK_TEXT(TransactionOk, "Transakce úspěšná")
ULK_TEXT(TransactionFailed, "Neúspěšná transakce")
ULK_TEXT(AmountOutOfRange, "Chybná částka - nezasláno")
ULK_TEXT(RequestTooLong, "Příliš dlouhá data - nezasláno")
ULK_TEXT(ControlByteInField, "Řídicí znak v poli - nezasláno")
ULK_TEXT(AmountMalformed, "Chybná částka - nezasláno")
ULK_TEXT(TokenInField, "Řídicí značka v poli - nezasláno")
ULK_TEXT(WaitingForConnection, "Čekám na spojení - nezasláno")

#undef ULK_TEXT

} // namespace texts
