/*
 * Writes a recording's telemetry as CSV by pushing the recording through a sink. recording_walk
 * hands csv_sink each group and frame; the sink builds a row from the two and sends it to the
 * output_file. export_csv opens the walk before it creates the output, so a recording that cannot
 * be opened ends the export first. The output is committed only after the walk has run to its end.
 */
#include "export/csv_export.h"

#include "export/output_file.h"
#include "export/recording_walk.h"
#include "export/text_format.h"
#include "recfile/telemetry_units.h"

namespace zeb::exporting {

namespace {

class csv_sink : public walk_sink {
  public:
    explicit csv_sink(output_file& out) : m_out(out) {}

    bool on_group(const walk_group& g) override {
        // Once set it stays set for the rest of the walk: later groups without a fix text of their
        // own still print the position in their values.
        m_fix_seen = m_fix_seen || g.has_fix;
        return true;
    }

    bool on_frame(const walk_frame& f) override {
        if (f.group == nullptr) {
            return true;  // not timed by any index record: no telemetry to give
        }
        const walk_group& g = *f.group;
        const walked_record& r = *f.record;
        // Before the first group whose own text gives a fix, the reader's values are only its
        // starting zeros, not a position.
        const bool fix = m_fix_seen && g.values.latitude != -9 && g.values.longitude != -9;
        const uint32_t knots = WholeKnots(g.values.speed);
        std::string row;
        row.reserve(160);
        row += std::to_string(f.number) + "," + std::to_string(g.number) + "," +
               std::to_string(r.frame_in_group) + "," + (r.frame.key ? "1" : "0") + "," +
               (f.kept ? "1" : "0") + "," + std::to_string(r.timestamp) + ",";
        row += date_text(g.index.date_time) + "," + time_text(g.index.date_time) + ",";
        row += std::to_string(GRawToMilliG(r.frame.g_x)) + "," +
               std::to_string(GRawToMilliG(r.frame.g_y)) + "," +
               std::to_string(GRawToMilliG(r.frame.g_z)) + ",";
        // Without a fix a lone comma goes out. With the comma appended next it leaves two empty
        // columns, so the later fields stay under their headings.
        row += fix ? fixed_text(g.values.latitude, 7) + "," + fixed_text(g.values.longitude, 7)
                   : std::string(",");
        // Appended piece by piece: GCC 12 warns falsely on `"," + std::string&&` here.
        row += ',';
        // The km/h and mph columns are worked out from these whole knots, not from the unrounded
        // speed, so the three columns agree with each other.
        row += std::to_string(knots);
        row += ',';
        row += fixed_text(KnotsToKmh(knots), 3);
        row += ',';
        row += fixed_text(KnotsToMph(knots), 3);
        row += ',';
        row += std::to_string(g.index.extra);
        row += '\n';
        // Counted before the write, so after a failed write the count includes the row that
        // failed.
        ++m_rows;
        return m_out.write(row.data(), row.size());
    }

    int64_t rows() const { return m_rows; }

  private:
    output_file& m_out;
    int64_t m_rows = 0;
    bool m_fix_seen = false;
};

}  // namespace

csv_export_result export_csv(const std::string& record_path, const std::string& csv_path,
                             bool durable) {
    csv_export_result result;
    recording_walk walk;
    if (!open_for_export(walk, record_path, csv_path, result)) {
        return result;
    }
    output_file out;
    const std::string header = std::string(kCsvHeader) + "\n";
    if (!out.create(csv_path, durable) || !out.write(header.data(), header.size())) {
        result.status = export_status::cannot_write;
        result.message = out.error();
        return result;
    }
    csv_sink sink(out);
    walk_outcome outcome = walk.run(sink);
    result.rows = sink.rows();
    // The order matters: commit() is reached only when the walk is done, so a partly written table
    // is not put in place.
    if (outcome != walk_outcome::done || !out.commit()) {
        result.status = export_status::cannot_write;
        result.message = out.error();
    }
    return result;
}

}  // namespace zeb::exporting
