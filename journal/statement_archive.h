// The statement archive: every statement a payout writes, kept byte for byte.
//
//   DISKY/.tvkplaty/statements/2026-12-23T13-05-09Z-001 ATLAS.txt
//
// The name is the UTC date and time of the payout, a sequence number of at
// least three digits (the lowest one that no statement of that second has),
// and the record's file name. Names sort by time whatever the local clock did
// (summer time, time zones) and never repeat. While a payout is under way its
// statement is DISKY/.tvkplaty-statement.tmp (one at a time, under the
// records lock, like the TempFile), beside the record: the sync of the
// records directory that makes the payout's commit point durable makes the
// statement's name durable with it. Earlier versions wrote it as
// DISKY/.tvkplaty/statement.tmp; such a leftover is settled as before. Names in the archive that start with '.'
// are not statements of payouts that were made (".unsettled-<name>": the
// statement of a payout whose record was changed by hand before it could be
// settled, kept for a person to look at). Nothing here ever overwrites or
// removes an archived statement.
//
// print.txt is replaced the way a record is: the new statement is written to
// a temporary name beside the file print.txt leads to (a symbolic link is
// followed), takes its owner and mode, is synced and renamed into place, so
// print.txt is always one complete statement. A print.txt that is not a
// regular file (a FIFO, a device a printer reads) is written in place, and so
// is a print.txt in a directory that takes no new name (no write permission
// there), as it always was.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

#include "journal/journal_paths.h"

inline constexpr const char* StatementTempPath = "DISKY/.tvkplaty-statement.tmp";
// Where earlier versions wrote it.
inline constexpr const char* EarlierStatementTempPath = "DISKY/.tvkplaty/statement.tmp";
inline constexpr const char* PrintFilePath = "print.txt";

// "2026-12-23T13-05-09Z"
std::string ArchiveStamp(std::time_t when);
// The archive name "<stamp>-<seq> <record>.txt".
std::string ArchiveName(std::time_t when, int sequence, std::string_view record);
// The parts of an archive name; false for a name that is not one.
bool ParseArchiveName(std::string_view name, std::time_t& when, int& sequence, std::string& record);
// The path of an archived statement.
std::string ArchivePath(std::string_view name);

// Makes the statements directory exist (durably) and chooses the name for a
// statement of record written at when: the lowest free sequence number.
// Under the records lock.
JournalError ChooseArchiveName(std::time_t when, std::string_view record, std::string& name);
// The temporary statement that is there: StatementTempPath, else
// EarlierStatementTempPath; empty when neither is (a failure to tell is one).
JournalError FindStatementTemp(std::string& path);
// Removes both temporary statements, when they are there, and syncs the
// directory of each one removed.
JournalError RemoveStatementTemps();
// Puts the temporary statement (FindStatementTemp) under its archive name, never over an
// existing file (RENAME_NOREPLACE, or link and unlink where the file system
// refuses it), and syncs the directory. Done already (no temporary, the name
// present) counts as success.
JournalError ArchiveStatement(std::string_view name);
// The checks before a payout writes anything: error 5 for a print.txt with
// the read-only mark (through a link, its target's) or that is a directory;
// a print.txt that does not exist must be creatable in its directory.
JournalError CheckPrintFile(const char* printPath = PrintFilePath);
// The temporary name print.txt's new content is written under, beside the
// file print.txt leads to.
JournalError PrintFileTempPath(std::string& temp, const char* printPath = PrintFilePath);
// Removes that temporary (a payout's that was not made), when it is there.
JournalError RemovePrintFileTemp(const char* printPath = PrintFilePath);
// The temporary for print.txt's new content, made empty before a payout's
// commit point (with the owner and mode of the print.txt it replaces), so
// that the statement is written there beside its archive copy and only
// renamed after it; empty temp: print.txt takes no temporary (a FIFO, a
// device, a directory that takes no new name) and is written in place after
// the commit point. Error 5 for a print.txt that is a directory or has no
// write permission.
JournalError PreparePrintFile(std::string& temp, const char* printPath = PrintFilePath);
// After the commit point: the temporary (written and synced) renamed over
// print.txt and its directory synced; without one, print.txt written in
// place from the archived statement name.
JournalError PutPrintFileInPlace(const std::string& temp, std::string_view name, const char* printPath = PrintFilePath);
// Replaces print.txt by a copy of the archived statement (see above).
JournalError ReplacePrintFile(std::string_view name, const char* printPath = PrintFilePath);
