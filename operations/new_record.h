// F2: a new record, with its project header and its authors.
#pragma once

#include <cstdint>
#include <string>

// The dialog "Vytvorit novou polozku": project name, price and file name,
// the confirmation, then WriteNewRecord. Always ends on the main screen.
void NewRecord();

// Creates the record DISKY/<RecordFileName> (never over an existing file),
// writes its header and asks for the authors one at a time until "Ne" to
// "Dalsi autor?". A record that cannot be created shows the ErrorBox and
// nothing is written.
void WriteNewRecord(const std::string& ProjectName, uint16_t PricePerPiece, const std::string& RecordFileName);

// Whether a character breaks the file name rule: after upper-casing a to z,
// only A to Z, 0 to 9 and the point are allowed.
bool BreaksNameRule(char c);
// Whether a name that keeps the rule may still not become a record: the empty
// name, a name beginning with a point (".", "..", and hidden files the chooser
// never offers) and the TempFile's own name.
bool ReservedRecordName(const std::string& name);
