// Colour conversion of one 1280 x 1024 picture to 24-bit BGR, against libswscale's
// YUV420P -> BGR24 conversion of the same picture (same size, one thread). Prints the ratio
// of our default path to libswscale; the target is at most 0.5.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/color_converter.h"
#include "fastest_run_reporter.h"

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace {

// Both sizes are even, so halving them for 4:2:0 chroma is exact: 640 x 512 = 327,680 samples, a
// quarter of the 1,310,720 luma samples.
constexpr int k_width = 1280, k_height = 1024;

// y has to stay declared before cb and cr, because members are initialised in declaration order
// and the chroma sizes are taken from y.size(). The generator's fixed seed gives the same picture
// in every run.
struct picture {
    std::vector<uint8_t> y, cb, cr;
    picture() : y(size_t(k_width) * k_height), cb(y.size() / 4), cr(y.size() / 4) {
        // Smooth gradients with noise: roughly what a camera picture looks like.
        std::mt19937 rng(7);
        for (int r = 0; r < k_height; ++r)
            for (int x = 0; x < k_width; ++x)
                y[size_t(r) * k_width + x] = uint8_t((x + r) / 10 + (rng() & 31));
        for (size_t i = 0; i < cb.size(); ++i) {
            // Chroma stays near the neutral 128: cb lies in 96 to 159 and cr in 100 to 155.
            cb[i] = uint8_t(96 + (rng() & 63));
            cr[i] = uint8_t(100 + (rng() & 55));
        }
    }
};

// Built on the first call and then shared, so both converters read the same samples. Callers fetch
// it before their timed loop, which keeps the construction out of the measurement.
const picture& source() {
    static const picture p;
    return p;
}

void convert_zeb(benchmark::State& state, zeb::conversion_path path,
                 zeb::fixed_point_kernel kernel) {
    const picture& p = source();
    zeb::CColorConverter c;
    c.set_path(path);
    // A processor without the requested kernel skips just this benchmark; the other registered
    // ones still run.
    if (!c.set_kernel(kernel)) {
        state.SkipWithError("kernel not available on this processor");
        return;
    }
    // Done ahead of the loop so that this set-up is not part of the measured time.
    c.allocate(k_width, k_height);
    uint8_t* out = nullptr;
    for (auto _ : state) {
        c.convert(p.y.data(), p.cb.data(), p.cr.data(), k_width, k_width / 2, k_width, k_height,
                  &out);
        // Together with ClobberMemory this makes the compiler treat the written pixels as used, so
        // it cannot drop the work as having no effect.
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
}

void convert_swscale(benchmark::State& state) {
    const picture& p = source();
    // Source and destination sizes are equal, so the context converts the pixel format without
    // changing the scale. Creating it once here keeps its set-up cost out of the loop.
    SwsContext* sws = sws_getContext(k_width, k_height, AV_PIX_FMT_YUV420P, k_width, k_height,
                                     AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!sws) {
        state.SkipWithError("sws_getContext failed");
        return;
    }
    std::vector<uint8_t> out(size_t(k_width) * k_height * 3 + 64);
    // swscale takes arrays of four planes and strides; the entries that planar YUV and packed BGR
    // leave unused are null and 0.
    const uint8_t* src[4] = {p.y.data(), p.cb.data(), p.cr.data(), nullptr};
    const int src_stride[4] = {k_width, k_width / 2, k_width / 2, 0};
    uint8_t* dst[4] = {out.data(), nullptr, nullptr, nullptr};
    const int dst_stride[4] = {k_width * 3, 0, 0, 0};
    for (auto _ : state) {
        sws_scale(sws, src, src_stride, 0, k_height, dst, dst_stride);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    sws_freeContext(sws);
}

}  // namespace

// Used as the "min" statistic over the repetitions of one benchmark. v must not be empty, since
// min_element would then return end(), which cannot be dereferenced.
double fastest(const std::vector<double>& v) {
    return *std::min_element(v.begin(), v.end());
}

int main(int argc, char** argv) {
    using zeb::conversion_path;
    using zeb::fixed_point_kernel;
    // The arguments after the function are bound and passed on after the State. zeb_default
    // repeats the fixed-point run with whichever kernel best_kernel() picks, and its name and the
    // swscale one are the keys looked up for the ratio below.
    std::vector<benchmark::internal::Benchmark*> runs = {
        benchmark::RegisterBenchmark("zeb_default", convert_zeb, conversion_path::fixed_point,
                                     zeb::CColorConverter::best_kernel()),
        benchmark::RegisterBenchmark("zeb_fixed_avx2", convert_zeb, conversion_path::fixed_point,
                                     fixed_point_kernel::avx2),
        benchmark::RegisterBenchmark("zeb_fixed_sse2", convert_zeb, conversion_path::fixed_point,
                                     fixed_point_kernel::sse2),
        benchmark::RegisterBenchmark("zeb_fixed_scalar", convert_zeb, conversion_path::fixed_point,
                                     fixed_point_kernel::scalar),
        benchmark::RegisterBenchmark("zeb_portable", convert_zeb, conversion_path::portable,
                                     fixed_point_kernel::scalar),
        benchmark::RegisterBenchmark("swscale_yuv420p_bgr24", convert_swscale)};
    for (auto* b : runs)
        b->Unit(benchmark::kMicrosecond)->Repetitions(9)->ComputeStatistics("min", fastest);
    // Repetitions of the benchmarks alternate, so that other load on the machine hits all alike.
    std::vector<char*> args(argv, argv + argc);
    // A writable array, because the argument list holds char* and a string literal does not
    // convert to that.
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    bench::fastest_run_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // A benchmark left out by a filter on the command line may have no entry, so find is used and
    // the ratio line is then simply not printed.
    const auto ours = reporter.cpu_time.find("zeb_default");
    const auto anchor = reporter.cpu_time.find("swscale_yuv420p_bgr24");
    // The division needs a positive anchor time. Both runs report in microseconds, so the units
    // cancel: 150 against 300 gives 0.500.
    if (ours != reporter.cpu_time.end() && anchor != reporter.cpu_time.end() && anchor->second > 0)
        std::printf(
            "ratio zeb_default / swscale, fastest of the repetitions: %.3f (target <= 0.5)\n",
            ours->second / anchor->second);
    benchmark::Shutdown();
    return 0;
}
