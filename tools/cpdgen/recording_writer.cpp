/*
 * Turns group plans into record bytes and, when a manifest is given, notes what went where. A
 * group goes out as optional sound, index record, frames and sector padding, after which the clock
 * and the GPS route move on by its duration. One shared state stops the output: a failure keeps
 * its message for finish, while a planned cut ends the file midway and still counts as success.
 * open must come first and finish last, since finish closes the file before reading it back for
 * the index offsets.
 */
#include "recording_writer.h"

#include <algorithm>
#include <cstdlib>

#include "calendar_math.h"
#include "index_probe.h"
#include "recfile/record_writer.h"

namespace zeb::gen {
namespace {

// Larger than kReadBufferSize, so the header claims more than that buffer holds. Only the size
// field is changed; the payload is stored at its real length.
constexpr uint32_t kOversizedClaim = kReadBufferSize + 1024;

// A group with rate 0 still has to take time, and the rate is a divisor: 30 such frames advance
// the clock by 1000 ms.
int timing_rate(int frame_rate) {
    return frame_rate > 0 ? frame_rate : 30;
}

// The inner max keeps the upper bound at 0 for a group without frames, as std::clamp needs bounds
// in order.
int clamp_frame(int k, int frames) {
    return std::clamp(k, 0, std::max(0, frames - 1));
}

// Keeps the two's complement bits, so -50 is stored as 206.
uint8_t signed_byte(int v) {
    return uint8_t(int8_t(std::clamp(v, -128, 127)));
}

}  // namespace

// The plan is held by reference and must outlive this object. The manifest is emptied here because
// later steps append to its lists.
recording_writer::recording_writer(const recording_plan& plan, recording_manifest* manifest,
                                   int repeat_frames)
    : m_plan(plan),
      m_manifest(manifest),
      m_repeat_frames(repeat_frames),
      m_route(plan.seed),
      m_noise(plan.seed),
      m_timestamp(plan.first_timestamp) {
    if (m_manifest != nullptr) {
        *m_manifest = recording_manifest{};
    }
}

recording_writer::~recording_writer() = default;

bool recording_writer::open(const std::string& path, std::string* error) {
    if (!m_sink.open(path, error)) {
        m_state = state::failed;
        return false;
    }
    m_path = path;
    return true;
}

bool recording_writer::fail(const std::string& what) {
    // Only the first failure's text is kept, since later ones may just follow from it.
    if (m_state != state::failed) {
        m_error = what;
    }
    m_state = state::failed;
    return false;
}

calendar_time recording_writer::date_time_at(int64_t timestamp) const {
    return add_seconds(m_plan.start, (timestamp - int64_t(m_plan.first_timestamp)) / 1000);
}

bool recording_writer::write_garbage_sector() {
    if (stopped()) {
        return false;
    }
    std::vector<uint8_t> sector(kSectorSize);
    for (size_t i = 0; i < sector.size(); i += 4) {
        put_le32(sector.data() + i, m_noise.next());
    }
    // The top byte of every marker is 0xFE; a sector whose first byte 3 is not cannot start one.
    if (sector[3] == 0xFE) {
        sector[3] = 0x5A;
    }
    if (m_manifest != nullptr) {
        m_manifest->garbage_sectors.push_back(m_sink.position());
    }
    return m_sink.write(sector.data(), sector.size()) || fail("cannot write");
}

bool recording_writer::write_sound(const calendar_time& t, uint32_t timestamp) {
    const std::vector<uint8_t> mulaw = m_sound.next_second();
    if (m_manifest != nullptr) {
        // The position is taken before the write, so it is the record's start.
        m_manifest->sounds.push_back({m_sink.position(), timestamp, t, mulaw});
    }
    const std::vector<uint8_t> record = sound_record(t, timestamp, mulaw);
    return m_sink.write(record.data(), record.size()) || fail("cannot write");
}

group_info* recording_writer::new_group_info() {
    if (m_manifest == nullptr) {
        return nullptr;
    }
    m_manifest->groups.emplace_back();
    return &m_manifest->groups.back();
}

std::array<uint8_t, 3> recording_writer::g_sample(const group_plan& g, int k, int64_t elapsed_ms) {
    // Three noise values are drawn per frame whatever the impacts are, so adding an impact leaves
    // the noise of the other frames unchanged.
    int x = m_noise.spread(2), y = m_noise.spread(2), z = 62 + m_noise.spread(2);
    int* axes[3] = {&x, &y, &z};
    for (const impact_plan& i : m_plan.impacts) {
        const int64_t distance = std::abs(elapsed_ms - i.at_ms);
        // A triangle around at_ms: with peak 64 and half width 100, a sample 25 ms away gets 64 *
        // 75 / 100 = 48. Overlapping impacts add up and are clamped at the end. The width test
        // also guards the division.
        if (i.axis >= 0 && i.axis < 3 && i.half_width_ms > 0 && distance < i.half_width_ms) {
            *axes[i.axis] += int(i.peak * (i.half_width_ms - distance) / i.half_width_ms);
        }
    }
    if (g.hard_brake) {
        // Deceleration along X, peaking in the middle of the group, with the nose dipping.
        const int centre = g.frames / 2;
        // With 30 frames the centre is 15 and the width 10: frame 10 gets x - 25 and z + 4, frame
        // 15 the full 50 and 8, and frames 5 and 25 nothing.
        const int width = std::max(2, g.frames / 3);
        const int distance = std::abs(k - centre);
        if (distance < width) {
            x -= 50 * (width - distance) / width;
            z += 8 * (width - distance) / width;
        }
    }
    return {signed_byte(x), signed_byte(y), signed_byte(z)};
}

// Encoders are opened on first use, one for each mix of size and detail. The returned pointer is
// borrowed: the next call may overwrite m_payload or move the cache's elements, so the payload
// must be written out before that.
const std::vector<uint8_t>* recording_writer::picture(int number, bool key, const group_plan& g) {
    const int kind = int(g.large) + 2 * int(g.detail);
    std::unique_ptr<h264_encoder>& encoder = m_encoders[kind];
    if (!encoder) {
        encoder = std::make_unique<h264_encoder>();
        if (!encoder->open(g.large ? 1280 : 640, g.large ? 1024 : 480, g.detail, &m_error)) {
            m_state = state::failed;
            return nullptr;
        }
    }
    if (m_repeat_frames <= 0) {
        return encoder->encode(number, key, m_payload, &m_error) ? &m_payload : nullptr;
    }
    std::vector<std::vector<uint8_t>>& cache = m_cache[kind];
    const size_t slot = size_t(number % m_repeat_frames);
    if (cache.size() <= slot) {
        // Pictures are cached in order, so a slot is always the next one to encode.
        cache.emplace_back();
        if (!encoder->encode(int(slot), key, cache.back(), &m_error)) {
            return nullptr;
        }
    }
    return &cache[slot];
}

bool recording_writer::write_frame(group_info* info, const group_plan& g, int group_index, int k,
                                   uint32_t index_timestamp) {
    const int number = m_next_number++;
    const bool key = k == 0;
    // With 1800 repeated frames, frame 1800 is picture 0 again and frame 1801 is picture 1.
    const int drawn = m_repeat_frames > 0 ? number % m_repeat_frames : number;
    const std::vector<uint8_t>* payload = picture(drawn, key, g);
    if (payload == nullptr) {
        // The encoder was given m_error for its message; fail() would replace that text because
        // the state is not failed yet.
        m_state = state::failed;
        return false;
    }
    const damage_plan& d = m_plan.damage;
    const bool oversized =
        group_index == d.oversized_group && k == clamp_frame(d.oversized_frame, g.frames);
    const bool cut = group_index == d.cut_group && k == clamp_frame(d.cut_frame, g.frames);
    // The frame interval is in whole milliseconds: at rate 30 it is 33, so frame 29 lies at 957 ms
    // and the next group starts at 1000. Rate 0 gives each frame the index record's time.
    const int64_t timestamp =
        int64_t(index_timestamp) + (g.frame_rate > 0 ? int64_t(k) * (1000 / g.frame_rate) : 0);
    const int64_t elapsed = timestamp - int64_t(m_plan.first_timestamp);

    frame_fields f;
    f.key = key;
    f.payload_size = oversized ? kOversizedClaim : uint32_t(payload->size());
    const auto gs = g_sample(g, k, elapsed);
    std::copy(gs.begin(), gs.end(), f.g);
    f.second = uint8_t(date_time_at(timestamp).second);
    f.millisecond = uint16_t(elapsed % 1000);
    // A cut frame's header keeps the full size while only the first half of the payload follows
    // it, so 5001 bytes become 2500.
    const uint32_t stored = cut ? uint32_t(payload->size() / 2) : uint32_t(payload->size());

    if (info != nullptr) {
        frame_info fi;
        fi.record_offset = m_sink.position();
        // Points just past the 4-byte marker.
        fi.frame_offset = fi.record_offset + 4;
        fi.key = key;
        fi.payload_size = f.payload_size;
        fi.g_x = f.g[0];
        fi.g_y = f.g[1];
        fi.g_z = f.g[2];
        fi.timestamp = timestamp;
        fi.number = drawn;
        fi.stored_bytes = stored;
        fi.cut = cut;
        info->frames.push_back(fi);
    }
    const auto header = frame_record_header(f);
    if (!m_sink.write(header.data(), header.size()) || !m_sink.write(payload->data(), stored)) {
        return fail("cannot write");
    }
    if (cut) {
        m_state = state::cut;
    }
    return true;
}

bool recording_writer::write_group(int group_index, const group_plan& g) {
    if (stopped()) {
        return false;
    }
    const uint32_t timestamp = uint32_t(m_timestamp);
    const calendar_time t = date_time_at(m_timestamp);
    if (g.sound_before && !write_sound(t, timestamp)) {
        return false;
    }
    index_fields fields;
    fields.large = g.large;
    fields.frames = g.frames;
    fields.frame_rate = g.frame_rate;
    fields.date_time = t;
    fields.timestamp = timestamp;
    if (g.gps_jump_minutes != 0) {
        m_route.jump_north(g.gps_jump_minutes);
    }
    if (g.gps != gps_kind::none) {
        // The plan's clock is local time, so the offset is subtracted: 14:08 with an offset of 120
        // minutes gives 12:08.
        const calendar_time utc = m_plan.utc_offset_minutes == 0
                                      ? t
                                      : add_seconds(t, -int64_t(m_plan.utc_offset_minutes) * 60);
        fields.gps_text = m_route.sentence(utc, g.gps == gps_kind::valid);
    }
    fields.extra = g.extra;
    if (g.frame_rate != 0) {
        gps_route::apply(fields.gps_text, m_reading);  // a reader skips a damaged group
    }
    group_info* info = new_group_info();
    if (info != nullptr) {
        // Any sound record is already written, so this is the start of the index record itself.
        info->index_offset = m_sink.position();
        info->frame_rate = g.frame_rate;
        info->timestamp = timestamp;
        info->date_time = t;
        info->gps_text = fields.gps_text;
        // For a group with rate 0 this is still the reading of an earlier group.
        info->latitude = m_reading.latitude;
        info->longitude = m_reading.longitude;
        info->speed = m_reading.speed;
        info->extra = g.extra;
        info->width = g.large ? 1280 : 640;
        info->height = g.large ? 1024 : 480;
        info->damaged = g.frame_rate == 0;
    }
    const auto record = index_record(fields);
    if (!m_sink.write(record.data(), record.size())) {
        return fail("cannot write");
    }
    for (int k = 0; k < g.frames && !stopped(); ++k) {
        // `info` stays valid: nothing else is added to the manifest's groups meanwhile.
        if (!write_frame(info, g, group_index, k, timestamp)) {
            return false;
        }
    }
    if (stopped()) {
        // The group with the planned cut succeeds but gets no padding, so the file ends inside the
        // payload. Later calls return false at the check on top.
        return m_state == state::cut;
    }
    const int64_t duration = int64_t(g.frames) * 1000 / timing_rate(g.frame_rate);
    m_timestamp += duration;
    m_route.advance(duration);
    return m_sink.pad_to_sector() || fail("cannot write");
}

// Through write_group the manifest gains a group without frames. The zero duration leaves the
// clock where it was.
bool recording_writer::write_dangling_index() {
    group_plan g;
    g.frames = 0;
    g.sound_before = false;
    return write_group(-1, g);
}

bool recording_writer::finish(std::string* error) {
    // The sink is closed first whatever the state, so the file is released after a failure too.
    const bool written = m_sink.close(error) && m_state != state::failed;
    if (!written) {
        // An earlier failure, such as the encoder's, says more than the sink's general message and
        // replaces it.
        if (error != nullptr && !m_error.empty()) {
            *error = m_error;
        }
        return false;
    }
    if (m_manifest == nullptr) {
        return true;
    }
    index_probe_result probe;
    if (!probe_index_records(m_path, probe, error)) {
        return false;
    }
    m_manifest->file_size = probe.file_size;
    m_manifest->first_index_offset = probe.first;
    m_manifest->last_index_offset = probe.last;
    return true;
}

}  // namespace zeb::gen
