// Throughput: a 1280 x 1024, 30 fps recording played through the whole engine (reader, queue,
// decode thread) with pacing taken out (bench/unpaced_transform.h) and an empty picture
// callback, against bare libavcodec decoding of the same packets. Measures process CPU time;
// target: the engine costs at most 10 % more.

#include <benchmark/benchmark.h>

#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "bench_engine_common.h"
#include "engine/playback_mode.h"
#include "recfile/record_walker.h"
#include "source/media_source.h"
#include "unpaced_transform.h"

namespace {

using namespace zeb;

std::string g_path;
double g_engine_cpu = 0, g_bare_cpu = 0;
size_t g_frames = 0;

std::vector<std::vector<uint8_t>> read_packets(const std::string& path) {
    std::vector<std::vector<uint8_t>> packets;
    FileIO file;
    if (!file.open(path))
        return packets;
    record_walker walker(file, file.size(), true);
    walked_record rec;
    while (walker.next(rec)) {
        if (rec.kind == record_kind::frame)
            packets.push_back(walker.payload());
    }
    return packets;
}

// CPU seconds of one bare decode of every packet.
double bare_decode(const std::vector<std::vector<uint8_t>>& packets, size_t& pictures) {
    const double cpu0 = bench::process_cpu_seconds();
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext* c = avcodec_alloc_context3(codec);
    c->flags |= AV_CODEC_FLAG_LOW_DELAY;
    c->thread_count = 1;
    avcodec_open2(c, codec, nullptr);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    std::vector<uint8_t> padded;
    pictures = 0;
    for (const auto& p : packets) {
        padded.assign(p.begin(), p.end());
        padded.resize(p.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
        pkt->data = padded.data();
        pkt->size = int(p.size());
        if (avcodec_send_packet(c, pkt) < 0)
            continue;
        while (avcodec_receive_frame(c, frame) == 0)
            ++pictures;
    }
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&c);
    return bench::process_cpu_seconds() - cpu0;
}

// CPU seconds of the whole engine playing the file to its end, unpaced.
double engine_play(size_t& pictures) {
    bench::picture_counter counter;
    std::atomic<int64_t> clock{0};
    bench::unpaced_transform transform(&bench::picture_counter::callback, &counter);
    c_vela_eye_media_source source;
    source_open_params params;
    params.file_name = g_path;
    params.clock = &clock;
    source.open_source(&params, &transform);
    g_frames = source.get_index_list(kIndexListFrames).size();
    const double cpu0 = bench::process_cpu_seconds();
    source.set_speed(4);  // no sound: the reader only feeds pictures
    source.start(kModeForward);
    bench::wait_for([&] { return counter.count.load() >= g_frames; }, 600);
    const double cpu = bench::process_cpu_seconds() - cpu0;
    source.stop();
    source.close(false);
    pictures = counter.count.load();
    return cpu;
}

// Rounds alternate between the two so that load from elsewhere on the machine hits both; the
// least CPU time of each is compared.
void BM_throughput(benchmark::State& state) {
    const auto packets = read_packets(g_path);
    for (auto _ : state) {
        g_bare_cpu = g_engine_cpu = 1e9;
        size_t bare_pictures = 0, engine_pictures = 0;
        for (int round = 0; round < 3; ++round) {
            g_bare_cpu = std::min(g_bare_cpu, bare_decode(packets, bare_pictures));
            g_engine_cpu = std::min(g_engine_cpu, engine_play(engine_pictures));
        }
        state.counters["bare_cpu_s"] = g_bare_cpu;
        state.counters["engine_cpu_s"] = g_engine_cpu;
        state.counters["bare_pictures"] = double(bare_pictures);
        state.counters["engine_pictures"] = double(engine_pictures);
    }
}

}  // namespace

BENCHMARK(BM_throughput)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    g_path = bench::large_recording("throughput_1280_24mb.cpd", 24LL << 20, true);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bench::remove_fixture(g_path);
    if (g_bare_cpu > 0) {
        std::printf(
            "throughput: %zu frames, engine %.3f s CPU, bare decode %.3f s CPU (least of 3), "
            "ratio %.3f (target <= 1.10)\n",
            g_frames, g_engine_cpu, g_bare_cpu, g_engine_cpu / g_bare_cpu);
    }
    return 0;
}
