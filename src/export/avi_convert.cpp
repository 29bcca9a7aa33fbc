/*
 * Copies recorded pictures and sound into an AVI file, and can do so for a whole list of
 * recordings. convert_recording_to_avi opens a recording_walk and an avi_writer and joins them
 * through avi_sink, whose callbacks create streams and write samples as records arrive. The file
 * counts only once the writer's finish succeeds; on other paths the writer is abandoned.
 * AviConvertProc repeats this per file, adds the GPX tracks and decides which failures skip a file
 * and which end the job.
 */
#include "export/avi_convert.h"

#include "export/gpx_export.h"
#include "export/le_bytes.h"
#include "export/output_file.h"
#include "export/recording_walk.h"

namespace zeb::exporting {

namespace {

constexpr uint16_t kWaveMulaw = 7;
const uint8_t kEmptyText[1] = {0};

std::vector<uint8_t> video_format(int width, int height) {
    le_bytes f;  // the standard 40-byte bitmap information header
    // Width, height, one plane, 24 bits and the codec tag; the next field is the size of a decoded
    // picture, 640 * 480 * 3 = 921600 for the smaller format.
    f.u32(40).u32(uint32_t(width)).u32(uint32_t(height)).u16(1).u16(24).tag("H264");
    f.u32(uint32_t(width * height * 3)).u32(0).u32(0).u32(0).u32(0);
    return f.take();
}

std::vector<uint8_t> sound_format() {
    le_bytes f;
    // Mu-law, one channel, 8000 samples and 8000 bytes a second, blocks of one byte, 8 bits, and
    // no extra bytes after these 18.
    f.u16(kWaveMulaw).u16(1).u32(8000).u32(8000).u16(1).u16(8).u16(0);
    return f.take();
}

// Feeds the walk into the writer; the first failure ends the walk. Payloads and sound go to the
// writer borrowed from the walk's window, which is written out before the walk moves on.
class avi_sink : public walk_sink {
  public:
    explicit avi_sink(avi_writer& writer) : m_writer(writer) {}

    bool on_group(const walk_group& g) override {
        // The first group fixes rate and size for the whole file; later groups change nothing.
        if (m_video >= 0) {
            return true;
        }
        m_rate = g.index.frame_rate;
        m_width = g.index.picture_size_flag == 0 ? 640 : 1280;
        m_height = g.index.picture_size_flag == 0 ? 480 : 1024;
        avi_stream_info video;
        video.type = "vids";
        video.handler = "H264";
        video.rate = uint32_t(m_rate);
        video.frame = {0, 0, int16_t(m_width), int16_t(m_height)};
        video.name = "VideoStream";
        video.format = video_format(m_width, m_height);
        avi_stream_info text;
        text.type = "txts";
        text.handler = "GAB2";
        text.rate = uint32_t(m_rate);
        text.name = "TextStream";
        text.format = std::vector<uint8_t>(4, 0);
        // add_stream refuses a rate of 0, so an index record without a frame rate ends the walk
        // here with an error.
        m_video = m_writer.add_stream(video);
        // The text stream is tried only after the video stream was accepted, so testing m_text
        // alone covers both.
        m_text = m_video >= 0 ? m_writer.add_stream(text) : -1;
        return m_text >= 0;
    }

    bool on_frame(const walk_frame& f) override {
        // Frames ahead of the first group have no stream to go to. A frame that is not kept uses
        // up no sample number, so the video stream has no gaps.
        if (m_video < 0 || !f.kept) {
            return true;
        }
        uint32_t flags = f.record->frame.key ? kAviKeyFrame : 0;
        // Both streams get the same sample number, which pairs each picture with one text sample.
        // The payload is borrowed and must stay valid until the next flush.
        if (!m_writer.write_sample(m_video, m_sample, f.payload, f.payload_size, flags, true) ||
            !m_writer.write_sample(m_text, m_sample, kEmptyText, 1, kAviKeyFrame)) {
            return false;
        }
        ++m_sample;
        return true;
    }

    bool on_sound(const walked_record&, const uint8_t* sound) override {
        // Made on demand, so a recording without sound gets no audio stream. Nothing here waits
        // for the video: sound that comes first takes stream number 0.
        if (m_audio < 0) {
            avi_stream_info audio;
            audio.type = "auds";
            audio.handler = "G711";
            audio.rate = 8000;
            audio.sample_size = 1;
            audio.name = "AudioStream";
            audio.format = sound_format();
            audio.fill_byte = 0xFF;  // mu-law silence
            m_audio = m_writer.add_stream(audio);
            if (m_audio < 0) {
                return false;
            }
        }
        if (!m_writer.write_sample(m_audio, m_audio_sample, sound, kSoundBytes, kAviKeyFrame,
                                   true)) {
            return false;
        }
        // One sample is one byte (sample_size 1), so the next sample number is also the count of
        // bytes written.
        m_audio_sample += kSoundBytes;
        return true;
    }

    // The writer may still hold pointers into the window; they must be written out before that
    // memory is used again.
    bool on_window_release() override { return m_writer.flush(); }

    void fill(avi_convert_result& r) const {
        r.video_frames = m_sample;
        r.sound_bytes = m_audio_sample;
        // Without a video stream the rate and size are reported as 0.
        r.frame_rate = m_video >= 0 ? m_rate : 0;
        r.width = m_video >= 0 ? m_width : 0;
        r.height = m_video >= 0 ? m_height : 0;
    }

  private:
    avi_writer& m_writer;
    int m_video = -1, m_text = -1, m_audio = -1;
    int64_t m_sample = 0;
    int64_t m_audio_sample = 0;
    int m_rate = 0, m_width = 0, m_height = 0;
};

std::string folder_joined(const std::string& folder, const std::string& name) {
    if (folder.empty() || folder.back() == '/') {
        return folder + name;
    }
    return folder + "/" + name;
}

std::string with_extension(const std::string& path, const char* ext) {
    size_t slash = path.find_last_of('/');
    size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return path + ext;
    }
    return path.substr(0, dot) + ext;
}

}  // namespace

std::string avi_name_for(const std::string& record_path) {
    size_t slash = record_path.find_last_of('/');
    std::string name = slash == std::string::npos ? record_path : record_path.substr(slash + 1);
    // The dot is kept from the old name, not added: "x.cpd" loses "cpd" and gains "avi". A name
    // such as "ab" becomes "ab.avi".
    if (name.size() < 3) {
        return name + ".avi";  // too short to lose three characters
    }
    return name.substr(0, name.size() - 3) + "avi";
}

avi_convert_result convert_recording_to_avi(const std::string& record_path,
                                            const std::string& avi_path,
                                            const avi_convert_options& options) {
    avi_convert_result result;
    recording_walk walk;
    if (!open_for_export(walk, record_path, avi_path, result)) {
        return result;
    }
    avi_writer writer;
    avi_writer_options writer_options = options.writer;
    // 0 means that the caller gave no estimate. A recording of 160 MB then asks for 170 MB.
    if (writer_options.expected_size == 0) {
        // About the recording's size; the margin covers chunk headers and indexes.
        writer_options.expected_size = walk.size() + walk.size() / 16;
    }
    if (!writer.create(avi_path, writer_options)) {
        result.status = export_status::cannot_write;
        result.message = writer.error();
        return result;
    }
    avi_sink sink(writer);
    walk_controls controls{options.progress, options.stop};
    walk_outcome outcome = walk.run(sink, controls);
    // Filled before the outcome is looked at, so a stopped or failed conversion also reports how
    // far it came.
    sink.fill(result);
    if (outcome == walk_outcome::stopped) {
        writer.abandon();
        result.status = export_status::stopped;
        result.message = "stopped before " + avi_path + " was complete";
        return result;
    }
    // finish runs only after a completed walk; called after a failed one, it would put a partial
    // file in place.
    if (outcome != walk_outcome::done || !writer.finish()) {
        writer.abandon();
        result.status = export_status::cannot_write;
        result.message = writer.error();
        return result;
    }
    result.riffs = writer.riff_count();
    return result;
}

avi_job_result AviConvertProc(const avi_convert_job& job, const avi_convert_events& events) {
    avi_job_result result;
    for (size_t i = 0; i < job.files.size(); ++i) {
        // Looked at between files as well, because export_gpx is not given the flag: raised during
        // a track, it takes effect here.
        if (events.stop != nullptr && events.stop->load()) {
            result.status = export_status::stopped;
            result.message = "stopped";
            return result;
        }
        const std::string& source = job.files[i];
        const std::string name = avi_name_for(source);
        const std::string avi_path = folder_joined(job.target_folder, name);
        // Also called for a file that turns out to be skipped, so a count of these calls is not a
        // count of AVI files.
        if (events.file_started) {
            events.file_started(i, name);
        }
        // Filled by position: the order must match the members of avi_convert_options.
        avi_convert_options options{job.writer, events.progress, events.stop};
        avi_convert_result one = convert_recording_to_avi(source, avi_path, options);
        // These two concern only this recording, so the job goes on. Other failures, such as a
        // full disk, would likely hit the next file too and end it.
        if (one.status == export_status::cannot_read || one.status == export_status::same_file) {
            result.skipped.push_back(source);
            continue;
        }
        if (!one.ok()) {
            result.status = one.status;
            result.message = one.message;
            return result;
        }
        // Listed before the track is tried, so the AVI is still reported when the GPX file fails.
        result.written.push_back(avi_path);
        if (!job.write_gpx) {
            continue;
        }
        const std::string gpx_path = with_extension(avi_path, ".gpx");
        gpx_export_result gpx = export_gpx(source, gpx_path, {job.writer.durable, true});
        // Only a write failure ends the job; a track that fails for another reason is left out and
        // the AVI stays.
        if (gpx.status == export_status::cannot_write) {
            result.status = gpx.status;
            result.message = gpx.message;
            return result;
        }
        // An export can succeed without producing a file; then there is nothing to list.
        if (gpx.ok() && gpx.written) {
            result.written.push_back(gpx_path);
        }
    }
    return result;
}

}  // namespace zeb::exporting
