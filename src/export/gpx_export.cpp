#include "export/gpx_export.h"

#include <cmath>

#include "export/output_file.h"
#include "export/recording_walk.h"
#include "export/text_format.h"

namespace zeb::exporting {

namespace {

std::string stamp_text(const calendar_time& t) {
    return date_text(t) + "T" + time_text(t);
}

class gpx_sink : public walk_sink {
  public:
    bool on_group(const walk_group& g) override {
        const double lat = g.values.latitude, lon = g.values.longitude;
        if (!g.has_fix || !std::isfinite(lat) || !std::isfinite(lon) || std::fabs(lat) > 90 ||
            lon < -180 || lon >= 180) {
            return true;  // no fix, or a garbled one no map can show
        }
        m_points +=
            "      <trkpt lat=\"" + fixed_text(lat, 7) + "\" lon=\"" + fixed_text(lon, 7) + "\">";
        if (is_valid_date_time(g.index.date_time)) {
            if (m_first_time.empty()) {
                m_first_time = stamp_text(g.index.date_time);
            }
            m_points += "<time>" + stamp_text(g.index.date_time) + "</time>";
        }
        m_points += "</trkpt>\n";
        ++m_count;
        return true;
    }

    std::string document(const std::string& name) const {
        std::string n = xml_text(name);
        std::string doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
        doc +=
            "<gpx version=\"1.1\" creator=\"ZEB Manager\" "
            "xmlns=\"http://www.topografix.com/GPX/1/1\">\n";
        doc += "  <metadata>\n    <name>" + n + "</name>\n";
        if (!m_first_time.empty()) {
            doc += "    <time>" + m_first_time + "</time>\n";
        }
        doc += "  </metadata>\n  <trk>\n    <name>" + n + "</name>\n    <trkseg>\n";
        doc += m_points;
        doc += "    </trkseg>\n  </trk>\n</gpx>\n";
        return doc;
    }

    int64_t count() const { return m_count; }

  private:
    std::string m_points;
    std::string m_first_time;
    int64_t m_count = 0;
};

}  // namespace

gpx_export_result export_gpx(const std::string& record_path, const std::string& gpx_path,
                             const gpx_options& options) {
    gpx_export_result result;
    recording_walk walk;
    if (!open_for_export(walk, record_path, gpx_path, result)) {
        return result;
    }
    gpx_sink sink;
    walk.run(sink);
    result.points = sink.count();
    if (options.only_with_fix && sink.count() == 0) {
        return result;
    }
    size_t slash = record_path.find_last_of('/');
    std::string doc =
        sink.document(slash == std::string::npos ? record_path : record_path.substr(slash + 1));
    output_file out;
    if (!out.create(gpx_path, options.durable) || !out.write(doc.data(), doc.size()) ||
        !out.commit()) {
        result.status = export_status::cannot_write;
        result.message = out.error();
        return result;
    }
    result.written = true;
    return result;
}

}  // namespace zeb::exporting
