#pragma once
// Local times as the log writes them, in its lines and in its file names.

#include <ctime>
#include <string>

namespace Tessaly {

/// Appends value as width decimal digits, zeros in front.
void AppendZeroPadded(std::string& out, unsigned long value, int width);

/// Appends the local time of seconds as "YYYY<d>MM<d>DD<between>hh<t>mm<t>ss" (a time the C
/// library cannot convert is written as the zero of its calendar fields, 1900-01-00 00:00:00).
void AppendLocalCalendar(std::string& out, std::time_t seconds, char dateSeparator, char between, char timeSeparator);

}  // namespace Tessaly
