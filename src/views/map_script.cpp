#include "views/map_script.h"

#include <charconv>
#include <cmath>

#include <QColor>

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

std::vector<map_position> TrackFixes(const std::vector<map_position>& track) {
    std::vector<map_position> fixes;
    fixes.reserve(track.size());
    for (const map_position& position : track) {
        if (IsTrackFix(position) && (fixes.empty() || fixes.back() != position)) {
            fixes.push_back(position);
        }
    }
    return fixes;
}

namespace {

// "[[lat,lon],...]" of the track's fixes.
void AppendFixes(QString& out, const std::vector<map_position>& track) {
    out += u'[';
    const map_position* previous = nullptr;
    for (const map_position& position : track) {
        if (!IsTrackFix(position) || (previous && *previous == position)) {
            continue;
        }
        if (previous) {
            out += u',';
        }
        out += u'[';
        AppendNumber(out, position.first);
        out += u',';
        AppendNumber(out, position.second);
        out += u']';
        previous = &position;
    }
    out += u']';
}

// A script string literal of text: quotes, backslashes, line ends and every other control or
// separator character escaped, so that no name can end the literal.
void AppendString(QString& out, const QString& text) {
    out += u'"';
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'"' || u == u'\\') {
            out += u'\\';
            out += c;
        } else if (u < 0x20 || u == 0x2028 || u == 0x2029 || u == u'<' || u == u'>') {
            out += QStringLiteral("\\u%1").arg(static_cast<int>(u), 4, 16, QChar(u'0'));
        } else {
            out += c;
        }
    }
    out += u'"';
}

// The decimal number that ends message after prefix: digits only, no sign, no leading zero,
// at most nine of them.
std::optional<int> DecimalAfter(const QString& message, QStringView prefix) {
    if (!message.startsWith(prefix)) {
        return std::nullopt;
    }
    const QStringView digits = QStringView(message).mid(prefix.size());
    if (digits.isEmpty() || digits.size() > 9 || (digits.size() > 1 && digits[0] == u'0')) {
        return std::nullopt;
    }
    int value = 0;
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9') {
            return std::nullopt;
        }
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

}  // namespace

QString ShowTrackCall(const std::vector<map_position>& track) {
    QString call = QStringLiteral("if (typeof showTrack === 'function') showTrack(");
    AppendFixes(call, track);
    call += QStringLiteral(");");
    return call;
}

QString RouteColour(int index) {
    constexpr double kGoldenAngle = 137.50776405003785;
    const double hue = std::fmod(index * kGoldenAngle, 360.0) / 360.0;
    // Lightness alternates a little as well, for the routes whose hues come close again.
    const double value = index % 2 == 0 ? 0.95 : 0.80;
    return QColor::fromHsvF(static_cast<float>(hue), 0.85f, static_cast<float>(value))
        .name(QColor::HexRgb);
}

QString ShowRoutesCall(const std::vector<map_route>& routes) {
    QString call = QStringLiteral("if (typeof showRoutes === 'function') showRoutes([");
    for (size_t i = 0; i < routes.size(); ++i) {
        if (i > 0) {
            call += u',';
        }
        call += QStringLiteral("{\"id\":%1,\"color\":\"%2\",\"name\":")
                    .arg(i)
                    .arg(RouteColour(static_cast<int>(i)));
        AppendString(call, routes[i].name);
        call += QStringLiteral(",\"points\":");
        AppendFixes(call, routes[i].track);
        call += u'}';
    }
    call += QStringLiteral("]);");
    return call;
}

std::optional<int> RouteClickIndex(const QString& message, int count) {
    const std::optional<int> id = DecimalAfter(message, u"zeb:route-click:");
    if (!id || *id >= count) {
        return std::nullopt;
    }
    return id;
}

std::optional<int> RoutesDrawnCount(const QString& message) {
    return DecimalAfter(message, u"zeb:routes-drawn:");
}

}  // namespace zeb
