// The trip track of generated and hand-made recordings: the summary against a dead-reckoning by
// hand, G-sensor events at the generator's impacts, GPX times in UTC and the KML route, checked
// with xmllint and GDAL's ogrinfo.

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "export/export_test_support.h"
#include "export/gpx_export.h"
#include "export/kml_export.h"
#include "export/text_format.h"
#include "export/trip_track.h"
#include "recfile/cpd_fixture.h"
#include "recfile/trip_events.h"
#include "recfile/trip_summary.h"

namespace zeb::exporting {
namespace {

using testing::make_recording;
using testing::run_command;
using testing::shell_quoted;
using testing::temp_folder;

// Builds recordings with the generator or byte by byte, runs the trip code over them and compares
// the results with figures worked out separately: the manifest's speeds and positions, tables
// written by hand, and what xmllint and ogrinfo read. A test first shapes the plan, then
// make_recording writes the file and fills the manifest, and only then can expected values be
// taken from it. TripKml builds on the TripDrive fixture with a shorter plan that has a gap in its
// fixes. The command-line tests are compiled only where ZEB_CPD_PATH is defined.
constexpr double kKmPerKnotSecond = 1.852 / 3600;

std::string read_text(const std::string& path) {
    auto b = testing::file_bytes(path);
    return {b.begin(), b.end()};
}

// Collects the text after each opening marker up to the next closing one, in document order, so
// "<a>1</a><a>2</a>" gives 1 and 2. Callers rely on that order and on the count.
std::vector<std::string> between_all(const std::string& text, const std::string& open,
                                     const std::string& close) {
    std::vector<std::string> out;
    for (size_t at = text.find(open); at != std::string::npos; at = text.find(open, at + 1)) {
        const size_t from = at + open.size();
        // With no closing marker left, find gives npos, the length becomes huge and substr cuts it
        // at the end of the text, so the last piece is the whole remainder.
        out.push_back(text.substr(from, text.find(close, from) - from));
    }
    return out;
}

// What a reader's speeds say of the distance: each one-second group drives at the speed of its
// sentence until the next, so the steps between n fixes add up to the first n - 1 speeds.
double dead_reckoning_km(const gen::recording_manifest& m, size_t skip_step = SIZE_MAX) {
    // Step i runs from group i to group i + 1, and skip_step leaves out that one step. The default
    // SIZE_MAX matches no index, so nothing is skipped.
    double km = 0;
    // Written as i + 1 < size because size() - 1 would wrap round on an empty manifest.
    for (size_t i = 0; i + 1 < m.groups.size(); ++i) {
        // Speeds are in knots and each lasts one second: 36 knots add 36 * 1.852 / 3600 = 0.01852
        // km.
        km += i == skip_step ? 0 : m.groups[i].speed * kKmPerKnotSecond;
    }
    return km;
}

class TripDrive : public ::testing::Test {
  protected:
    // A minute of driving, one group a second at 10 frames a second.
    gen::recording_plan plan = gen::simple_plan(60, 10, 10);
    // Empty until make_recording fills it. It describes the last recording written with its
    // address passed, not later changes to the plan.
    gen::recording_manifest manifest;
    temp_folder dir;
};

TEST_F(TripDrive, summaryMatchesTheSpeedsWithinHalfAPercent) {
    const std::string cpd = make_recording(dir, "d.cpd", plan, &manifest);
    trip_track track;
    ASSERT_TRUE(read_trip_track(cpd, track));
    ASSERT_EQ(track.fixes.size(), 60u);
    const trip_summary s = summarise_trip(track.fixes);
    const double hand = dead_reckoning_km(manifest);
    // Keeps the next check meaningful: with a hand sum of zero the tolerance would be zero too,
    // and a summary of zero would pass.
    EXPECT_GT(hand, 0.5);
    EXPECT_NEAR(s.distance_km, hand, hand * 0.005);
    EXPECT_EQ(s.jumps, 0);
    // Sixty fixes a second apart have 59 steps between them, and the car moves in each.
    EXPECT_EQ(s.moving_ms, 59000);
    double top = 0;
    for (const gen::group_info& g : manifest.groups) {
        top = std::max(top, g.speed * 1.852);
    }
    // The tolerance only absorbs rounding, so the top speed has to be the highest recorded one; a
    // speed worked out from rounded positions would miss it.
    EXPECT_NEAR(s.top_kmh, top, 1e-9);
    EXPECT_EQ(s.start.timestamp_ms, manifest.groups.front().timestamp);
    EXPECT_EQ(s.end.timestamp_ms, manifest.groups.back().timestamp);
}

TEST_F(TripDrive, aPositionJumpIsLeftOut) {
    // The plan has to be changed before make_recording, which writes the file from it.
    plan.groups[30].gps_jump_minutes = 10;  // 18.5 km north in a second
    const std::string cpd = make_recording(dir, "j.cpd", plan, &manifest);
    trip_track track;
    ASSERT_TRUE(read_trip_track(cpd, track));
    const trip_summary s = summarise_trip(track.fixes);
    EXPECT_EQ(s.jumps, 1);
    // The summary drops just the step into group 30, so 58 of the 59 steps remain, and those after
    // the jump count as usual.
    const double hand = dead_reckoning_km(manifest, 29);  // no step from group 29 to 30
    EXPECT_NEAR(s.distance_km, hand, hand * 0.005);
    // A bound that does not depend on the hand sum: counting the jump would add about 18.5 km.
    EXPECT_LT(s.distance_km, 2.0);
}

// Each impact is found once, in order, on its axis, at its time.
TEST_F(TripDrive, eventsAtTheGeneratedImpacts) {
    // As the expected list below shows, the first number is the time in ms from the first group,
    // the second the axis (0 is x, 1 is y), and the sign of the third is the sign of the peak.
    plan.impacts = {{4000, 0, 40, 150},
                    {12500, 2, -35, 150},
                    {13000, 1, 45, 150},
                    {30000, 1, -50, 300},
                    {52000, 0, 60, 100}};
    const std::string cpd = make_recording(dir, "e.cpd", plan, &manifest);
    trip_track track;
    ASSERT_TRUE(read_trip_track(cpd, track));
    // One sample per frame: 60 groups of 10. The three axes and the frame times go to the detector
    // as parallel arrays.
    ASSERT_EQ(track.g_x.size(), 600u);
    const std::vector<g_event> events =
        detect_g_events(track.g_x, track.g_y, track.g_z, track.frame_times_ms);
    // Events carry the recording's own clock while the plan counts from its start, so the start is
    // subtracted before comparing.
    const int64_t t0 = manifest.groups.front().timestamp;
    // The impacts at 12.5 s and 13 s are closer than a second: one event, at the larger.
    const struct {
        int64_t at_ms;
        g_axis axis;
        int sign;
    } expected[] = {
        {4000, g_axis::x, 1}, {13000, g_axis::y, 1}, {30000, g_axis::y, -1}, {52000, g_axis::x, 1}};
    // Has to stop the test on a mismatch, since the loop indexes both lists with the same i.
    ASSERT_EQ(events.size(), std::size(expected));
    for (size_t i = 0; i < events.size(); ++i) {
        // 100 ms is one frame at 10 frames a second, so the peak may lie a frame away from the
        // planned time.
        EXPECT_NEAR(double(events[i].time_ms - t0), double(expected[i].at_ms), 100) << i;
        EXPECT_EQ(events[i].axis, expected[i].axis) << i;
        // Multiplying by the expected sign checks direction and strength together: a peak of -500
        // with sign -1 gives 500 and passes, while +500 would give -500 and fail.
        EXPECT_GT(events[i].peak_milli_g * expected[i].sign, 400) << i;
    }
    // Next from the first frame visits them in order and stops; previous walks back and stops.
    int64_t at = 0;
    std::vector<int> order;
    // The loop ends only because next_event looks strictly after the given frame; if it returned
    // the event at that frame, the position would never advance.
    for (int i = next_event(events, at); i >= 0; i = next_event(events, at)) {
        order.push_back(i);
        at = events[size_t(i)].peak_frame;
    }
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(next_event(events, at), -1);
    order.clear();
    // The walk back starts on the peak of event 3, so that event is not visited again and the list
    // begins with 2.
    for (int i = previous_event(events, at); i >= 0; i = previous_event(events, at)) {
        order.push_back(i);
        at = events[size_t(i)].peak_frame;
    }
    EXPECT_EQ(order, (std::vector<int>{2, 1, 0}));
}

// The time counts even when the status is V, and the sentence may stop right after the date.
// Two-digit years are in the 2000s, so 99 is 2099, and .25 seconds is 250 ms. Refused are an empty
// or missing date, 29 February outside a leap year, hour 24, a wrong number of digits, a letter
// among them, a point with no digits after it, another sentence type and a missing dollar sign.
TEST(TripTime, rmcUtcDateAndTime) {
    const struct {
        const char* text;
        bool valid;
        calendar_time t;
    } cases[] = {
        {"$GPRMC,083005.000,A,3731.7500,N,12701.2500,E,28.8,108.8,140625,,,A*51",
         true,
         {2025, 6, 0, 14, 8, 30, 5, 0}},
        {"$GNRMC,235959.25,A,3731.7,N,12701.2,E,1.0,0,311299,,,A",
         true,
         {2099, 12, 0, 31, 23, 59, 59, 250}},
        {"$GPRMC,120000,V,,,,,,,290224,,,N*4B", true, {2024, 2, 0, 29, 12, 0, 0, 0}},
        {"$GPRMC,120000.000,A,3731.7500,N,12701.2500,E,28.8,108.8,,,,A*51", false, {}},
        {"$GPRMC,120000.000,A,3731.7500,N,12701.2500,E,28.8,108.8,290225,,,A", false, {}},
        {"$GPRMC,240000.000,A,3731.7500,N,12701.2500,E,28.8,108.8,140625,,,A", false, {}},
        {"$GPRMC,12000.000,A,3731.7500,N,12701.2500,E,28.8,108.8,140625,,,A", false, {}},
        {"$GPRMC,12x000.000,A,3731.7500,N,12701.2500,E,28.8,108.8,140625,,,A", false, {}},
        {"$GPRMC,120000.,A,3731.7500,N,12701.2500,E,28.8,108.8,140625,,,A", false, {}},
        {"$GPRMC,120000.000,A,3731.7500,N,12701.2500,E,28.8,108.8,1406255,,,A", false, {}},
        {"$GPRMC,120000.000,A,3731.7500,N,12701.2500,E,28.8,108.8,140625",
         true,
         {2025, 6, 0, 14, 12, 0, 0, 0}},
        {"$GPRMC,120000.000,A,3731.7500,N,12701.2500,E,28.8,108.8", false, {}},
        {"$GPGGA,120000.000,3731.7500,N,12701.2500,E,1,08,0.9,545.4,M,46.9,M,,*47", false, {}},
        {"GPRMC,120000.000,A,3731.7500,N,12701.2500,E,28.8,108.8,140625,,,A", false, {}},
        {"", false, {}},
    };
    for (const auto& c : cases) {
        // Starts from a value that no case expects, so the comparison also shows that a refused
        // sentence leaves the caller's time untouched.
        calendar_time t{1, 1, 1, 1, 1, 1, 1, 1};
        const calendar_time before = t;
        EXPECT_EQ(rmc_utc_time(c.text, t), c.valid) << c.text;
        EXPECT_EQ(t, c.valid ? c.t : before) << c.text;
    }
    trip_fix f;
    // The 70 ms must be padded to .070. Local time is printed without fraction and without Z, and
    // a fix with no time gives empty text whatever the time field holds.
    f.time = {2025, 6, 0, 14, 8, 30, 5, 70};
    f.time_kind = fix_time_kind::utc;
    EXPECT_EQ(fix_time_text(f), "2025-06-14T08:30:05.070Z");
    f.time_kind = fix_time_kind::local;
    EXPECT_EQ(fix_time_text(f), "2025-06-14T08:30:05");
    f.time_kind = fix_time_kind::none;
    EXPECT_EQ(fix_time_text(f), "");
}

bool have_ogrinfo() {
    return run_command("command -v ogrinfo").status == 0;
}

// Checks the output as well as the exit status, so an ERROR that GDAL prints fails the test even
// when the status is 0.
std::string ogrinfo(const std::string& args) {
    testing::command_result r = run_command("ogrinfo -ro " + args);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.find("ERROR"), std::string::npos) << r.out;
    return r.out;
}

int feature_count(const std::string& ogr_out) {
    const size_t at = ogr_out.find("Feature Count: ");
    // 15 is the length of the label, and stoi stops at the first character that is not a digit.
    // Only the first count in the output is read; -1 means there was none.
    return at == std::string::npos ? -1 : std::stoi(ogr_out.substr(at + 15));
}

// A drive whose recorder keeps local time two hours ahead of UTC, starting just after
// midnight: the UTC times lie on the day before.
TEST(TripGpx, timesAreUtcFromTheRmcSentences) {
    temp_folder dir;
    gen::recording_plan plan = gen::simple_plan(5, 5, 5);
    plan.start = {2025, 3, 0, 1, 1, 0, 5, 0};
    // Local 01:00:05 on 1 March less 120 minutes is 23:00:05 on 28 February, so day and month both
    // have to change.
    plan.utc_offset_minutes = 120;
    // The third second, 23:00:07 UTC, has no position, so its time must be missing from the file.
    plan.groups[2].gps = gen::gps_kind::void_status;
    const std::string cpd = make_recording(dir, "u.cpd", plan);
    ASSERT_TRUE(export_gpx(cpd, dir / "u.gpx").ok());
    const std::string doc = read_text(dir / "u.gpx");
    // Five times for four points: the start time appears once more outside the track points,
    // before the first of them.
    EXPECT_EQ(between_all(doc, "<time>", "</time>"),
              (std::vector<std::string>{"2025-02-28T23:00:05Z", "2025-02-28T23:00:05Z",
                                        "2025-02-28T23:00:06Z", "2025-02-28T23:00:08Z",
                                        "2025-02-28T23:00:09Z"}));
    testing::command_result x =
        run_command("xmllint --noout --schema " + shell_quoted(ZEB_GPX_SCHEMA) + " " +
                    shell_quoted(dir / "u.gpx"));
    EXPECT_EQ(x.status, 0) << x.out;
    // Comes last so that the checks above run on machines without GDAL too.
    if (!have_ogrinfo()) {
        GTEST_SKIP() << "ogrinfo (Debian's gdal-bin) is not installed: not opened by GDAL";
    }
    EXPECT_EQ(feature_count(ogrinfo("-so " + shell_quoted(dir / "u.gpx") + " track_points")), 4);
}

// Hand-made groups: the UTC time where the sentence gives one, else the index date-time without
// a zone, else no time at all.
TEST(TripGpx, localTimeWhereTheSentenceHasNoDate) {
    // The index says 08:30:05 and the sentences 06:30:05.500, so the text shows which source was
    // used. Month 13 makes kNoDate unusable as a date. The third case dates its sentence 31 June,
    // which does not exist, and falls back to the index like an empty date.
    const uint8_t kDate[6] = {25, 6, 14, 8, 30, 5}, kNoDate[6] = {25, 13, 1, 0, 0, 0};
    const struct {
        const char* sentence;
        const uint8_t* date;
        const char* time;
    } cases[] = {
        {"$GPRMC,063005.500,A,3731.7500,N,12701.2500,E,28.8,108.8,140625,,,A", kDate,
         "<time>2025-06-14T06:30:05.500Z</time>"},
        {"$GPRMC,063005.500,A,3731.7500,N,12701.2500,E,28.8,108.8,,,,A", kDate,
         "<time>2025-06-14T08:30:05</time>"},
        {"$GPRMC,063005.500,A,3731.7500,N,12701.2500,E,28.8,108.8,310625,,,A", kDate,
         "<time>2025-06-14T08:30:05</time>"},
        {"$GPRMC,063005.500,A,3731.7500,N,12701.2500,E,28.8,108.8,,,,A", kNoDate, "</trkpt>"},
        {"$GPRMC,063005.500,A,3731.7500,N,12701.2500,E,28.8,108.8,140625,,,A", kNoDate,
         "<time>2025-06-14T06:30:05.500Z</time>"},
    };
    temp_folder dir;
    test::cpd_bytes b;
    uint32_t ts = 1000;
    for (const auto& c : cases) {
        // Each case becomes a group of its own with one frame, a second after the one before, so
        // point i belongs to case i.
        b.index(10, ts, c.sentence, c.date).frame(true, 20).pad();
        ts += 1000;
    }
    ASSERT_TRUE(testing::write_bytes(dir / "h.cpd", b.bytes));
    ASSERT_TRUE(export_gpx(dir / "h.cpd", dir / "h.gpx").ok());
    // The exporter writes each point on one line, so a newline serves as the closing marker and
    // gives one string per point.
    const std::vector<std::string> points = between_all(read_text(dir / "h.gpx"), "<trkpt ", "\n");
    ASSERT_EQ(points.size(), std::size(cases));
    for (size_t i = 0; i < points.size(); ++i) {
        EXPECT_NE(points[i].find(std::string(">") + cases[i].time), std::string::npos)
            << i << ": " << points[i];
    }
}

class TripKml : public TripDrive {
  protected:
    // Runs before each test of this fixture and replaces the base class's plan. The impact at 7500
    // ms falls in group 7, the one without a fix, to test where such an event is placed. With 20
    // groups and one gap, 19 route points are expected.
    void SetUp() override {
        plan = gen::simple_plan(20, 10, 10);
        plan.groups[7].gps = gen::gps_kind::void_status;  // not on the route
        plan.impacts = {{3000, 0, 40, 150}, {7500, 2, 45, 150}, {16000, 1, -40, 150}};
        cpd = make_recording(dir, "k.cpd", plan, &manifest);
    }
    std::string cpd;
};

TEST_F(TripKml, routeStartEndAndEventsAtTheirFixes) {
    kml_export_result r = export_kml(cpd, dir / "k.kml");
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_EQ(r.points, 19);
    EXPECT_EQ(r.events, 3);
    testing::command_result x = run_command("xmllint --noout " + shell_quoted(dir / "k.kml"));
    EXPECT_EQ(x.status, 0) << x.out;
    const std::string doc = read_text(dir / "k.kml");
    EXPECT_NE(doc.find("<kml xmlns=\"http://www.opengis.net/kml/2.2\">"), std::string::npos);
    const std::vector<std::string> lines = between_all(doc, "<coordinates>", "</coordinates>");
    ASSERT_EQ(lines.size(), 6u);  // route, start, end, three events
    std::vector<const gen::group_info*> fixes;
    for (const gen::group_info& g : manifest.groups) {
        // The manifest marks a group without a fix by latitude -9. Leaving those out gives the
        // list the route must follow point by point.
        if (g.latitude != -9) {
            fixes.push_back(&g);
        }
    }
    std::istringstream route(lines[0]);
    size_t n = 0;
    // KML separates points by white space and puts longitude before latitude, so >> yields one
    // pair at a time. The assertion inside stops a route that is too long, the check after the
    // loop one that is too short.
    for (std::string pair; route >> pair; ++n) {
        ASSERT_LT(n, fixes.size());
        // stod stops at the comma and so reads just the longitude; the latitude is parsed from
        // behind it. The tolerance fits the seven decimals written.
        EXPECT_NEAR(std::stod(pair), fixes[n]->longitude, 1e-7) << pair;
        EXPECT_NEAR(std::stod(pair.substr(pair.find(',') + 1)), fixes[n]->latitude, 1e-7) << pair;
    }
    EXPECT_EQ(n, fixes.size());
    // The single points are compared as exact text: seven decimals, longitude first, no altitude.
    const auto at = [](const gen::group_info* g) {
        return fixed_text(g->longitude, 7) + "," + fixed_text(g->latitude, 7);
    };
    EXPECT_EQ(lines[1], at(fixes.front()));
    EXPECT_EQ(lines[2], at(fixes.back()));
    // An event is placed at the fix of the second it happens in (group 7 has none: group 6's).
    EXPECT_EQ(lines[3], at(&manifest.groups[3]));
    EXPECT_EQ(lines[4], at(&manifest.groups[6]));
    EXPECT_EQ(lines[5], at(&manifest.groups[16]));
    const std::vector<std::string> names = between_all(doc, "<name>", "</name>");
    // The document is named after the recording, not after the KML file.
    EXPECT_EQ(names, (std::vector<std::string>{"k.cpd", "Route", "Start", "End", "Event 1",
                                               "Event 2", "Event 3"}));
    EXPECT_EQ(between_all(doc, "<when>", "</when>").front(),
              date_text(manifest.groups[0].date_time) + "T" +
                  time_text(manifest.groups[0].date_time) + "Z");

    if (!have_ogrinfo()) {
        GTEST_SKIP() << "ogrinfo (Debian's gdal-bin) is not installed: not opened by GDAL";
    }
    const std::string info = ogrinfo("-al " + shell_quoted(dir / "k.kml"));
    // feature_count reads the first layer's count, so route, start, end and the three events must
    // all be in one layer.
    EXPECT_EQ(feature_count(info), 6) << info;
    const std::vector<std::string> strings = between_all(info, "LINESTRING (", ")");
    ASSERT_EQ(strings.size(), 1u) << info;
    // GDAL prints commas between points only, so 19 points show 18 commas.
    EXPECT_EQ(std::count(strings[0].begin(), strings[0].end(), ',') + 1, 19);
    EXPECT_EQ(between_all(info, "POINT (", ")").size(), 5u) << info;
}

TEST(TripKmlFew, noFixOneFixAndTheRecordingItself) {
    temp_folder dir;
    gen::recording_plan plan = gen::simple_plan(3, 5, 5);
    plan.impacts = {{1000, 0, 60, 150}};
    for (auto& g : plan.groups) {
        g.gps = gen::gps_kind::none;
    }
    const std::string none = make_recording(dir, "n.cpd", plan);
    // The same plan is written a second time with one fix, in the group where the impact at 1000
    // ms falls. The recording without fixes has to be written before this change.
    plan.groups[1].gps = gen::gps_kind::valid;
    const std::string one = make_recording(dir, "o.cpd", plan);
    kml_export_result r = export_kml(none, dir / "n.kml");
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_EQ(r.points, 0);
    // The impact is in the recording, but without any fix there is no place to put it.
    EXPECT_EQ(r.events, 0);
    std::string doc = read_text(dir / "n.kml");
    EXPECT_EQ(doc.find("<Placemark>"), std::string::npos) << doc;
    EXPECT_EQ(run_command("xmllint --noout " + shell_quoted(dir / "n.kml")).status, 0);

    r = export_kml(one, dir / "o.kml");
    ASSERT_TRUE(r.ok()) << r.message;
    // Points counts those of the route, so a single fix gives 0 although it still carries Start,
    // End and the event.
    EXPECT_EQ(r.points, 0);
    EXPECT_EQ(r.events, 1);
    doc = read_text(dir / "o.kml");
    EXPECT_EQ(doc.find("<LineString>"), std::string::npos) << doc;  // it needs two points
    EXPECT_EQ(between_all(doc, "<name>", "</name>"),
              (std::vector<std::string>{"o.cpd", "Start", "End", "Event 1"}));

    // Exporting onto the source must be refused before the target is opened for writing, which
    // would destroy the recording; the bytes are compared to show it.
    const auto before = testing::file_bytes(one);
    r = export_kml(one, one);
    EXPECT_EQ(r.status, export_status::same_file);
    EXPECT_EQ(testing::file_bytes(one), before);
    r = export_kml(dir / "missing.cpd", dir / "m.kml");
    EXPECT_EQ(r.status, export_status::cannot_read);
    // A source that cannot be read must not leave an empty target behind.
    EXPECT_FALSE(std::filesystem::exists(dir / "m.kml"));
}

#ifdef ZEB_CPD_PATH

testing::command_result zeb_cpd(const std::string& args) {
    return run_command(shell_quoted(ZEB_CPD_PATH) + " " + args);
}

// rfind with position 0 matches only at the start of a line, so the words elsewhere in the output
// are not picked up. An empty result means that neither line was printed.
std::vector<std::string> trip_lines(const std::string& out) {
    std::vector<std::string> found;
    std::istringstream in(out);
    for (std::string l; std::getline(in, l);) {
        if (l.rfind("distance: ", 0) == 0 || l.rfind("top speed: ", 0) == 0) {
            found.push_back(l);
        }
    }
    return found;
}

TEST_F(TripDrive, infoPrintsDistanceAndTopSpeedOnlyWithAFix) {
    const std::string cpd = make_recording(dir, "d.cpd", plan, &manifest);
    testing::command_result r = zeb_cpd("info " + shell_quoted(cpd));
    ASSERT_EQ(r.status, 0) << r.out;
    const std::vector<std::string> lines = trip_lines(r.out);
    ASSERT_EQ(lines.size(), 2u) << r.out;
    double km = 0, kmh = 0;
    char unit[8] = {};
    // %7s leaves room for the terminating zero in the eight bytes of unit, and a result of 2 means
    // both number and unit were read.
    ASSERT_EQ(std::sscanf(lines[0].c_str(), "distance: %lf %7s", &km, unit), 2) << lines[0];
    EXPECT_STREQ(unit, "km");
    // Comparing lengths fixes the format at three decimals with one digit before the point, which
    // holds for a drive under 10 km.
    EXPECT_EQ(lines[0].size(), std::string("distance: 0.000 km").size()) << lines[0];
    const double hand = dead_reckoning_km(manifest);
    EXPECT_NEAR(km, hand, hand * 0.005);
    ASSERT_EQ(std::sscanf(lines[1].c_str(), "top speed: %lf %7s", &kmh, unit), 2) << lines[1];
    EXPECT_STREQ(unit, "km/h");
    double top = 0;
    for (const gen::group_info& g : manifest.groups) {
        top = std::max(top, g.speed * 1.852);
    }
    EXPECT_EQ(lines[1], "top speed: " + fixed_text(top, 1) + " km/h");
    testing::command_result json = zeb_cpd("info --json " + shell_quoted(cpd));
    ASSERT_EQ(json.status, 0) << json.out;
    // Cuts the number out of the text line, 10 characters of label and 3 of " km": "distance:
    // 0.812 km" gives 0.812. The closing brace requires these two to be the last members.
    const std::string members = ",\"distance_km\":" + lines[0].substr(10, lines[0].size() - 13) +
                                ",\"top_speed_kmh\":" + fixed_text(top, 1) + "}";
    EXPECT_NE(json.out.find(members), std::string::npos) << members << "\n" << json.out;

    for (auto& g : plan.groups) {
        g.gps = gen::gps_kind::void_status;  // text, but never a fix
    }
    const std::string nofix = make_recording(dir, "v.cpd", plan);
    r = zeb_cpd("info " + shell_quoted(nofix));
    ASSERT_EQ(r.status, 0) << r.out;
    // GPS text alone makes this line say yes; distance and top speed need a fix.
    EXPECT_NE(r.out.find("gps:             yes"), std::string::npos) << r.out;
    EXPECT_TRUE(trip_lines(r.out).empty()) << r.out;
    json = zeb_cpd("info --json " + shell_quoted(nofix));
    // JSON keeps both members and sets them to null, whereas the text form drops its lines.
    EXPECT_NE(json.out.find(",\"distance_km\":null,\"top_speed_kmh\":null}"), std::string::npos)
        << json.out;
}

TEST_F(TripKml, commandLineWritesKmlBesideTheOtherForms) {
    testing::command_result r =
        zeb_cpd("export " + shell_quoted(cpd) + " --kml " + shell_quoted(dir / "c.kml") +
                " --gpx " + shell_quoted(dir / "c.gpx"));
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("c.kml: 19 route points, 3 events"), std::string::npos) << r.out;
    EXPECT_NE(read_text(dir / "c.kml").find("<name>k.cpd</name>"), std::string::npos);
    // An option without its value and an option given twice both end with status 2.
    EXPECT_EQ(zeb_cpd("export " + shell_quoted(cpd) + " --kml").status, 2);
    EXPECT_EQ(zeb_cpd("export " + shell_quoted(cpd) + " --kml a.kml --kml b.kml").status, 2);
}

#endif

}  // namespace
}  // namespace zeb::exporting
