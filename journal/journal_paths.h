// The journal: the memory of every change of money, kept beside the records.
//
// Files, all in a hidden directory of the records directory that the file
// chooser never offers (copy DISKY/ as one directory and they travel along):
//
//   DISKY/.tvkplaty/journal        append-only, one entry per event
//   DISKY/.tvkplaty/pending        the operation under way (see below); absent
//                                  when nothing is unsettled
//   DISKY/.tvkplaty/statements/    every payout statement (statement_archive.h)
//
// Everything in the journal's units returns failures as values (JournalError)
// and never ends the program or touches a screen.
#pragma once

#include "base/failure.h"

// --- paths ---------------------------------------------------------------------
inline constexpr const char* JournalDirectory = "DISKY/.tvkplaty";
inline constexpr const char* JournalPath = "DISKY/.tvkplaty/journal";
inline constexpr const char* PendingPath = "DISKY/.tvkplaty/pending";
inline constexpr const char* PendingTempPath = "DISKY/.tvkplaty/pending.tmp";

// A failure of the journal: the one failure value (base/failure.h).
using JournalError = Failure;

// The statement archive (journal/statement_archive.h).
inline constexpr const char* StatementsDirectory = "DISKY/.tvkplaty/statements";
