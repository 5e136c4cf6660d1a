// The commands that change a record: one value each, with --dry-run.
//
//   tvkplaty rename RECORD PRODUCT
//   tvkplaty rename-author RECORD OLD NEW
//   tvkplaty set-price RECORD PRICE
//   tvkplaty add-author RECORD NAME SHARE
//   tvkplaty remove-author RECORD NAME [--to OTHER]
//   tvkplaty set-share RECORD NAME SHARE
//
// Each is a change of the record like a sale's: the read-only mark and the
// lock first, an interrupted operation settled, the record read whole and
// refused when it does not read cleanly, the new content written to the
// TempFile in the record's standard forms, the journal's entry put in place,
// then the one commit point (the TempFile renamed over the record) and the
// entry journalled. The pure part is commands/record_edit.h.
#pragma once

#include "commands/command.h"

int RenameCommand(CommandContext& context);
int RenameAuthorCommand(CommandContext& context);
int SetPriceCommand(CommandContext& context);
int AddAuthorCommand(CommandContext& context);
int RemoveAuthorCommand(CommandContext& context);
int SetShareCommand(CommandContext& context);

extern const char* const RenameSummary;
extern const char* const RenameAuthorSummary;
extern const char* const SetPriceSummary;
extern const char* const AddAuthorSummary;
extern const char* const RemoveAuthorSummary;
extern const char* const SetShareSummary;

extern const char* const RenameHelp;
extern const char* const RenameAuthorHelp;
extern const char* const SetPriceHelp;
extern const char* const AddAuthorHelp;
extern const char* const RemoveAuthorHelp;
extern const char* const SetShareHelp;

// tvkplaty list [--csv]: every record with its figures (commands/list.cpp).
int ListCommand(CommandContext& context);
extern const char* const ListSummary;
extern const char* const ListHelp;
