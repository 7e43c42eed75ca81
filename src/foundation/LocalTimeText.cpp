/*
 * Builds zero-padded numbers and calendar times by appending to the caller's string, keeping what
 * it already holds.
 */
#include "foundation/LocalTimeText.h"

namespace Tessaly {

void AppendZeroPadded(std::string& out, unsigned long value, int width) {
    char digits[20];
    if (width > 20) width = 20;
    // Fills from the last digit backwards, so a value too large for the width loses its high
    // digits: 12345 at width 4 gives "2345".
    for (int i = width - 1; i >= 0; --i) {
        digits[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    out.append(digits, static_cast<std::size_t>(width));
}

void AppendLocalCalendar(std::string& out, std::time_t seconds, char dateSeparator, char between, char timeSeparator) {
    std::tm parts{};
    if (::localtime_r(&seconds, &parts) == nullptr) parts = std::tm{};
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 become "2024" and "01".
    AppendZeroPadded(out, static_cast<unsigned long>(parts.tm_year + 1900), 4);
    out += dateSeparator;
    AppendZeroPadded(out, static_cast<unsigned long>(parts.tm_mon + 1), 2);
    out += dateSeparator;
    AppendZeroPadded(out, static_cast<unsigned long>(parts.tm_mday), 2);
    out += between;
    AppendZeroPadded(out, static_cast<unsigned long>(parts.tm_hour), 2);
    out += timeSeparator;
    AppendZeroPadded(out, static_cast<unsigned long>(parts.tm_min), 2);
    out += timeSeparator;
    AppendZeroPadded(out, static_cast<unsigned long>(parts.tm_sec), 2);
}

}  // namespace Tessaly
