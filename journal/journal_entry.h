// An entry of the journal as data, and the fields of its lines.
//
// --- The entry format (format 2; format 1 below) -----------------------------
//
// A text file of lines ending in LF. Fields are separated by one TAB. A line
// that starts with '#' outside an entry is a comment (the file's first line is
// such a header comment). An entry is a run of lines
//
//   BEGIN <kind> <id> <local time> <record>
//   chain <hash>                   the link to the entry before (see below)
//   <key> <value>                  field lines, keys of [a-z-], never "author"
//   author <name> <share> <before> <after> [<paid> <postage> <forfeited>]
//   ...                            author lines, in record order
//   END <lines> <check>
//
// Field lines and author lines may come in any order; the event's figures
// come first, then the authors, then what is known only at the end
// (digest-before and digest-after, taken as the record is read and written,
// paid-total). Entries written before put digest-before first: a reader
// finds a field by its key wherever it stands.
//
// where
//   kind        create | sale | payout | recovery
//   id          the event's own name, unique in the journal:
//               "20261223T130509Z-4242-1" (UTC time, process id, a counter)
//   local time  "2026-12-23 14:05:09 +0100" (local date and time, UTC offset)
//   record      the record's file name in DISKY/ ("ATLAS")
//   lines       the number of lines from BEGIN to the line before END
//   check       64 lowercase hex digits: the SHA-256 hash
//               (journal/entry_hash.h) of every byte from the B of BEGIN to
//               the LF before END; it is the entry's hash, which the next
//               entry's chain names
//
// The chain: every entry names, in its first field "chain", the hash of the
// entry before it. The entry before is the whole entry that ends just where
// it begins, when that entry has a hash (a check of 64 digits); when it has
// none (the first entry after the header comment, after entries of format 1,
// or after bytes that are no whole entry), the chain names the SHA-256 of
// every byte of the journal before the entry's BEGIN. So an entry removed,
// put in twice, moved or changed (its check made anew) breaks the link of the
// entry after it; the last entry is proved by its hash written down
// elsewhere (tvkplaty check prints it: the journal's head).
//
// Format 1, written by earlier versions and read as it is: no chain field,
// and the check 16 lowercase hex digits, the 64-bit FNV-1a digest
// (records/content_digest.h) of the same bytes. A journal of format 1 is
// continued in format 2: its first new entry chains to the hash of all of it.
//
// An entry counts only when its END line is present and both its line count
// and its check agree. A torn last entry (the program stopped while appending)
// fails that and is treated as absent; a torn entry followed by whole ones is
// reported as such and skipped (a new entry always starts on a line of its
// own, after the torn bytes).
//
// Texts (record file names, project and author names, statement names) are
// the record's own bytes (code page 437), escaped so that no byte can break a
// line or a field: "\\" for a backslash, "\t" TAB, "\n" LF, "\r" CR, and
// "\xHH" (two uppercase hex digits) for every other byte below 20h and 7Fh.
// Every other byte stands for itself.
//
// Numbers are written in the record's own text forms (numbers/number_forms.h),
// so that an "after" column and the record line it produced are the same
// characters:
//   share                 ExponentForm, as the record holds it
//   balance before        ExponentForm of the balance read
//   balance after         exactly the characters written to the record line
//                         (ExponentForm, or "0" for a balance reset by a payout)
//   pieces, price, sold   the record's forms: IntegerForm / FixedForm(x, 0)
//   paid, postage         IntegerForm (whole crowns)
//   forfeited             ExactDecimalForm: the part of the balance below a
//                         whole crown that a payout does not pay, exactly
// Compare balances by value: ToReal6(*ParseRealWord(text)) gives back the very
// Real6 of the record (15 significant digits decide every Real6 uniquely), so
// "0" and " 0.00000000000000E+0000" are the same balance.
//
// Fields by kind (a reader ignores keys it does not know; new keys may appear):
//   all record changes   digest-before, digest-after: ContentDigest of the
//                        record's bytes before and after ("none" when there
//                        was no file before)
//   create               project, price, sold
//   sale                 pieces (the pieces entered), price, sold-before,
//                        sold-after; author lines have 4 columns. The credit
//                        of an author is the program's own formula:
//                        ToReal6(share/100 * (pieces * (price - 20)) + before)
//   payout               statement (the archive file name, without directory),
//                        project, price, sold, paid-total; author lines have
//                        7 columns: paid + postage + forfeited = before - after
//                        exactly (an author not paid: 0, 0, 0 and after = before)
//   import, undo         a change of several records as one (journal/records_change.h,
//                        sales/import_change.h); the BEGIN line's record is the
//                        report's name. Its field lines in order: the report's
//                        file-digest, rows, records (forced: the imports it
//                        repeats, with --force), then for each record a group
//                        from "record" on; author lines in the order of their rows
//                        An undo (commands/undo.cpp): undoes (the import's
//                        id), records, then for each record its group (from:
//                        its kept content) with price, sold-before, sold-after,
//                        pieces (the import's, negated), authors; its author
//                        lines have 4 columns: the balance the import left,
//                        then the one it found
//   recovery             settles (the id of the interrupted event), settled-kind,
//                        outcome: finished      the event had reached its commit
//                                               point and was completed; its own
//                                               entry stands just before this one
//                                 not-made      it had not; nothing of it stays
//                                 changed-by-hand  the record is neither the old
//                                               nor the new content: left alone
//                        statement (for a payout), leftover (a temporary file
//                        left in place for a person to look at, when any),
//                        statement-lost (a finished payout whose statement
//                        had been removed by hand before it was archived),
//                        left-alone (an import's records that recovery found
//                        changed by hand and left as they were)
//
// Example:
//   BEGIN	sale	20261223T130509Z-4242-1	2026-12-23 14:05:09 +0100	ATLAS
//   pieces	125
//   price	150
//   sold-before	1000
//   sold-after	1125
//   author	Jan Novak	 2.50000000000000E+0001	 0.00000000000000E+0000	 4.06250000000000E+0003
//   digest-before	9a3f0c1d22e4b5a7
//   digest-after	0b77e1c9aa0f3d12
//   END	8	5c1e0d0f3b2a8e71
//
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct JournalAuthor {
  std::string name;       // unescaped
  std::string share;      // the text forms, as written (see above)
  std::string before;     // empty for a created record
  std::string after;
  std::string paid;       // payout only; empty otherwise
  std::string postage;
  std::string forfeited;
};

struct JournalField {
  std::string key;
  std::string value;      // unescaped
};

struct JournalEntry {
  std::string kind;       // "create", "sale", "payout", "recovery"
  std::string id;
  std::string localTime;
  std::string record;     // unescaped
  std::vector<JournalField> fields;    // in the order written
  std::vector<JournalAuthor> authors;  // empty when the reader streamed them

  // The value of a field, or empty when absent.
  std::string Field(std::string_view key) const;
};

// The parts of a line between its TABs.
std::vector<std::string_view> SplitTabs(std::string_view line);
// A count of at most 18 decimal digits; false for anything else.
bool ParseCount(std::string_view text, int64_t& n);
