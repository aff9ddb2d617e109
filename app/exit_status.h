// The exit status of an unattended run, for the dispatcher program and its
// scripts; the window message carries only success or failure.
#pragma once

inline constexpr int kExitSuccess = 0;        // success posted
inline constexpr int kExitFailureKnown = 1;   // failure: declined, refused input, or nothing was sent
inline constexpr int kExitOutcomeUnknown = 2; // failure posted, but the terminal may have done it
