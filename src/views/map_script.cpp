#include "views/map_script.h"

#include <charconv>
#include <cmath>

namespace zeb {

namespace {

constexpr double kNoFix = -9.0;

// The shortest text that reads back as v; to_chars ignores the locale.
void AppendNumber(QString& out, double v) {
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, v);
    out += QLatin1String(text, static_cast<qsizetype>(result.ptr - text));
}

}  // namespace

QString AnimateCall(double latitude, double longitude) {
    if (!std::isfinite(latitude) || !std::isfinite(longitude)) {
        return QString();
    }
    const float lon = static_cast<float>(longitude);
    const float lat = static_cast<float>(latitude);
    if (!std::isfinite(lon) || !std::isfinite(lat)) {
        return QString();
    }
    QString call = QStringLiteral("if (typeof animate === 'function') animate(");
    AppendNumber(call, static_cast<double>(lon));
    call += QStringLiteral(", ");
    AppendNumber(call, static_cast<double>(lat));
    call += QStringLiteral(");");
    return call;
}

bool IsTrackFix(const map_position& position) {
    const auto [lat, lon] = position;
    if (!std::isfinite(lat) || !std::isfinite(lon)) {
        return false;
    }
    if (lat == kNoFix || lon == kNoFix || lat == 0 || lon == 0) {
        return false;
    }
    return std::fabs(lat) <= 90 && std::fabs(lon) <= 180;
}

QString ShowTrackCall(const std::vector<map_position>& track) {
    QString call = QStringLiteral("if (typeof showTrack === 'function') showTrack([");
    const map_position* previous = nullptr;
    for (const map_position& position : track) {
        if (!IsTrackFix(position) || (previous && *previous == position)) {
            continue;
        }
        if (previous) {
            call += u',';
        }
        call += u'[';
        AppendNumber(call, position.first);
        call += u',';
        AppendNumber(call, position.second);
        call += u']';
        previous = &position;
    }
    call += QStringLiteral("]);");
    return call;
}

}  // namespace zeb
