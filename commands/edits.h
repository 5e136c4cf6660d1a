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
// lock first (the rewrite's, records/rewrite.h), an interrupted operation
// settled (by the command's entry, commands/command.h), the record read whole and
// refused when it does not read cleanly, the new content written to the
// TempFile in the record's standard forms, the journal's entry put in place,
// then the one commit point (the TempFile renamed over the record) and the
// entry journalled. The pure part is commands/record_edit.h.
#pragma once

#include "commands/command.h"

extern const CommandEntry RenameCommand;
extern const CommandEntry RenameAuthorCommand;
extern const CommandEntry SetPriceCommand;
extern const CommandEntry AddAuthorCommand;
extern const CommandEntry RemoveAuthorCommand;
extern const CommandEntry SetShareCommand;
