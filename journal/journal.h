// The journal as a whole, for a user of several of its parts; each part has
// its own header:
//
//   journal/journal_paths.h    where its files are, and JournalError
//   journal/journal_entry.h    the entry format, an entry as data
//   journal/text_escape.h      the escaped form of texts in entries
//   journal/event_time.h       the times and event ids of entries
//   journal/entry_writer.h     the writer of entries
//   journal/entry_reader.h     the reader of entries
//   journal/journal_file.h     appending to the journal, its directories
//   journal/pending_marker.h   the pending marker: reading and settling it
//   journal/pending_writer.h   writing the marker and its entry
//
// The exact decimal form a payout's entry uses is numbers/exact_decimal.h.
// No unit of the journal includes this header.
#pragma once

#include "journal/entry_hash.h"
#include "journal/entry_reader.h"
#include "journal/entry_writer.h"
#include "journal/event_time.h"
#include "journal/journal_chain.h"
#include "journal/journal_entry.h"
#include "journal/journal_file.h"
#include "journal/journal_paths.h"
#include "journal/pending_marker.h"
#include "journal/pending_writer.h"
#include "journal/text_escape.h"
#include "numbers/exact_decimal.h"
