#include "views/map_script.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <span>
#include <string>
#include <system_error>
#include <thread>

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

// The fixes of run as "[lat,lon]" each, a comma before each but the very first of its whole
// track, a point equal to the one before it left out. previous is the last fix of the track
// before run (null when there is none): the last one written before, or equal to it, since a
// fix is left out only when it equals the one written last.
void AppendFixRun(std::string& out, std::span<const map_position> run,
                  const map_position* previous) {
    char text[32];
    auto number = [&](double v) {
        const auto result = std::to_chars(text, text + sizeof text, v);
        out.append(text, result.ptr);
    };
    for (const map_position& position : run) {
        if (!IsTrackFix(position) || (previous && *previous == position)) {
            continue;
        }
        if (previous) {
            out += ',';
        }
        out += '[';
        number(position.first);
        out += ',';
        number(position.second);
        out += ']';
        previous = &position;
    }
}

// The last fix of track before index end, or null.
const map_position* LastFixBefore(const std::vector<map_position>& track, size_t end) {
    while (end > 0) {
        if (IsTrackFix(track[--end])) {
            return &track[end];
        }
    }
    return nullptr;
}

constexpr size_t kTrackPartsAtMost = 4;

// The fixes of the whole track, as AppendFixRun writes them. A long track is written in parts
// on threads of their own (joined here), each from the last fix before it: most of the time
// goes into the numbers' shortest texts.
std::string FixesText(const std::vector<map_position>& track) {
    const size_t parts =
        std::clamp<size_t>(track.size() / kTrackCallPartPoints, 1, kTrackPartsAtMost);
    std::vector<std::string> texts(parts);
    auto write = [&](size_t part) {
        const size_t from = track.size() * part / parts;
        const size_t to = track.size() * (part + 1) / parts;
        texts[part].reserve((to - from) * 40);
        AppendFixRun(texts[part], std::span(track).subspan(from, to - from),
                     LastFixBefore(track, from));
    };
    {
        std::vector<std::jthread> threads;
        for (size_t part = 1; part < parts; ++part) {
            try {
                threads.emplace_back(write, part);
            } catch (const std::system_error&) {
                write(part);  // no thread to be had: written here
            }
        }
        write(0);
    }  // the threads are joined here
    std::string all = std::move(texts[0]);
    for (size_t part = 1; part < parts; ++part) {
        all += texts[part];
    }
    return all;
}

// "[[lat,lon],...]" of the track's fixes.
void AppendFixes(QString& out, const std::vector<map_position>& track) {
    const std::string fixes = FixesText(track);
    out += u'[';
    out += QLatin1StringView(fixes.data(), static_cast<qsizetype>(fixes.size()));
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
