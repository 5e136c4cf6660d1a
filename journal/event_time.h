// The times and the event ids of journal entries.
#pragma once

#include <ctime>
#include <string>

// The local time as an entry holds it: "2026-12-23 14:05:09 +0100".
std::string LocalTimeText(std::time_t when);
// A new event id: "20261223T130509Z-<pid>-<n>".
std::string NewEventId(std::time_t when);
