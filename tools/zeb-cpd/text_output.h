#pragma once
// Text helpers of zeb-cpd: date-times, bytes from a file made safe for a terminal, JSON strings.

#include <string>
#include <string_view>

#include "recfile/record_format.h"

namespace zeb::cpd {

// "YYYY-MM-DD HH:MM:SS", with ".mmm" when with_ms.
std::string format_date_time(const calendar_time& t, bool with_ms);
// Printable ASCII stays; '"' and '\' are escaped; every other byte becomes \xNN.
std::string escape_text(std::string_view bytes);
// A quoted JSON string; invalid UTF-8 becomes U+FFFD.
std::string json_string(std::string_view bytes);

}  // namespace zeb::cpd
