// How the window's journal says a row and why a row cannot be reversed: the
// Czech words of the list and of the status field, as Windows-1250 bytes.
#pragma once

#include <string>

#include "tools/report/journal.h"

// "! 14:03:12  Platba  15.00 + 1.00  nejisté – nepotvrzeno": a leading "!"
// marks a row in doubt, a blank the others; the cashback only when sent.
std::string JournalRowText(const JournalRow& row);
// The last row of a list read from the end of a long file only.
std::string JournalCutText();
// The one row of a list whose file cannot be read.
std::string JournalUnreadableText();
// The status field after a row is selected: ready for "Reverse", or why not.
std::string JournalReadyText(const JournalRow& row);
std::string JournalNoUndoText(JournalNoUndo why);
// The status field after the cut note is selected.
std::string JournalNotARowText();
