// The video window's ShowPicture of 1280 x 1024 pictures into a 640 x 480 window (conversion,
// smooth stretch, overlay, hand-over to the UI thread), against libswscale converting the same
// picture and scaling it bilinearly to 640 x 480 BGR24 in one call on one thread. Prints the
// ratio of ours to libswscale; the target is at most 2.0. Also runs ShowPicture with zoom 200.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QObject>
#include <algorithm>
#include <cstdio>
#include <mutex>
#include <vector>

#include "display/video_wnd.h"
#include "fastest_run_reporter.h"
#include "frame_pattern.h"

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace {

constexpr int kWidth = 1280, kHeight = 1024;
constexpr int kPictures = 8;

// Generated detail pictures: a busy scene like real footage, different in every picture.
struct yuv_picture {
    std::vector<uint8_t> y, cb, cr;
    yuv_picture(int number) : y(size_t(kWidth) * kHeight), cb(y.size() / 4), cr(y.size() / 4) {
        uint8_t* planes[3] = {y.data(), cb.data(), cr.data()};
        const int strides[3] = {kWidth, kWidth / 2, kWidth / 2};
        zeb::gen::draw_picture(planes, strides, kWidth, kHeight, number, true);
    }
};

const std::vector<yuv_picture>& pictures() {
    static const std::vector<yuv_picture> all = [] {
        std::vector<yuv_picture> v;
        for (int i = 0; i < kPictures; ++i)
            v.emplace_back(i);
        return v;
    }();
    return all;
}

zeb::decoded_picture Picture(int i) {
    const yuv_picture& p = pictures()[size_t(i % kPictures)];
    zeb::decoded_picture d;
    d.planes[0] = const_cast<uint8_t*>(p.y.data());
    d.planes[1] = const_cast<uint8_t*>(p.cb.data());
    d.planes[2] = const_cast<uint8_t*>(p.cr.data());
    d.width = kWidth;
    d.height = kHeight;
    d.y_stride = kWidth;
    d.c_stride = d.cr_stride = kWidth / 2;
    // Telemetry that changes as on a drive: G every picture, the clock every 30 pictures.
    d.date_time = {2024, 5, 2, 14, 10, uint16_t(30 + i / 30 % 30), uint16_t(i / 30 % 60), 0};
    d.g_x = 0x10 + i % 7;
    d.g_y = 0xF0 - i % 5;
    d.g_z = i % 3;
    d.speed = 30.5 + i % 4;
    d.latitude = 37.5012;
    d.longitude = 127.0345;
    return d;
}

void show_picture(benchmark::State& state, int zoom) {
    QObject sink;  // receives the notifications and drops them
    zeb::CVideoWnd window;
    window.resize(640, 480);
    window.InitDisplay(0, &sink);
    window.SetZoom(zoom, QPoint(320, 240));
    int i = 0;
    for (auto _ : state) {
        const zeb::decoded_picture pic = Picture(i++);
        window.ShowPicture(pic, 0);
        QCoreApplication::processEvents();
    }
    window.CloseDisplay();
}

void swscale_anchor(benchmark::State& state) {
    SwsContext* sws = sws_getContext(kWidth, kHeight, AV_PIX_FMT_YUV420P, 640, 480,
                                     AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!sws) {
        state.SkipWithError("sws_getContext failed");
        return;
    }
    std::vector<uint8_t> out(size_t(640) * 480 * 3 + 64);
    uint8_t* dst[4] = {out.data(), nullptr, nullptr, nullptr};
    const int dst_stride[4] = {640 * 3, 0, 0, 0};
    const int src_stride[4] = {kWidth, kWidth / 2, kWidth / 2, 0};
    int i = 0;
    for (auto _ : state) {
        const yuv_picture& p = pictures()[size_t(i++ % kPictures)];
        const uint8_t* src[4] = {p.y.data(), p.cb.data(), p.cr.data(), nullptr};
        sws_scale(sws, src, src_stride, 0, kHeight, dst, dst_stride);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    sws_freeContext(sws);
}

double fastest(const std::vector<double>& v) {
    return *std::min_element(v.begin(), v.end());
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    pictures();
    std::vector<benchmark::internal::Benchmark*> runs = {
        benchmark::RegisterBenchmark("show_picture", show_picture, 0),
        benchmark::RegisterBenchmark("show_picture_zoom200", show_picture, 200),
        benchmark::RegisterBenchmark("swscale_bilinear_640x480", swscale_anchor)};
    for (auto* b : runs)
        b->Unit(benchmark::kMicrosecond)->Repetitions(9)->ComputeStatistics("min", fastest);
    // Repetitions alternate, so that other load on the machine hits all alike.
    std::vector<char*> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    bench::fastest_run_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto anchor = reporter.cpu_time.find("swscale_bilinear_640x480");
    for (const char* name : {"show_picture", "show_picture_zoom200"}) {
        const auto ours = reporter.cpu_time.find(name);
        if (ours != reporter.cpu_time.end() && anchor != reporter.cpu_time.end() &&
            anchor->second > 0)
            std::printf("ratio %s / swscale, fastest of the repetitions: %.3f (target <= 2.0)\n",
                        name, ours->second / anchor->second);
    }
    benchmark::Shutdown();
    return 0;
}
