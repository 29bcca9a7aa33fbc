/*
 * Writes the fixes of a recording's trip track as a GPX document. The track is read first, the
 * whole text is then built in memory, and only after that is the output created, written and
 * committed. A recording that cannot be read, or one skipped for having no fix, therefore never
 * gets as far as creating the output.
 */
#include "export/gpx_export.h"

#include "export/output_file.h"
#include "export/text_format.h"
#include "export/trip_track.h"

namespace zeb::exporting {

namespace {

std::string document(const std::string& name, const trip_track& track) {
    const std::string n = xml_text(name);
    // The points are built ahead of the header, because the metadata stands before them in the
    // file but needs the first time found among them.
    std::string points, first_time;
    for (const trip_fix& f : track.fixes) {
        points += "      <trkpt lat=\"" + fixed_text(f.latitude, 7) + "\" lon=\"" +
                  fixed_text(f.longitude, 7) + "\">";
        // An empty text means the fix has no usable time; the point is then written with its
        // position alone.
        const std::string time = fix_time_text(f);
        if (!time.empty()) {
            if (first_time.empty()) {
                first_time = time;
            }
            points += "<time>" + time + "</time>";
        }
        points += "</trkpt>\n";
    }
    std::string doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    doc +=
        "<gpx version=\"1.1\" creator=\"ZEB Manager\" "
        "xmlns=\"http://www.topografix.com/GPX/1/1\">\n";
    doc += "  <metadata>\n    <name>" + n + "</name>\n";
    if (!first_time.empty()) {
        doc += "    <time>" + first_time + "</time>\n";
    }
    doc += "  </metadata>\n  <trk>\n    <name>" + n + "</name>\n    <trkseg>\n";
    doc += points;
    doc += "    </trkseg>\n  </trk>\n</gpx>\n";
    return doc;
}

}  // namespace

gpx_export_result export_gpx(const std::string& record_path, const std::string& gpx_path,
                             const gpx_options& options) {
    gpx_export_result result;
    trip_track track;
    if (!read_track_for_export(record_path, gpx_path, track, result)) {
        return result;
    }
    result.points = int64_t(track.fixes.size());
    // This return leaves the status ok and `written` false, which is how a caller tells a skipped
    // recording from a failed one.
    if (options.only_with_fix && track.fixes.empty()) {
        return result;
    }
    const std::string doc = document(file_name_of(record_path), track);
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
