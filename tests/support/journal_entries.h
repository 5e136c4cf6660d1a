// The whole entries of DISKY/.tvkplaty/journal, read to its end.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "journal/entry_reader.h"

inline std::vector<JournalEntry> JournalEntries() {
  std::vector<JournalEntry> entries;
  JournalReader reader;
  EXPECT_FALSE(reader.Open());
  JournalEntry e;
  ReadStatus status;
  while ((status = reader.Next(e)) == ReadStatus::Entry) entries.push_back(e);
  EXPECT_EQ(status, ReadStatus::End);
  return entries;
}
