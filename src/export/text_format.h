#pragma once
// Locale-independent number and date texts for the export files (a GUI process may have set a
// locale whose decimal separator is a comma).

#include <cstdint>
#include <string>

#include "recfile/record_format.h"

namespace zeb::exporting {

// Fixed-point with the given decimals, '.' as the separator.
std::string fixed_text(double value, int decimals);
// "2025-06-05" and "14:08:30" from the fields as the record holds them (zero-padded).
std::string date_text(const calendar_time& t);
std::string time_text(const calendar_time& t);
// A real calendar date-time (month 1-12, a day of that month, hour < 24, minute and second < 60).
bool is_valid_date_time(const calendar_time& t);
// The last part of a path: what follows its last '/'.
std::string file_name_of(const std::string& path);
// Text made safe for XML character data and attributes: & < > " escaped, bytes outside
// printable ASCII replaced by '?'.
std::string xml_text(const std::string& s);

}  // namespace zeb::exporting
