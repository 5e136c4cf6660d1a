// Which records the journal's entries name, found from their BEGIN lines and
// the "record" lines of a change of several records, without reading the
// entries: fast enough to ask before a listing of a journal of any length.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/failure.h"

// Marks in named[i] whether an entry of the journal at path names the record
// candidates[i], by same(candidate, name as the entry holds it). Stops
// reading once every candidate is named. A journal that does not exist names
// none. The lines are taken as they stand: an entry left out as damaged may
// still name a record here (whoever then lists it meets the damage).
Failure JournalNamesRecords(const std::string& path, const std::vector<std::string>& candidates,
                            const std::function<bool(std::string_view candidate, std::string_view name)>& same,
                            std::vector<bool>& named);
