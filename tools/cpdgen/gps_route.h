#pragma once
// A drive along a made-up route, reported as RMC sentences, and the values a reader parses
// from them (single precision, as the reader computes them).

#include <cstdint>
#include <string>

#include "recfile/record_format.h"

namespace zeb::gen {

struct gps_reading {
    double latitude = 0, longitude = 0, speed = 0;
};

class gps_route {
  public:
    explicit gps_route(uint32_t seed);

    // The sentence for the current position at time t: status A with position, speed and
    // course, or status V with empty position fields.
    std::string sentence(const calendar_time& t, bool valid) const;
    // Moves along the route by the given time.
    void advance(int64_t milliseconds);
    // Moves the position north by minutes of arc, in no time.
    void jump_north(double minutes) { m_lat_minutes += minutes; }

    // Applies a sentence made by this class to what a reader holds: status V sets -9 and keeps
    // the speed; an empty text keeps everything.
    static void apply(const std::string& sentence, gps_reading& reading);

  private:
    double m_lat_minutes;  // north of the equator, in minutes of arc
    double m_lon_minutes;  // east of Greenwich
    double m_seconds = 0;  // time driven
    double m_phase;        // per-seed variation of speed and course
};

// "*HH" checksum: XOR of the characters between '$' and '*'.
std::string nmea_checksum(const std::string& body);

}  // namespace zeb::gen
