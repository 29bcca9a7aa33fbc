#pragma once
// The texts of the telemetry overlay and where each is drawn, built from the values of one
// picture. Pure functions: no state, callable from any thread.

#include <QString>
#include <cstdint>
#include <vector>

namespace zeb {

// What the overlay shows of one picture.
struct overlay_values {
    QString date_text;
    QString time_text;
    QString latitude_label = QStringLiteral("Latitude");
    QString longitude_label = QStringLiteral("Longitude");
    double latitude = 0;  // decimal degrees, -9: no fix
    double longitude = 0;
    double g_x = 0, g_y = 0, g_z = 0;  // 1/1000 G
    double speed = 0;                  // knots
};

// One outlined text with the top-left corner of its text cell on the drawing surface.
struct overlay_item {
    QString text;
    int x = 0;
    int y = 0;
    bool operator==(const overlay_item&) const = default;
};

// The items in drawing order: date, time, the two position lines (when shown), unit, X, Y and Z
// labels and values, speed (when shown).
std::vector<overlay_item> BuildOverlayItems(const overlay_values& values);

// The position lines are shown only with a fix: neither coordinate 0 or -9, both finite and
// within +-180 degrees (anything else is a garbled GPS text).
bool PositionShown(double latitude, double longitude);

// " = %d°%2d'%2d\"" of the coordinate in degrees, minutes and seconds, each truncated toward
// zero (a negative coordinate gives negative fields). The coordinate must be finite and within
// +-180 degrees.
QString FormatCoordinate(double degrees);

// Pixels added to a G value's column for its magnitude, so that the decimal points line up.
int GValueOffset(double milli_g);

// "%1.1f " of a G value.
QString FormatGValue(double milli_g);

// Speed is shown above 1.0 knot only.
bool SpeedShown(double knots);

// "%1.1fkm/h %1.1fm/h" of the whole knots.
QString FormatSpeed(double knots);

// A coordinate as WM_VIDEO_POSITION carries it: degrees x 10000 truncated toward zero. A
// non-finite coordinate counts as -9 (no fix); beyond +-180 degrees it is clamped there.
intptr_t CoordinateMessageValue(double degrees);

}  // namespace zeb
