// The exit status of an unattended run, for the dispatcher program and its
// scripts; the window message carries only success or failure.
#pragma once

#include "app/transaction.h"

inline constexpr int kExitSuccess = 0;        // success posted
inline constexpr int kExitFailureKnown = 1;   // failure: declined, refused input, or nothing was sent
inline constexpr int kExitOutcomeUnknown = 2; // failure posted, but the terminal may have done it

// What the run's transaction says, as its exit status: success only for an
// approval that stands alone; whatever may have reached the terminal without
// a known end is unknown.
inline int ExitStatusOf(const Transaction& t) {
    switch (t.Outcome()) {
    case TransactionOutcome::Approved: return t.SecondChargeStands() ? kExitOutcomeUnknown : kExitSuccess;
    case TransactionOutcome::Declined: return t.SecondChargeStands() ? kExitOutcomeUnknown : kExitFailureKnown;
    case TransactionOutcome::InDoubt: return kExitOutcomeUnknown;
    case TransactionOutcome::None:
    case TransactionOutcome::NotSent: break;
    }
    return kExitFailureKnown;
}
