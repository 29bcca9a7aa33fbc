// Peak resident memory while playing a 1280 x 1024 recording through the whole engine, against the
// peak of bare libavcodec decoding of the same packets in a process of its own. Target: under
// 100 MB for the engine.

#include <benchmark/benchmark.h>
#include <sys/wait.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "bench_engine_common.h"
#include "engine/playback_mode.h"
#include "player/client_site.h"
#include "recfile/record_walker.h"

namespace {

using namespace zeb;

// Set by main before the benchmark runs; the forked children inherit it.
std::string g_path;
// A figure of -1 means the child could not report its peak.
long g_engine_kb = 0, g_bare_kb = 0, g_base_kb = 0;

// Runs job in a child process and returns the child's peak resident set in kB.
template <typename Job>
long child_peak_kb(Job job) {
    // A forked child has its own copy of the globals, so the figure has to come back through a
    // pipe.
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    // VmHWM never falls during a process's life, so each job gets its own process and one job's
    // peak cannot hide another's.
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        job();
        const long kb = bench::peak_rss_kb();
        (void)!write(fds[1], &kb, sizeof kb);
        // _exit skips the exit handlers and stdio flush, so output buffered before the fork is not
        // printed twice.
        _exit(0);
    }
    // With the parent's write end closed, read sees end of file if the child dies early, and kb
    // stays -1.
    close(fds[1]);
    long kb = -1;
    (void)!read(fds[0], &kb, sizeof kb);
    close(fds[0]);
    waitpid(pid, nullptr, 0);
    return kb;
}

void bare_decode() {
    FileIO file;
    file.open(g_path);
    record_walker walker(file, file.size(), true);
    walked_record rec;
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext* c = avcodec_alloc_context3(codec);
    c->flags |= AV_CODEC_FLAG_LOW_DELAY;
    // One thread, since frame threading would keep more pictures in memory.
    c->thread_count = 1;
    avcodec_open2(c, codec, nullptr);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    std::vector<uint8_t> padded;
    while (walker.next(rec)) {
        if (rec.kind != record_kind::frame)
            continue;
        const auto& p = walker.payload();
        padded.assign(p.begin(), p.end());
        // libavcodec may read past the end of a packet, so zeroed padding follows the data;
        // pkt->size leaves it out.
        padded.resize(p.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
        pkt->data = padded.data();
        pkt->size = int(p.size());
        if (avcodec_send_packet(c, pkt) < 0)
            continue;
        while (avcodec_receive_frame(c, frame) == 0) {
        }
    }
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&c);
}

void engine_play() {
    // Declared before player so that it outlives it: the callback writes through this address.
    bench::picture_counter counter;
    CClientSite player;
    source_open_params params;
    params.file_name = g_path;
    params.scan_cache_folder = "";  // every run scans: no cache
    player.open(&params, &bench::picture_counter::callback, &counter, false);
    // The number of indexed frames tells the wait below when playback is complete.
    const size_t frames = player.get_index_list(kIndexListFrames).size();
    player.play(kModeForward);
    player.set_speed(4);
    bench::wait_for([&] { return counter.count.load() >= frames; }, 600);
    player.pause();
    player.close(true);
}

void BM_peak_memory(benchmark::State& state) {
    for (auto _ : state) {
        // An empty job gives the resident memory a child has from the fork alone.
        g_base_kb = child_peak_kb([] {});
        g_bare_kb = child_peak_kb(bare_decode);
        g_engine_kb = child_peak_kb(engine_play);
        state.counters["engine_MB"] = double(g_engine_kb) / 1024;
        state.counters["bare_MB"] = double(g_bare_kb) / 1024;
    }
}

}  // namespace

// The work happens in child processes, so wall time is reported instead of this process's CPU
// time.
BENCHMARK(BM_peak_memory)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    g_path = bench::large_recording("memory_1280_24mb.cpd", 24LL << 20, true);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bench::remove_fixture(g_path);
    std::printf(
        "peak resident memory: engine %.1f MB, bare decode %.1f MB (process at rest "
        "%.1f MB), ratio %.2f; target engine < 100 MB\n",
        double(g_engine_kb) / 1024, double(g_bare_kb) / 1024, double(g_base_kb) / 1024,
        double(g_engine_kb) / double(g_bare_kb));
    return 0;
}
