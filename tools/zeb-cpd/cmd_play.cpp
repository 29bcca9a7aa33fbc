// zeb-cpd play FILE: runs the playback engine without a window and prints one line per shown
// picture, so that a user or a script can check what the engine shows.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cinttypes>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <thread>

#include "commands.h"
#include "engine/playback_mode.h"
#include "engine/simulated_audio_device.h"
#include "player/client_site.h"

namespace zeb::cpd {

namespace {

using play_clock = std::chrono::steady_clock;

struct play_options {
    std::string file;
    std::string mode = "forward";
    int steps = 1;
    int speed = 1;
    bool has_seek = false;
    int64_t seek = 0;
    bool sound = false;
    long limit = -1;  // pictures; -1: no limit
};

// The same text as --help.
void play_usage() {
    print_usage(stderr, find_command("play"));
}

// Why a file cannot be played, in the system's words where it has them.
std::string unreadable_reason(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return std::strerror(errno);
    if (S_ISDIR(st.st_mode))
        return std::strerror(EISDIR);
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return std::strerror(errno);
    ::close(fd);
    return st.st_size == 0 ? "the file is empty" : "it cannot be read";
}

// The whole of text as a number within [low, high]: no sign where low is 0, no spaces, nothing
// after the digits. Hexadecimal with "0x" when hex is true (file offsets).
bool parse_number(const std::string& text, int64_t low, int64_t high, bool hex, int64_t& out) {
    std::string_view digits(text);
    bool negative = false;
    if (!digits.empty() && digits.front() == '-') {
        negative = true;
        digits.remove_prefix(1);
    }
    int base = 10;
    if (hex && digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        base = 16;
        digits.remove_prefix(2);
    }
    if (digits.empty() || digits.front() == '+' || digits.front() == '-')
        return false;
    uint64_t magnitude = 0;
    const auto [end, ec] =
        std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, base);
    if (ec != std::errc() || end != digits.data() + digits.size())
        return false;
    if (magnitude > uint64_t(INT64_MAX))
        return false;
    const int64_t value = negative ? -int64_t(magnitude) : int64_t(magnitude);
    if (value < low || value > high)
        return false;
    out = value;
    return true;
}

bool parse_play_options(command_args args, play_options& o) {
    const size_t argc = args.size();
    for (size_t i = 0; i < argc; ++i) {
        const std::string a(args[i]);
        const bool has_value = i + 1 < argc;
        std::string value_text = has_value ? std::string(args[i + 1]) : std::string();
        const char* value = has_value ? value_text.c_str() : nullptr;
        auto take = [&]() -> const char* {
            if (value)
                ++i;
            return value;
        };
        int64_t number = 0;
        if (a == "--mode" && value) {
            o.mode = take();
        } else if (a == "--steps" && value) {
            if (!parse_number(take(), 0, INT32_MAX, false, number))
                return false;
            o.steps = int(number);
        } else if (a == "--speed" && value) {
            if (!parse_number(take(), -4, 4, false, number))
                return false;
            o.speed = int(number);
        } else if (a == "--seek" && value) {
            // Negative offsets stand for the unsigned offsets past the end (-1: the last group).
            if (!parse_number(take(), INT64_MIN + 1, INT64_MAX, true, o.seek))
                return false;
            o.has_seek = true;
        } else if (a == "--sound" && value) {
            const std::string sound = take();
            if (sound != "on" && sound != "off")
                return false;
            o.sound = sound == "on";
        } else if (a == "--limit" && value) {
            if (!parse_number(take(), 0, INT32_MAX, false, number))
                return false;
            o.limit = long(number);
        } else if (!a.empty() && a[0] != '-' && o.file.empty()) {
            o.file = a;
        } else {
            return false;
        }
    }
    static const char* modes[] = {"forward", "backward",     "first",
                                  "last",    "step-forward", "step-back"};
    bool known = false;
    for (const char* m : modes)
        known = known || o.mode == m;
    const bool speed_ok =
        o.speed == -4 || o.speed == -2 || o.speed == 1 || o.speed == 2 || o.speed == 4;
    return known && speed_ok && o.steps >= 0 && !o.file.empty();
}

// Receives pictures on the engine's display thread; prints and counts them.
class picture_printer {
  public:
    explicit picture_printer(long limit) : m_limit(limit), m_start(play_clock::now()) {}

    static void callback(const decoded_picture* p, void* context) {
        static_cast<picture_printer*>(context)->print(*p);
    }

    // True while the engine may still show a picture: its reader is walking the file.
    using progress = std::function<bool()>;

    // Waits until count pictures have been shown; false when none came for the idle time
    // while the reader had stopped. The limit counts as reached.
    bool wait_for(size_t count, std::chrono::milliseconds idle, const progress& reading) {
        return wait_until([&] { return m_count >= count; }, idle, reading);
    }
    // Waits until a picture of the given frame offset (or index offset) is shown; as wait_for.
    bool wait_for_offset(int64_t frame_offset, int64_t index_offset, std::chrono::milliseconds idle,
                         const progress& reading) {
        return wait_until(
            [&] {
                return m_count > 0 &&
                       (m_last_frame == frame_offset || m_last_index == index_offset);
            },
            idle, reading);
    }
    size_t count() {
        std::lock_guard lock(m_mutex);
        return m_count;
    }
    bool limit_reached() {
        std::lock_guard lock(m_mutex);
        return limit_reached_locked();
    }

  private:
    bool limit_reached_locked() const { return m_limit >= 0 && long(m_count) >= m_limit; }

    // done is called with m_mutex held. A reader pausing over damaged data shows nothing for a
    // while: the idle time only counts once it has stopped.
    template <class Done>
    bool wait_until(Done done, std::chrono::milliseconds idle, const progress& reading) {
        std::unique_lock lock(m_mutex);
        size_t seen = m_count;
        while (!done() && !limit_reached_locked()) {
            if (!m_cv.wait_for(lock, idle, [&] { return m_count != seen; })) {
                lock.unlock();
                const bool more = reading();
                lock.lock();
                if (!more && m_count == seen)
                    return false;
            }
            seen = m_count;
        }
        return true;
    }

    void print(const decoded_picture& p) {
        std::lock_guard lock(m_mutex);
        if (limit_reached_locked())
            return;
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(play_clock::now() - m_start);
        const calendar_time& t = p.date_time;
        std::printf("%8" PRId64 " ms  ts %" PRId64 "  frame %" PRId64 "  index %" PRId64
                    "  %04u-%02u-%02u %02u:%02u:%02u  g %d %d %d  lat %.6f  lon %.6f  "
                    "speed %.2f\n",
                    int64_t(ms.count()), p.timestamp, p.frame_offset, p.index_offset,
                    unsigned(t.year), unsigned(t.month), unsigned(t.day), unsigned(t.hour),
                    unsigned(t.minute), unsigned(t.second), p.g_x, p.g_y, p.g_z, p.latitude,
                    p.longitude, p.speed);
        std::fflush(stdout);
        ++m_count;
        m_last_frame = p.frame_offset;
        m_last_index = p.index_offset;
        m_cv.notify_all();
    }

    std::mutex m_mutex;  // guards the counters and stdout from the display threads
    std::condition_variable m_cv;
    const long m_limit;
    const play_clock::time_point m_start;
    size_t m_count = 0;
    int64_t m_last_frame = -1;
    int64_t m_last_index = -1;
};

std::chrono::milliseconds idle_time(int speed) {
    // Slow motion at 5 frames per second holds a picture for 800 ms; backward play five times
    // a frame interval.
    return std::chrono::milliseconds(speed < 0 ? 6000 : 3000);
}

}  // namespace

// The simulated sound device, played at real speed by a thread of its own: zeb-cpd has no sound
// output, but the engine paces and corrects its clock as it would with one.
class sound_sink {
  public:
    ~sound_sink() { stop(); }
    audio_device_factory factory() {
        return [this]() -> std::unique_ptr<AudioDevice> {
            auto device = std::make_unique<simulated_audio_device>();
            std::lock_guard lock(m_mutex);
            m_device = device.get();
            return device;
        };
    }
    void start() {
        m_thread = std::thread([this] {
            auto next = play_clock::now();
            while (!m_stop.load()) {
                next += std::chrono::milliseconds(20);
                std::this_thread::sleep_until(next);
                std::lock_guard lock(m_mutex);
                if (m_device)
                    m_device->advance(320);  // 20 ms of 16-bit 8 kHz sound
            }
        });
    }
    // Bytes of sound (not silence) the device played; call before the device goes away.
    size_t audible_bytes() {
        std::lock_guard lock(m_mutex);
        if (!m_device)
            return 0;
        size_t n = 0;
        for (uint8_t b : m_device->played())
            n += b != 0;
        return n;
    }
    void forget_device() {
        std::lock_guard lock(m_mutex);
        m_device = nullptr;
    }
    void stop() {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }

  private:
    std::mutex m_mutex;  // guards m_device between the engine's factory call and this thread
    simulated_audio_device* m_device = nullptr;  // owned by the sound output
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

int run_play(command_args args) {
    play_options o;
    if (!parse_play_options(args, o)) {
        play_usage();
        return exit_usage;
    }
    picture_printer printer(o.limit);
    sound_sink sink;
    CClientSite player;
    source_open_params params;
    params.file_name = o.file;
    if (o.sound)
        params.audio_factory = sink.factory();
    if (!player.open(&params, &picture_printer::callback, &printer, false) ||
        player.get_file_size() == 0) {
        std::fprintf(stderr, "zeb-cpd play: cannot read %s: %s\n", o.file.c_str(),
                     unreadable_reason(o.file).c_str());
        return exit_unreadable;
    }
    if (player.get_first_index_offset() < 0) {
        std::fprintf(stderr, "zeb-cpd play: %s holds no recording\n", o.file.c_str());
        return exit_unreadable;
    }
    if (o.sound)
        sink.start();
    const auto idle = idle_time(o.speed);
    const picture_printer::progress reading = [&] {
        return player.source() != nullptr && player.source()->is_reading();
    };
    bool reached = true;  // every wait ended with what it waited for
    const std::vector<int64_t> frames = player.get_index_list(kIndexListFrames);
    const int64_t last_frame = frames.empty() ? -1 : frames.back();

    // Where to begin: the first group, then a seek in step mode when asked.
    auto show_start = [&] {
        player.play(kModeFirstGroup);
        reached = printer.wait_for(1, idle, reading) && reached;
        if (o.has_seek) {
            player.seek(o.seek, 0);
            reached = printer.wait_for(2, idle, reading) && reached;
        }
    };
    if (o.mode == "forward") {
        if (o.has_seek) {
            player.play(kModeForward);
            player.seek(o.seek, 0);
        } else {
            player.play(kModeForward);
        }
        player.set_speed(o.speed);
        reached = printer.wait_for_offset(last_frame, -2, idle, reading);
    } else if (o.mode == "backward") {
        if (o.has_seek) {
            show_start();
        } else {
            player.play(kModeLastGroup);
            reached = printer.wait_for(1, idle, reading) && reached;
        }
        player.play(kModeBackward);
        player.set_speed(o.speed);
        // Backward play repeats the first group: it ends there.
        reached =
            printer.wait_for_offset(-2, player.get_first_index_offset(), idle, reading) && reached;
    } else if (o.mode == "first" || o.mode == "last") {
        if (o.mode == "last") {
            player.play(kModeLastGroup);
            reached = printer.wait_for(1, idle, reading) && reached;
            if (o.has_seek) {
                player.seek(o.seek, 0);
                reached = printer.wait_for(2, idle, reading) && reached;
            }
        } else {
            show_start();
        }
    } else {
        show_start();
        const int step_mode = o.mode == "step-forward" ? kModeStepForward : kModeStepBackward;
        for (int i = 0; i < o.steps && !printer.limit_reached(); ++i) {
            const size_t before = printer.count();
            player.play(step_mode);
            reached = printer.wait_for(before + 1, idle, reading) && reached;
        }
    }
    player.pause();
    const size_t sound = sink.audible_bytes();
    sink.forget_device();
    player.close(true);
    sink.stop();
    std::fprintf(stderr, "%zu pictures", printer.count());
    if (o.sound)
        std::fprintf(stderr, ", %zu bytes of sound played", sound);
    std::fprintf(stderr, "\n");
    if (!reached) {
        std::fprintf(stderr,
                     "zeb-cpd play: stopped before the end: the reader had ended and no picture "
                     "came for %lld s\n",
                     static_cast<long long>(idle.count() / 1000));
        return exit_unreadable;
    }
    return exit_ok;
}

}  // namespace zeb::cpd
