/*
 * Formats a moment as text, in local time with its UTC offset or as an event id in UTC.
 */
#include "journal/event_time.h"

#include <unistd.h>

#include <cstdio>

std::string LocalTimeText(std::time_t when) {
  struct tm t;
  localtime_r(&when, &t);
  char text[96];
  long offset = t.tm_gmtoff / 60;
  char offsetSign = offset < 0 ? '-' : '+';
  // The sign is already kept, so hours and minutes split from a positive number: -210 minutes give
  // -0330.
  if (offset < 0) offset = -offset;
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d %c%02ld%02ld", t.tm_year + 1900, t.tm_mon + 1,
                t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, offsetSign, offset / 60, offset % 60);
  return text;
}

std::string NewEventId(std::time_t when) {
  // Tells apart ids made by one process in the same second.
  static int counter = 0;
  struct tm t;
  gmtime_r(&when, &t);
  char text[128];
  std::snprintf(text, sizeof text, "%04d%02d%02dT%02d%02d%02dZ-%ld-%d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                t.tm_hour, t.tm_min, t.tm_sec, static_cast<long>(::getpid()), ++counter);
  return text;
}
