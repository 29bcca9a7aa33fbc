// Decoding plus colour conversion of a 1280 x 1024, 30 fps recording against bare libavcodec
// decoding of the same packets (one thread each). The target case is the generator's detail scene,
// whose pictures carry as much data as real footage: its ratio should be at most 1.2 (conversion
// adds at most 20 % to the decoding cost). The minimal-content scene (a few KB a picture, cheap to
// decode) is measured as well, for information: there conversion weighs more.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "cpd_generator.h"
#include "engine/aligned_buffer.h"
#include "engine/color_converter.h"
#include "engine/ffmpeg_wrapper.h"
#include "fastest_run_reporter.h"
#include "recfile/record_format.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {

// The payloads of one group of 30 pictures, each an aligned copy with 24 spare bytes as the
// reader hands them over.
struct packet_set {
    std::vector<int32_t> sizes;
    std::vector<zeb::aligned_buffer> packets;
    double average_kb() const {
        double sum = 0;
        for (const int32_t s : sizes)
            sum += s;
        return sizes.empty() ? 0 : sum / double(sizes.size()) / 1024;
    }
};

packet_set make_packets(bool detail) {
    packet_set set;
    char pattern[] = "/tmp/zeb_bench_decode_XXXXXX";
    const char* dir = ::mkdtemp(pattern);
    if (!dir)
        return set;
    const std::string path = std::string(dir) + "/bench.cpd";
    zeb::gen::recording_plan plan = zeb::gen::simple_plan(1, 30, 30, true);
    plan.groups[0].detail = detail;
    zeb::gen::recording_manifest m;
    if (zeb::gen::write_recording(path, plan, &m)) {
        std::ifstream in(path, std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                         std::istreambuf_iterator<char>()};
        for (const auto& g : m.groups)
            for (const auto& f : g.frames) {
                const size_t at = size_t(f.record_offset) + zeb::kFrameHeaderSize;
                if (at + f.payload_size > bytes.size())
                    continue;
                set.packets.emplace_back(f.payload_size, 24);
                std::copy_n(bytes.begin() + ptrdiff_t(at), f.payload_size,
                            set.packets.back().data());
                set.sizes.push_back(int32_t(f.payload_size));
            }
    }
    std::filesystem::remove_all(dir);
    return set;
}

// Both sides of a comparison decode these very packets.
const packet_set& packets(bool detail) {
    static const packet_set minimal = make_packets(false);
    static const packet_set detailed = make_packets(true);
    return detail ? detailed : minimal;
}

// The anchor: libavcodec's h264 decoder as it comes, one packet in, one picture out.
void bare_libavcodec(benchmark::State& state, bool detail) {
    const packet_set& p = packets(detail);
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext* ctx = codec ? avcodec_alloc_context3(codec) : nullptr;
    AVFrame* frame = av_frame_alloc();
    AVPacket* pkt = av_packet_alloc();
    if (!ctx || !frame || !pkt || p.packets.empty()) {
        state.SkipWithError("no decoder or no packets");
    } else {
        ctx->flags |= AV_CODEC_FLAG_LOW_DELAY;
        ctx->thread_count = 1;
        if (avcodec_open2(ctx, codec, nullptr) < 0)
            state.SkipWithError("avcodec_open2 failed");
    }
    int64_t pictures = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < p.packets.size(); ++i) {
            pkt->data = const_cast<uint8_t*>(p.packets[i].data());
            pkt->size = p.sizes[i];
            if (avcodec_send_packet(ctx, pkt) == 0 && avcodec_receive_frame(ctx, frame) == 0)
                ++pictures;
        }
    }
    state.counters["pictures"] =
        benchmark::Counter(double(pictures), benchmark::Counter::kAvgIterations);
    av_packet_free(&pkt);
    av_frame_free(&frame);
    avcodec_free_context(&ctx);
}

// What the playback pipeline does per picture: CFFMpegWrapper::decode, then (optionally) the
// colour conversion that the video window runs.
void wrapper(benchmark::State& state, bool detail, bool convert) {
    const packet_set& p = packets(detail);
    zeb::CFFMpegWrapper w;
    zeb::CColorConverter converter;
    if (!w.open(false) || p.packets.empty())
        state.SkipWithError("no decoder or no packets");
    int64_t pictures = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < p.packets.size(); ++i) {
            zeb::decode_args args{p.packets[i].data(), p.sizes[i]};
            if (!w.decode(&args) || !args.got_picture)
                continue;
            ++pictures;
            if (!convert)
                continue;
            uint8_t* out = nullptr;
            converter.convert(args.planes[0], args.planes[1], args.planes[2], args.strides[0],
                              args.strides[1], args.width, args.height, &out);
            benchmark::DoNotOptimize(out);
        }
    }
    state.counters["pictures"] =
        benchmark::Counter(double(pictures), benchmark::Counter::kAvgIterations);
}

double fastest(const std::vector<double>& v) {
    return *std::min_element(v.begin(), v.end());
}

// The benchmark name prefix of each scene.
const char* scene_name(bool detail) {
    return detail ? "detailed_" : "minimal_";
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<benchmark::internal::Benchmark*> runs;
    for (const bool detail : {true, false}) {
        const std::string scene = scene_name(detail);
        runs.push_back(benchmark::RegisterBenchmark((scene + "bare_libavcodec_decode").c_str(),
                                                    bare_libavcodec, detail));
        runs.push_back(benchmark::RegisterBenchmark((scene + "wrapper_decode").c_str(), wrapper,
                                                    detail, false));
        runs.push_back(benchmark::RegisterBenchmark((scene + "wrapper_decode_and_convert").c_str(),
                                                    wrapper, detail, true));
    }
    for (auto* b : runs)
        b->Unit(benchmark::kMillisecond)->Repetitions(9)->ComputeStatistics("min", fastest);
    // Repetitions of the benchmarks alternate, so that other load on the machine hits all alike.
    std::vector<char*> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    bench::fastest_run_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Ratios of the fastest repetitions.
    for (const bool detail : {true, false}) {
        const std::string scene = scene_name(detail);
        const auto anchor = reporter.cpu_time.find(scene + "bare_libavcodec_decode");
        const auto ours = reporter.cpu_time.find(scene + "wrapper_decode_and_convert");
        if (anchor == reporter.cpu_time.end() || ours == reporter.cpu_time.end() ||
            anchor->second <= 0)
            continue;
        const double ratio = ours->second / anchor->second;
        const double kb = packets(detail).average_kb();
        if (detail)
            std::printf(
                "ratio decode+convert / bare decode on detailed 1280x1024 (%.0f KB per "
                "picture): %.3f (target <= 1.2)\n",
                kb, ratio);
        else
            std::printf(
                "ratio decode+convert / bare decode on minimal-content 1280x1024 (%.0f KB "
                "per picture, for information): %.3f\n",
                kb, ratio);
    }
    benchmark::Shutdown();
    return 0;
}
