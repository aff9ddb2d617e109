/*
 * Supplies the status messages in Windows-1250 from literals written in UTF-8. Fixed messages are
 * converted once and returned by reference; the two that count seconds are put together anew on
 * each call and returned by value.
 */
#include "app/status_texts.h"

#include "shared/cp1250.h"

namespace texts {

// Each use defines one function, named by the first argument. Its static text is converted on the
// first call and then kept, so the reference stays valid until the program's statics are
// destroyed. The macro is undefined after the last message, so new ones belong above that point.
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
ULK_TEXT(TransactionInDoubt, "Nejistý výsledek – ověřte na terminálu")
ULK_TEXT(ReversingUnconfirmed, "Nepotvrzená platba – ruším ji ....")
ULK_TEXT(UnconfirmedReversed, "Nepotvrzená platba zrušena")
ULK_TEXT(AbandonQuestion, "Předchozí transakce ještě čeká na odpověď terminálu. Zahájit novou a ponechat "
                          "předchozí s nejistým výsledkem?")

#undef ULK_TEXT

std::string WaitingForAnswer(int seconds) {
    // Only the fixed beginning is kept between calls. The number and " s" are ASCII, the same
    // bytes in both encodings, and need no conversion: 12 gives a text ending in "– 12 s".
    static const std::string head = Utf8ToCp1250("Čekám na odpověď terminálu – ");
    return head + std::to_string(seconds) + " s";
}

std::string ReversingFor(int seconds) {
    static const std::string head = Utf8ToCp1250("Ruším nepotvrzenou platbu – ");
    return head + std::to_string(seconds) + " s";
}

} // namespace texts
