/*
 * Turns date-times, speeds, G values and coordinates into label texts. ElapsedText checks both
 * date-times, converts each to seconds through LocalSeconds and formats the difference; the other
 * texts are formatted directly from their value.
 */
#include "app/readout_text.h"

#include <ctime>

#include "recfile/telemetry_units.h"

namespace zeb {

// The day is not checked against the month: 31 February passes, and mktime carries it over into
// March.
bool IsValidClockTime(const calendar_time& t) {
    return t.year >= 1900 && t.month >= 1 && t.month <= 12 && t.day >= 1 && t.day <= 31 &&
           t.hour <= 23 && t.minute <= 59 && t.second <= 59;
}

std::optional<long long> LocalSeconds(const calendar_time& t) {
    std::tm tm{};
    // std::tm counts years from 1900 and months from 0, so January 2024 becomes 124 and 0.
    tm.tm_year = t.year - 1900;
    tm.tm_mon = t.month - 1;
    tm.tm_mday = t.day;
    tm.tm_hour = t.hour;
    tm.tm_min = t.minute;
    tm.tm_sec = t.second;
    tm.tm_isdst = -1;  // the system decides
    const std::time_t seconds = std::mktime(&tm);
    // mktime reports failure as -1.
    if (seconds == static_cast<std::time_t>(-1))
        return std::nullopt;
    return static_cast<long long>(seconds);
}

std::optional<QString> ElapsedText(const calendar_time& start, const calendar_time& current) {
    if (!IsValidClockTime(start) || !IsValidClockTime(current))
        return std::nullopt;
    const std::optional<long long> from = LocalSeconds(start);
    const std::optional<long long> to = LocalSeconds(current);
    if (!from || !to)
        return std::nullopt;
    const long long d = *to - *from;
    // Whole days are dropped from the hours: 90061 seconds are 25 h 1 min 1 s, so hours is 25 - 24
    // = 1 and the text is "01:01:01".
    const long long hours = d / 3600 - (d / 86400) * 24;
    const long long minutes = d / 60 - (d / 3600) * 60;
    const long long seconds = d - (d / 60) * 60;
    return QString::asprintf("%02lld:%02lld:%02lld", hours, minutes, seconds);
}

QString KmhText(long knots) {
    return QString::asprintf("%1.1f", KnotsToKmh(static_cast<double>(knots < 0 ? 0 : knots)));
}

QString MphText(long knots) {
    return QString::asprintf("%1.1f", KnotsToMph(static_cast<double>(knots < 0 ? 0 : knots)));
}

QString GValueText(double milliG) {
    return QString::asprintf("%1.1f", milliG);
}

QString LatitudeText(std::optional<double> latitude) {
    const QString caption = u"Latitude : "_qs;
    return latitude ? caption + QString::asprintf("%1.4f", *latitude) : caption;
}

QString LongitudeText(std::optional<double> longitude) {
    const QString caption = u"Longitude : "_qs;
    return longitude ? caption + QString::asprintf("%1.4f", *longitude) : caption;
}

}  // namespace zeb
