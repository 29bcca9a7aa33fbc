/*
 * Decides which values of a picture appear, formats them and gives them fixed pixel positions.
 * BuildOverlayItems drives the rest: PositionShown and SpeedShown drop lines, and a dropped line
 * leaves its row empty instead of moving the others.
 */
#include "display/overlay_text.h"

#include <cmath>
#include <cstdio>

#include "recfile/telemetry_units.h"

namespace zeb {

namespace {

constexpr double kNoFix = -9.0;
constexpr double kMaxDegrees = 180.0;

bool Plausible(double degrees) {
    return std::isfinite(degrees) && std::fabs(degrees) <= kMaxDegrees;
}

QString PrintfText(const char* format, double a) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, a);
    return QString::fromLatin1(buffer);
}

}  // namespace

// One unusable coordinate hides both lines. The values 0 and -9 are matched exactly, so -9.5 still
// counts as a position.
bool PositionShown(double latitude, double longitude) {
    return latitude != 0 && longitude != 0 && latitude != kNoFix && longitude != kNoFix &&
           Plausible(latitude) && Plausible(longitude);
}

QString FormatCoordinate(double degrees) {
    if (!Plausible(degrees))
        degrees = 0;
    // The cast drops the fraction and the remainder keeps the sign: -12.75 gives -12 degrees, -45
    // minutes and 0 seconds.
    const int d = int(degrees);
    const double minutes = (degrees - d) * 60.0;
    const int m = int(minutes);
    const int s = int((minutes - m) * 60.0);
    return QString::asprintf(" = %d\u00B0%2d'%2d\"", d, m, s);
}

// Each digit fewer before the point moves the text 7 pixels right, and a minus sign takes back 4:
// 250 gets 11, -250 gets 7.
int GValueOffset(double v) {
    if (v < 0) {
        const double a = -v;
        return a >= 1000 ? 0 : a >= 100 ? 7 : a >= 10 ? 14 : 21;
    }
    return v >= 1000 ? 4 : v >= 100 ? 11 : v >= 10 ? 18 : 25;
}

QString FormatGValue(double milli_g) {
    return PrintfText("%1.1f ", milli_g);
}

bool SpeedShown(double knots) {
    return knots > 1.0;
}

QString FormatSpeed(double knots) {
    const double whole = WholeKnots(knots);
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%1.1fkm/h %1.1fm/h", KnotsToKmh(whole),
                  KnotsToMph(whole));
    return QString::fromLatin1(buffer);
}

intptr_t CoordinateMessageValue(double degrees) {
    // Must come before the clamp: fmin and fmax ignore a NaN operand, so NaN would come out as 180
    // degrees.
    if (!std::isfinite(degrees))
        degrees = kNoFix;
    // Keeps the product within +-1800000, which fits an int; 37.5 gives 375000.
    degrees = std::fmax(-kMaxDegrees, std::fmin(kMaxDegrees, degrees));
    return intptr_t(int(degrees * 10000.0));
}

std::vector<overlay_item> BuildOverlayItems(const overlay_values& v) {
    std::vector<overlay_item> items;
    items.push_back({v.date_text, 5, 6});
    items.push_back({v.time_text, 5, 22});
    if (PositionShown(v.latitude, v.longitude)) {
        items.push_back({v.latitude_label + FormatCoordinate(v.latitude), 5, 38});
        items.push_back({v.longitude_label + FormatCoordinate(v.longitude), 5, 54});
    }
    items.push_back({QStringLiteral("1/1000G "), 320, 6});
    const struct {
        const char* label;
        int label_x;
        int value_x;
        double value;
    } axes[] = {{"X=", 382, 400, v.g_x}, {"Y=", 450, 470, v.g_y}, {"Z=", 520, 540, v.g_z}};
    for (const auto& axis : axes) {
        items.push_back({QString::fromLatin1(axis.label), axis.label_x, 6});
        // An X value of 250 starts at 400 + 11 = 411.
        items.push_back({FormatGValue(axis.value), axis.value_x + GValueOffset(axis.value), 6});
    }
    if (SpeedShown(v.speed))
        items.push_back({FormatSpeed(v.speed), 477, 22});
    return items;
}

}  // namespace zeb
