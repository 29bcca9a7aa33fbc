#include "export/clip_export.h"

#include <sys/stat.h>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
}

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <string_view>

#include "export/av_output.h"
#include "export/burn_in_video.h"
#include "export/clip_copy.h"
#include "export/clip_sound.h"
#include "export/clip_writer.h"
#include "export/h264_samples.h"
#include "export/mapped_recording.h"
#include "export/mux_queue.h"
#include "export/muxer_output.h"
#include "export/output_file.h"
#include "export/recording_walk.h"
#include "export/sound_track.h"
#include "export/text_format.h"
#include "export/unit_finder.h"
#include "recfile/file_io.h"
#include "recfile/telemetry_units.h"

namespace zeb::exporting {

namespace {

// Where the clip's pictures go: copied as they are, or through a burn-in encoder.
class video_out {
  public:
    virtual ~video_out() = default;
    virtual bool put(const walk_frame& f, int64_t pts, const planned_frame& pf) = 0;
    // After each recording's frames.
    virtual bool end_recording() { return true; }
};

// The pictures with their NAL units behind lengths (the track's avcC form), converted in the
// walk's window where the start codes allow it and then written from there.
class copied_video : public video_out {
  public:
    // prefix: the track has an avcC record; else the pictures go as they are (Annex B) and the
    // muxer converts them.
    copied_video(clip_writer& out, bool prefix) : m_out(out), m_prefix(prefix) {}
    bool put(const walk_frame& f, int64_t pts, const planned_frame& pf) override {
        auto* data = const_cast<uint8_t*>(f.payload);  // the walk's own copy
        if (!m_prefix ||
            m_prefixer.convert(data, f.payload_size, m_copy) == length_prefixer::result::in_place) {
            return m_out.write_unowned(m_out.video, data, f.payload_size, pts, pf.duration, kMs,
                                       pf.key);
        }
        return m_out.write(m_out.video, m_copy.data(), m_copy.size(), pts, pf.duration, kMs,
                           pf.key);
    }

  private:
    clip_writer& m_out;
    bool m_prefix;
    length_prefixer m_prefixer;
    std::vector<uint8_t> m_copy;
};

class burnt_in_video : public video_out {
  public:
    explicit burnt_in_video(burn_in_video& out) : m_out(out) {}
    bool put(const walk_frame& f, int64_t pts, const planned_frame& pf) override {
        frame_telemetry t;
        t.date_time = f.group->index.date_time;
        t.g_x = f.record->frame.g_x;
        t.g_y = f.record->frame.g_y;
        t.g_z = f.record->frame.g_z;
        t.speed = f.group->values.speed;
        t.latitude = f.group->values.latitude;
        t.longitude = f.group->values.longitude;
        return m_out.put(f.payload, f.payload_size, pts, pf.duration, t);
    }
    bool end_recording() override { return m_out.end_run(); }

  private:
    burn_in_video& m_out;
};

// Writes one recording's part of the clip. The sound is placed here (sound), or made aside and
// taken up to each picture's time (made).
class clip_sink : public walk_sink {
  public:
    clip_sink(clip_writer& out, video_out& video, const clip_plan& plan,
              const planned_recording& rec, sound_timeline* sound, clip_sound* made)
        : m_out(out),
          m_video(video),
          m_plan(plan),
          m_rec(rec),
          m_sound(sound),
          m_made(made),
          m_next(rec.first_frame) {}

    bool on_frame(const walk_frame& f) override {
        if (!f.kept) {
            return true;
        }
        const int64_t n = m_next++;
        if (n < m_plan.first) {
            return true;
        }
        if (n >= m_plan.end) {
            m_past_clip = true;
            return false;
        }
        const planned_frame& pf = m_plan.frames[size_t(n)];
        const int64_t pts = pf.time - m_plan.start_ms;
        ++m_frames;
        if (m_made != nullptr && !m_made->take_until(pts, [this](AVPacket* p, AVRational tb) {
                return m_out.send(m_out.audio, p, tb);
            })) {
            return false;
        }
        return m_video.put(f, pts, pf) && m_out.caption(f, pts, pf.duration);
    }
    bool on_sound(const walked_record& r, const uint8_t* sound) override {
        if (m_sound == nullptr) {
            return true;
        }
        return m_sound->place(sound_sample_of(m_plan, m_rec, r.timestamp), sound, kSoundBytes,
                              sound_window_begin(m_plan, m_rec), window_end());
    }
    // The walk reads into two windows in turn: the window it fills next is the one before this,
    // whose pictures the writer may still be writing.
    bool on_window_release() override {
        m_out.wait_written(m_before_last_window);
        m_before_last_window = m_out.put_count();
        return true;
    }
    int64_t window_end() const { return sound_window_end(m_plan, m_rec); }
    bool past_clip() const { return m_past_clip; }
    int64_t frames() const { return m_frames; }

  private:
    clip_writer& m_out;
    video_out& m_video;
    const clip_plan& m_plan;
    const planned_recording& m_rec;
    sound_timeline* m_sound;
    clip_sound* m_made;
    int64_t m_next;  // the plan's number of the next kept frame
    int64_t m_frames = 0;
    bool m_past_clip = false;
    uint64_t m_before_last_window = 0;  // packets put before the last window's release
};

// The room an MP4 index of the clip cannot exceed: its pictures, a caption each (and the text
// track's end marker) and its AAC frames (with the priming one and the last, partial one).
int64_t mp4_index_room(const clip_plan& plan) {
    const int64_t pictures = plan.end - plan.first;
    const int64_t sound_frames =
        plan.has_sound ? (plan.end_ms - plan.start_ms) * (kAacRate / 1000) / 1024 + 3 : 0;
    return mp4_index_bound(pictures, pictures + 2 + sound_frames);
}

// What the MP4 copy of the plan's clip is expected to take (a hint for reserving the room): its
// pictures, the index's room, AAC at 32 kbit/s and a caption per picture.
int64_t expected_mp4_size(const clip_plan& plan) {
    int64_t bytes = mp4_index_room(plan) + (plan.end_ms - plan.start_ms) * 4;
    for (int64_t i = plan.first; i < plan.end; ++i) {
        bytes += plan.frames[size_t(i)].payload_size + 128;
    }
    return bytes;
}

// The threads that find the pictures' units ahead of an MP4 copy: two keep ahead of the writing
// of the pictures, which the kernel's copying of their bytes bounds.
constexpr int kUnitFinders = 2;

// A copy's writes read the mapped recordings: a write that fails with EFAULT met bytes that can
// no longer be read. The first recording that is now shorter than planned, or gone; else empty.
std::string recording_cut_short(const clip_plan& plan) {
    for (const planned_recording& r : plan.recordings) {
        struct stat st {};
        if (::stat(r.path.c_str(), &st) != 0 || int64_t(st.st_size) < r.size) {
            return r.path;
        }
    }
    return {};
}

clip_result failed(clip_result r, export_status status, std::string message) {
    r.status = status;
    r.message = std::move(message);
    return r;
}

}  // namespace

std::string frame_caption(const calendar_time& t, double knots, int g_x, int g_y, int g_z) {
    const uint32_t whole = WholeKnots(knots);
    auto g = [](int raw) {
        int mg = GRawToMilliG(raw);
        return std::string(mg < 0 ? "" : "+") + fixed_text(mg / 1000.0, 3) + " G";
    };
    return date_text(t) + " " + time_text(t) + "  " + fixed_text(KnotsToKmh(whole), 0) + " km/h  " +
           fixed_text(KnotsToMph(whole), 0) + " mph  X " + g(g_x) + "  Y " + g(g_y) + "  Z " +
           g(g_z);
}

void log_media_errors_only() {
    av_log_set_level(AV_LOG_ERROR);
}

std::string iso6709_text(double latitude, double longitude) {
    auto signed_text = [](double v) { return (v < 0 ? "" : "+") + fixed_text(v, 4); };
    return signed_text(latitude) + signed_text(longitude) + "/";
}

std::string utc_text_of_local(const calendar_time& t) {
    if (!is_valid_date_time(t)) {
        return {};
    }
    std::tm local{};
    local.tm_year = t.year - 1900;
    local.tm_mon = t.month - 1;
    local.tm_mday = t.day;
    local.tm_hour = t.hour;
    local.tm_min = t.minute;
    local.tm_sec = t.second;
    local.tm_isdst = -1;
    const std::time_t when = std::mktime(&local);
    std::tm utc{};
    if (when == std::time_t(-1) || gmtime_r(&when, &utc) == nullptr) {
        return {};
    }
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

clip_result export_clip(const std::vector<std::string>& files, const clip_range& range,
                        const std::string& out_path, const clip_options& options) {
    clip_result result;
    const clip_controls& controls = options.controls;
    clip_controls planning = controls;  // the first half of the progress
    if (controls.progress) {
        planning.progress = [&](int64_t done, int64_t of) { controls.progress(done, 2 * of); };
    }
    const bool mp4 = options.format == clip_format::mp4;
    const bool copy_mp4 = mp4 && !options.burn_in;
    clip_plan plan = plan_clip(files, range, out_path, planning,
                               options.burn_in ? clip_sizes::scale_to_first : clip_sizes::same);
    if (!plan.ok()) {
        return failed(result, plan.status, plan.message);
    }
    int64_t total = 0;
    for (const planned_recording& r : plan.recordings) {
        total += r.size;
    }
    const bool has_video = plan.end > plan.first;
    std::vector<uint8_t> key;
    if (has_video && !options.burn_in) {
        const planned_frame& k = plan.frames[size_t(plan.first)];
        const std::string& path =
            plan.recordings[size_t(plan.groups[size_t(k.group)].recording)].path;
        if (!read_file_bytes(path, k.payload_at, k.payload_size, key)) {
            const int why = errno;
            return failed(result, export_status::cannot_read,
                          "cannot read " + path + ": " +
                              (why != 0 ? std::strerror(why) : "the file ended early"));
        }
    }
    // With an avcC record the muxer takes the pictures as they are; without one (no readable SPS
    // or PPS in the first picture) it finds their units itself.
    const std::vector<uint8_t> avcc =
        has_video && !options.burn_in ? avc_configuration(key) : std::vector<uint8_t>{};
    // MP4 copies of length-prefixed pictures are written from the mapped recordings, as planned.
    const bool direct = copy_mp4 && !avcc.empty();
    // Both outlive every write that borrows from them.
    std::vector<mapped_recording> maps;
    std::vector<std::unique_ptr<unit_finder>> finders;
    output_file file;  // the temporary file and its rename; libavformat writes its contents
    if (!file.create(out_path, options.durable, direct ? expected_mp4_size(plan) : 0)) {
        return failed(result, export_status::cannot_write, file.error());
    }
    if (direct) {
        file.write_behind();  // the kernel's copying of the pictures beside the muxer's work
    }
    // A failed write, said as the failure to read a recording when that is what it was.
    auto write_failed = [&](std::string message) {
        const std::string cut =
            direct && file.error_number() == EFAULT ? recording_cut_short(plan) : std::string();
        return cut.empty() ? failed(result, export_status::cannot_write, std::move(message))
                           : failed(result, export_status::cannot_read,
                                    "cannot read " + cut + ": the file ended early");
    };
    auto cannot_write = [&](int av_error) {
        return write_failed(
            file.failed() ? file.error() : "cannot write " + out_path + ": " + av_reason(av_error));
    };
    output_context out;
    if (int err = out.allocate(mp4 ? "mp4" : "matroska", file.temp_path()); err < 0) {
        return cannot_write(err);
    }
    AVFormatContext* ctx = out.get();
    muxer_output direct_out(file);
    clip_writer writer(ctx, options.format, options.burn_in, direct ? &direct_out : nullptr);
    std::unique_ptr<sound_encoder> encoder;  // Matroska
    std::unique_ptr<clip_sound> aac;         // MP4
    auto to_muxer = [&](AVPacket* p, AVRational tb) { return writer.send(writer.audio, p, tb); };
    std::unique_ptr<burn_in_video> burner;
    std::unique_ptr<video_out> video;
    if (has_video) {
        AVStream* v = add_stream(ctx, AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_H264);
        if (v == nullptr) {
            return cannot_write(AVERROR(ENOMEM));
        }
        const int rate = plan.groups[size_t(plan.frames[size_t(plan.first)].group)].frame_rate;
        writer.video = v->index;
        if (options.burn_in) {
            burner = std::make_unique<burn_in_video>(
                plan.width, plan.height, rate, options.overlay,
                [&](AVPacket* p, AVRational tb) { return writer.send(writer.video, p, tb); });
            if (int err = burner->open((ctx->oformat->flags & AVFMT_GLOBALHEADER) != 0); err < 0) {
                return cannot_write(err);
            }
            if (int err = avcodec_parameters_from_context(v->codecpar, burner->context());
                err < 0) {
                return cannot_write(err);
            }
            video = std::make_unique<burnt_in_video>(*burner);
        } else {
            if (!set_extradata(v->codecpar, avcc.empty() ? parameter_sets(key) : avcc)) {
                return cannot_write(AVERROR(ENOMEM));
            }
            v->codecpar->width = plan.width;
            v->codecpar->height = plan.height;
            video = std::make_unique<copied_video>(writer, !avcc.empty());
        }
        v->avg_frame_rate = AVRational{rate, 1};
    } else {
        video = std::make_unique<copied_video>(writer, false);  // never given a frame
    }
    if (plan.has_sound) {
        AVStream* a =
            add_stream(ctx, AVMEDIA_TYPE_AUDIO, mp4 ? AV_CODEC_ID_AAC : AV_CODEC_ID_PCM_MULAW);
        if (a == nullptr) {
            return cannot_write(AVERROR(ENOMEM));
        }
        writer.audio = a->index;
        if (mp4) {
            aac = std::make_unique<clip_sound>(plan, controls.stop, usable_processors());
            if (int err = aac->open((ctx->oformat->flags & AVFMT_GLOBALHEADER) != 0); err < 0) {
                return cannot_write(err);
            }
            if (int err = avcodec_parameters_from_context(a->codecpar, aac->context()); err < 0) {
                return cannot_write(err);
            }
            a->time_base = aac->context()->time_base;
        } else {
            a->codecpar->sample_rate = kSoundRate;
            av_channel_layout_default(&a->codecpar->ch_layout, 1);
            a->codecpar->bits_per_coded_sample = 8;
            a->codecpar->block_align = 1;
            encoder = std::make_unique<mulaw_sound_encoder>(to_muxer);
        }
    }
    if (has_video) {
        AVStream* t =
            add_stream(ctx, AVMEDIA_TYPE_SUBTITLE, mp4 ? AV_CODEC_ID_MOV_TEXT : AV_CODEC_ID_SUBRIP);
        if (t == nullptr || (mp4 && !set_extradata(t->codecpar, timed_text_setup()))) {
            return cannot_write(AVERROR(ENOMEM));
        }
        writer.text = t->index;
    }
    if (mp4) {
        // One time scale for every track: the MP4 muxer compares a packet's time with the end of
        // each text track's last sample without converting, and would end every caption early.
        for (unsigned i = 0; i < ctx->nb_streams; ++i) {
            ctx->streams[i]->time_base = AVRational{1, aac_sound_encoder::kRate};
        }
    }
    if (plan.date_time) {
        av_dict_set(&ctx->metadata, "creation_time", utc_text_of_local(*plan.date_time).c_str(), 0);
    }
    if (plan.location) {
        av_dict_set(&ctx->metadata, "location",
                    iso6709_text(plan.location->first, plan.location->second).c_str(), 0);
    }
    if (int err = direct ? direct_out.attach(ctx) : out.open_io(file.temp_path()); err < 0) {
        return cannot_write(err);
    }
    AVDictionary* muxer_options = nullptr;
    if (mp4) {
        // Room for the index in front of the data, so that no second pass moves the data.
        av_dict_set_int(&muxer_options, "moov_size", mp4_index_room(plan), 0);
        // The pictures' track on the sound's time scale too (the muxer would double it to
        // 16000): it compares a packet's time with the end of the last caption in the packet's
        // own scale, and would put an empty caption between every two.
        av_dict_set_int(&muxer_options, "video_track_timescale", aac_sound_encoder::kRate, 0);
    }
    int err = avformat_write_header(ctx, &muxer_options);
    av_dict_free(&muxer_options);
    if (err < 0) {
        return cannot_write(err);
    }
    std::unique_ptr<sound_timeline> sound;
    if (encoder) {
        sound = std::make_unique<sound_timeline>(*encoder);
    }
    if (!writer.start() || (aac && !aac->start())) {
        return cannot_write(AVERROR(EAGAIN));
    }
    bool stopped = false;
    bool ok = true;
    int64_t before = total;
    for (const planned_recording& rec : plan.recordings) {
        const bool reached = rec.offset < plan.end_ms && rec.offset + rec.span > plan.start_ms;
        if (!reached) {
            before += rec.size;
            continue;
        }
        if (direct) {
            maps.emplace_back();
            if (!maps.back().map(rec.path, rec.size)) {
                return failed(result, export_status::cannot_read, "cannot read " + rec.path);
            }
            const auto [from, to] = clip_frames_of(plan, rec);
            finders.push_back(
                std::make_unique<unit_finder>(plan, rec.path, from, to, controls.stop));
            finders.back()->start(kUnitFinders);
            planned_copy copy(writer, plan, aac.get(), controls);
            const copy_outcome o = copy.run(rec, maps.back(), *finders.back(), before, total);
            result.video_frames += copy.frames();
            before += rec.size;
            if (o == copy_outcome::cannot_read) {
                return failed(result, export_status::cannot_read, "cannot read " + rec.path);
            }
            if (o == copy_outcome::stopped) {
                stopped = true;
                break;
            }
            if (o == copy_outcome::failed) {
                ok = false;
                break;
            }
            continue;
        }
        recording_walk walk;
        walk.use_two_windows();
        if (!walk.open(rec.path)) {
            return failed(result, export_status::cannot_read, "cannot read " + rec.path);
        }
        clip_sink sink(writer, *video, plan, rec, sound.get(), aac.get());
        walk_controls wc;
        wc.stop = controls.stop;
        if (controls.progress) {
            wc.progress = [&](int64_t done, int64_t) {
                controls.progress(before + done, 2 * total);
            };
        }
        const walk_outcome o = walk.run(sink, wc);
        writer.wait_written(writer.put_count());  // the walk's windows go with it
        result.video_frames += sink.frames();
        before += rec.size;
        if (o == walk_outcome::stopped) {
            stopped = true;
            break;
        }
        if ((o == walk_outcome::sink_failed && !sink.past_clip()) || !video->end_recording()) {
            ok = false;
            break;
        }
        if (sound && !sound->fill_to(sink.window_end())) {
            ok = false;
            break;
        }
    }
    if (ok && !stopped && aac) {
        ok = aac->take_rest(to_muxer);
    }
    if (!ok && aac && aac->why() == clip_sound::failure::stopped) {
        stopped = true;
    }
    if (stopped) {
        return failed(result, export_status::stopped, "stopped: " + out_path + " not written");
    }
    if (!ok && aac && aac->why() == clip_sound::failure::cannot_read) {
        return failed(result, export_status::cannot_read, "cannot read " + aac->failed_path());
    }
    if (ok && burner) {
        ok = burner->finish();
        result.video_frames = burner->pictures();
    }
    if (ok && sound) {
        ok = sound->fill_to((plan.end_ms - plan.start_ms) * (kSoundRate / 1000)) &&
             encoder->finish();
    }
    if (ok) {
        ok = writer.finish();
    } else {
        writer.stop();
    }
    if (!ok && writer.error() == 0) {
        const int why = burner && burner->error() != 0     ? burner->error()
                        : encoder && encoder->error() != 0 ? encoder->error()
                        : aac && aac->encoder_error() != 0 ? aac->encoder_error()
                                                           : AVERROR(EIO);
        writer.note_error(why);
    }
    err = ok ? av_write_trailer(ctx) : writer.error();
    const int detached = direct_out.detach();
    const int closed = detached < 0 ? detached : out.close();
    if (err < 0 || closed < 0) {
        return cannot_write(err < 0 ? err : closed);
    }
    if (!file.commit()) {
        return write_failed(file.error());
    }
    if (controls.progress) {
        controls.progress(2 * total, 2 * total);
    }
    result.duration_ms = plan.end_ms - plan.start_ms;
    result.width = plan.width;
    result.height = plan.height;
    result.has_sound = plan.has_sound;
    result.tracks = (writer.video >= 0) + (writer.audio >= 0) + (writer.text >= 0);
    return result;
}

}  // namespace zeb::exporting
