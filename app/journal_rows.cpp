/*
 * Turns journal rows and the reasons against a reversal into Czech display text in Windows-1250.
 * The accented words are UTF-8 literals converted when a text is built, while the row's time,
 * amount and cashback are joined in unchanged and so must already suit that encoding. The list
 * line and the ready text share one description of time, kind and money, so a row reads the same
 * in both places.
 */
#include "app/journal_rows.h"

#include "shared/cp1250.h"

namespace {

// These words are returned without conversion, which works because they are plain ASCII; an
// accented word added here would need Utf8ToCp1250.
std::string KindWord(const JournalRow& row) {
    if (!row.kindKnown) return "?";
    switch (row.kind) {
    case RequestKind::Payment: return "Platba";
    case RequestKind::Refund: return "Refund";
    case RequestKind::Reversal: return "Storno";
    }
    return "?";
}

// Gives UTF-8, so the caller has to convert the result before joining it to Windows-1250 text.
const char* OutcomeWords(JournalOutcome outcome) {
    switch (outcome) {
    case JournalOutcome::Approved: return "schváleno";
    case JournalOutcome::Declined: return "zamítnuto";
    case JournalOutcome::NotSent: return "nezasláno";
    case JournalOutcome::Reversed: return "stornováno";
    case JournalOutcome::NoFinalAnswer: return "nejisté – bez odpovědi";
    case JournalOutcome::NotConfirmed: return "nejisté – nepotvrzeno";
    case JournalOutcome::Ambiguous: return "nejisté – nejednoznačné";
    case JournalOutcome::NotReadBack: return "nejisté – nečitelné";
    case JournalOutcome::Disagrees: return "nejisté – rozpor s pokladnou";
    }
    // A value outside the cases still reads as uncertain, not as a success or a refusal.
    return "nejisté";
}

// The row's own time (as logged), kind and money, as the list shows them.
std::string Described(const JournalRow& row) {
    // An empty amount becomes "?", so such a payment reads "14:03:12  Platba  ?" and the column is
    // not left blank.
    std::string text = row.time + "  " + KindWord(row) + "  " + (row.amount.empty() ? "?" : row.amount);
    if (!row.cashback.empty()) text += " + " + row.cashback;
    return text;
}

} // namespace

std::string JournalRowText(const JournalRow& row) {
    // Both prefixes are two characters wide, so the times line up whether or not a row is in
    // doubt.
    return (row.inDoubt ? "! " : "  ") + Described(row) + "  " + Utf8ToCp1250(OutcomeWords(row.outcome));
}

std::string JournalCutText() { return Utf8ToCp1250("… starší transakce vynechány (deník je delší než 4 MB)"); }

std::string JournalUnreadableText() { return Utf8ToCp1250("Dnešní deník nelze přečíst"); }

// Only the prefix is converted: the description is already Windows-1250 and must not go through
// the UTF-8 conversion again.
std::string JournalReadyText(const JournalRow& row) { return Utf8ToCp1250("Připraveno ke stornu: ") + Described(row); }

std::string JournalNoUndoText(JournalNoUndo why) {
    // Stands for a value that matches no case below.
    const char* reason = "údaje nejsou jisté";
    switch (why) {
    case JournalNoUndo::None: reason = "lze stornovat"; break;
    case JournalNoUndo::NotApproved: reason = "neschváleno"; break;
    case JournalNoUndo::AlreadyReversed: reason = "již stornováno"; break;
    case JournalNoUndo::IsReversal: reason = "storno se nestornuje"; break;
    case JournalNoUndo::NoCode: reason = "chybí jistý autorizační kód"; break;
    case JournalNoUndo::TillToldSuccess: reason = "pokladně byl oznámen úspěch"; break;
    case JournalNoUndo::ConfirmedSuccess: reason = "transakce byla potvrzena jako úspěšná"; break;
    case JournalNoUndo::TillNotKnown: reason = "není známo, co bylo oznámeno pokladně"; break;
    case JournalNoUndo::AmountUncertain: reason = "částka není jistá"; break;
    case JournalNoUndo::MayBeAnother: reason = "schválení může patřit jinému požadavku"; break;
    }
    return Utf8ToCp1250(std::string("Nelze stornovat – ") + reason);
}

std::string JournalNotARowText() { return Utf8ToCp1250("Starší transakce ukáže ulkprog-report"); }
