// Throughput: a 1280 x 1024, 30 fps recording played through the whole engine at speed code 4
// (no pacing at 30 fps) with an empty picture callback, against bare libavcodec decoding of the
// same packets. Measures process CPU time; target: the engine costs at most 10 % more.

#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "bench_engine_common.h"
#include "engine/client_site.h"
#include "recfile/record_walker.h"

namespace {

using namespace zeb;

std::string g_path;
double g_engine_cpu = 0, g_bare_cpu = 0;
size_t g_frames = 0;

std::vector<std::vector<uint8_t>> read_packets(const std::string& path) {
    std::vector<std::vector<uint8_t>> packets;
    FileIO file;
    if (!file.open(path)) return packets;
    record_walker walker(file, file.size(), true);
    walked_record rec;
    while (walker.next(rec)) {
        if (rec.kind == record_kind::frame) packets.push_back(walker.payload());
    }
    return packets;
}

void BM_bare_decode(benchmark::State& state) {
    const auto packets = read_packets(g_path);
    for (auto _ : state) {
        const double cpu0 = bench::process_cpu_seconds();
        const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
        AVCodecContext* c = avcodec_alloc_context3(codec);
        c->flags |= AV_CODEC_FLAG_LOW_DELAY;
        c->thread_count = 1;
        avcodec_open2(c, codec, nullptr);
        AVPacket* pkt = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        std::vector<uint8_t> padded;
        size_t pictures = 0;
        for (const auto& p : packets) {
            padded.assign(p.begin(), p.end());
            padded.resize(p.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
            pkt->data = padded.data();
            pkt->size = int(p.size());
            if (avcodec_send_packet(c, pkt) < 0) continue;
            while (avcodec_receive_frame(c, frame) == 0) ++pictures;
        }
        av_frame_free(&frame);
        av_packet_free(&pkt);
        avcodec_free_context(&c);
        g_bare_cpu = bench::process_cpu_seconds() - cpu0;
        state.counters["pictures"] = double(pictures);
        state.counters["cpu_s"] = g_bare_cpu;
    }
}

void BM_engine_play(benchmark::State& state) {
    for (auto _ : state) {
        bench::picture_counter counter;
        CClientSite player;
        source_open_params params;
        params.file_name = g_path;
        player.open(&params, &bench::picture_counter::callback, &counter, false);
        g_frames = player.get_index_list(4).size();
        const double cpu0 = bench::process_cpu_seconds();
        player.play(3);
        player.set_speed(4);
        bench::wait_for([&] { return counter.count.load() >= g_frames; }, 600);
        g_engine_cpu = bench::process_cpu_seconds() - cpu0;
        player.pause();
        player.close(true);
        state.counters["pictures"] = double(counter.count.load());
        state.counters["cpu_s"] = g_engine_cpu;
    }
}

}  // namespace

BENCHMARK(BM_bare_decode)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_engine_play)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    g_path = bench::large_recording("throughput_1280_24mb.cpd", 24LL << 20, true);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_bare_cpu > 0) {
        std::printf("throughput: %zu frames, engine %.3f s CPU, bare decode %.3f s CPU, "
                    "ratio %.3f (target <= 1.10)\n",
                    g_frames, g_engine_cpu, g_bare_cpu, g_engine_cpu / g_bare_cpu);
    }
    return 0;
}
