/*
 * Moves a date-time by a signed number of seconds: the time of day is reduced to whole days and a
 * remainder, then the date is stepped one day at a time with month and year carries.
 */
#include "calendar_math.h"

namespace zeb::gen {
namespace {

bool leap_year(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int month_length(int y, int m) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leap_year(y) ? 29 : kDays[(m - 1) % 12];
}

}  // namespace

calendar_time add_seconds(const calendar_time& start, int64_t seconds) {
    // Generated recordings span hours or days, so stepping day by day is cheap enough.
    int64_t total = int64_t(start.hour) * 3600 + start.minute * 60 + start.second + seconds;
    int64_t days = total / 86400;
    total %= 86400;
    // Division truncates toward zero, so one second before midnight gives day 0 and remainder -1;
    // this turns it into day -1 and 86399, which is 23:59:59.
    if (total < 0) {
        total += 86400;
        --days;
    }
    int y = start.year, m = start.month < 1 || start.month > 12 ? 1 : start.month;
    int d = start.day < 1 ? 1 : start.day;
    for (; days > 0; --days) {
        if (++d > month_length(y, m)) {
            d = 1;
            if (++m > 12) {
                m = 1;
                ++y;
            }
        }
    }
    for (; days < 0; ++days) {
        if (--d < 1) {
            if (--m < 1) {
                m = 12;
                --y;
            }
            d = month_length(y, m);
        }
    }
    calendar_time t;
    t.year = uint16_t(y);
    t.month = uint16_t(m);
    t.day = uint16_t(d);
    t.hour = uint16_t(total / 3600);
    t.minute = uint16_t(total / 60 % 60);
    t.second = uint16_t(total % 60);
    return t;
}

}  // namespace zeb::gen
