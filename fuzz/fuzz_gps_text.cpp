// Feeds arbitrary text to the GPS parser (and the first bytes to the header parsers and the
// stamp unpacker): values must stay finite and stamps must unpack without overflow.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "recfile/record_format.h"

// Each input is used three ways: whole as text, as the front of a zero-filled header buffer, and
// as the leading bytes of a packed stamp. The text pass comes first, and its values are handed on
// to the second GPS parse. A failed check aborts the process, and a run asked for seeds exits
// before any input is tried.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    auto text = [](const char* s) { return std::vector<uint8_t>(s, s + std::strlen(s)); };
    zeb::fuzz::write_seeds_if_asked({
        text("$GPRMC,123519,A,3731.5000,N,12658.1234,E,12.5,084.4,230394,003.1,W*6A"),
        text("$GPRMC,123519,V,3731.5000,S,12658.1234,W,12.5,084.4"),
        text("$GPRMC,123519,A,,N,,E,,"),
        text("$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47"),
        text("$GPVTG,054.7,T,034.4,M,005.5,N,010.2,K*48"),
        // Longitude at the largest float: 100 * (v / 100) overflows to infinity.
        text("$GPRMC,1,A,12,N,34028235e31,E,1,"),
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The input has no terminating zero; the copy supplies one.
    std::string text(reinterpret_cast<const char*>(data), size);
    // Finite starting values let a field the parser leaves untouched pass the check below.
    zeb::gps_values values{1, 2, 3};
    zeb::parse_gps_text(text.c_str(), values);
    zeb::fuzz::check(std::isfinite(values.latitude) && std::isfinite(values.longitude) &&
                         std::isfinite(values.speed),
                     "finite GPS values");

    uint8_t header[zeb::kIndexHeaderSize] = {};
    std::memcpy(header, data, size < sizeof header ? size : sizeof header);
    zeb::index_header index = zeb::parse_index_header(header);
    // The copied text must be within its bound before it is parsed in turn.
    zeb::fuzz::check(std::strlen(index.gps_text) <= size_t(zeb::kGpsFieldSize), "GPS copy bound");
    zeb::parse_gps_text(index.gps_text, values);
    zeb::parse_frame_header(header);
    zeb::parse_sound_header(header);

    // Zero first, so an input shorter than the stamp leaves the remaining bytes clear.
    zeb::packed_stamp stamp = 0;
    std::memcpy(&stamp, data, size < sizeof stamp ? size : sizeof stamp);
    zeb::calendar_time t = zeb::unpack_stamp(stamp);
    // Stamps with a month outside 1 to 12 are exempt; day 0 passes, as only the upper limit is
    // tested.
    if (t.month >= 1 && t.month <= 12) {
        zeb::fuzz::check(
            t.second < 60 && t.minute < 60 && t.hour < 24 && t.day <= 31 && t.milliseconds < 1000,
            "normalised stamp");
    }
    return 0;
}
