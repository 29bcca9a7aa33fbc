#include "platform/qt_audio_device.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/audio_play.h"

extern char** environ;

namespace zeb {
namespace {

using steady = std::chrono::steady_clock;

constexpr int64_t kFirstStamp = 700000000;  // ms on the recorder's clock
constexpr int kBlocks = 24;                 // three seconds of 1000-byte blocks
constexpr const char* kChildVariable = "ZEB_AUDIO_NO_SERVER_CHILD";

// A Qt application for the device thread's event loop, unless the process has one already.
class qt_app {
  public:
    qt_app() {
        if (QCoreApplication::instance() == nullptr) {
            m_app = std::make_unique<QCoreApplication>(m_argc, m_argv);
        }
    }

  private:
    int m_argc = 1;
    char m_name[16] = "audio_test";
    char* m_argv[2] = {m_name, nullptr};
    std::unique_ptr<QCoreApplication> m_app;
};

// Three seconds of mu-law without long runs, so that its place in a capture is unambiguous.
std::vector<uint8_t> known_mulaw() {
    std::vector<uint8_t> bytes(kBlocks * 1000);
    uint32_t state = 2463534242u;
    for (auto& b : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        b = static_cast<uint8_t>(state);
    }
    return bytes;
}

std::vector<uint8_t> expand_all(const std::vector<uint8_t>& mulaw) {
    std::vector<uint8_t> pcm;
    pcm.reserve(mulaw.size() * 2);
    for (uint8_t u : mulaw) {
        const auto s = static_cast<uint16_t>(mulaw_expand(u));
        pcm.push_back(static_cast<uint8_t>(s & 0xFF));
        pcm.push_back(static_cast<uint8_t>(s >> 8));
    }
    return pcm;
}

// Every call on a sound output that has no device: nothing happens, nothing hangs.
void expect_harmless_without_device(CAudioPlay& play, std::atomic<int64_t>& clock) {
    EXPECT_FALSE(play.open_device());
    EXPECT_EQ(play.last_open_error(), 1);
    EXPECT_FALSE(play.has_buffer());
    EXPECT_FALSE(play.play());
    play.mute();
    play.clear();
    play.unmute();
    EXPECT_FALSE(play.play());
    const auto mulaw = known_mulaw();
    for (int i = 0; i < 8; ++i)
        play.write(1000, 0, mulaw.data() + 1000 * i, 1000 + 125 * i);
    play.service_tick();
    play.pause();
    play.pause_and_clear();
    play.close_device();
    EXPECT_FALSE(play.has_buffer());
    EXPECT_EQ(clock.load(), 1);
}

// parec on the null sink's monitor, its output read by a thread that notes when each piece
// arrived.
class monitor_capture {
  public:
    bool start() {
        int out[2];
        if (pipe(out) != 0)
            return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addclose(&actions, out[1]);
        char* argv[] = {const_cast<char*>("parec"),
                        const_cast<char*>("--device=null.monitor"),
                        const_cast<char*>("--rate=8000"),
                        const_cast<char*>("--channels=1"),
                        const_cast<char*>("--format=s16le"),
                        const_cast<char*>("--raw"),
                        const_cast<char*>("--latency-msec=10"),
                        nullptr};
        const int rc = posix_spawnp(&m_pid, "parec", &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        if (rc != 0) {
            close(out[0]);
            m_pid = -1;
            return false;
        }
        m_fd = out[0];
        m_reader = std::thread([this] { read_all(); });
        return true;
    }

    ~monitor_capture() { stop(); }

    void stop() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            int status = 0;
            waitpid(m_pid, &status, 0);
            m_pid = -1;
        }
        if (m_reader.joinable())
            m_reader.join();
        if (m_fd >= 0)
            close(m_fd);
        m_fd = -1;
    }

    std::vector<uint8_t> bytes() const {
        std::lock_guard lock(m_mutex);
        return m_bytes;
    }

    // Bytes the sink had passed to its monitor by time t. The monitor runs at exactly 16 bytes
    // per ms and a piece arrives here some time after the sink sent it, so every piece that
    // arrived soon after t bounds that count from below; the piece delayed least gives the
    // closest bound, whatever the delays of the others (a busy machine wakes the reader late).
    double bytes_by(steady::time_point t) const {
        std::lock_guard lock(m_mutex);
        double best = 0;
        for (const arrival& a : m_arrivals) {
            const double after_ms = std::chrono::duration<double, std::milli>(a.when - t).count();
            if (after_ms <= 0)
                best = std::max(best, static_cast<double>(a.total));
            else if (after_ms <= 250)
                best = std::max(best, static_cast<double>(a.total) - after_ms * 16.0);
        }
        return best;
    }

  private:
    struct arrival {
        steady::time_point when;
        std::size_t total;
    };

    void read_all() {
        std::vector<uint8_t> buffer(4096);
        for (;;) {
            const ssize_t got = read(m_fd, buffer.data(), buffer.size());
            if (got <= 0)
                return;
            const auto now = steady::now();
            std::lock_guard lock(m_mutex);
            m_bytes.insert(m_bytes.end(), buffer.begin(), buffer.begin() + got);
            m_arrivals.push_back({now, m_bytes.size()});
        }
    }

    pid_t m_pid = -1;
    int m_fd = -1;
    std::thread m_reader;
    mutable std::mutex m_mutex;  // guards m_bytes and m_arrivals
    std::vector<uint8_t> m_bytes;
    std::vector<arrival> m_arrivals;
};

// The Qt device with a note of when the service set each clock value: a tick reads the cursor
// just before it corrects the clock, so the value seen at one read was set at the read before.
class timed_qt_device : public AudioDevice {
  public:
    struct sample {
        steady::time_point when;
        int64_t value;
    };
    struct log {
        std::mutex mutex;  // guards samples
        std::vector<sample> samples;
    };

    timed_qt_device(std::atomic<int64_t>& clock, std::shared_ptr<log> notes)
        : m_clock(clock), m_log(std::move(notes)) {}

    int create(uint32_t ring_bytes, const wave_format& format) override {
        return m_device.create(ring_bytes, format);
    }
    bool play_looping() override { return m_device.play_looping(); }
    void stop() override { m_device.stop(); }
    void set_play_position(uint32_t position) override { m_device.set_play_position(position); }
    bool play_cursor(uint32_t& cursor) override {
        const auto now = steady::now();
        const int64_t value = m_clock.load();
        if (m_has_previous && value != m_previous_value) {
            std::lock_guard lock(m_log->mutex);
            m_log->samples.push_back({m_previous_read, value});
        }
        m_has_previous = true;
        m_previous_read = now;
        m_previous_value = value;
        return m_device.play_cursor(cursor);
    }
    audio_write_result write(uint32_t position, const uint8_t* data, uint32_t size) override {
        return m_device.write(position, data, size);
    }
    bool restore() override { return m_device.restore(); }
    bool set_volume(int32_t volume) override { return m_device.set_volume(volume); }
    bool volume(int32_t& volume) override { return m_device.volume(volume); }

  private:
    QtAudioDevice m_device;
    std::atomic<int64_t>& m_clock;
    std::shared_ptr<log> m_log;
    bool m_has_previous = false;  // the rest is touched by the service's calls only
    steady::time_point m_previous_read;
    int64_t m_previous_value = 0;
};

// Polls until done() holds or limit_ms have passed; the limit only guards against a hang.
template <typename Done>
bool wait_until(Done done, int limit_ms) {
    const auto limit = steady::now() + std::chrono::milliseconds(limit_ms);
    while (!done()) {
        if (steady::now() > limit)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

std::ptrdiff_t find_in(const std::vector<uint8_t>& haystack, const std::vector<uint8_t>& needle) {
    const auto at = std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end());
    return at == haystack.end() ? -1 : at - haystack.begin();
}

bool server_expected() {
    const char* flag = std::getenv("ZEB_AUDIO_SERVER");
    return flag != nullptr && std::string(flag) == "1";
}

TEST(QtAudioDevice, gainIsTenToTheVolumeOverTwoThousand) {
    EXPECT_DOUBLE_EQ(QtAudioDevice::gain(0), 1.0);
    EXPECT_DOUBLE_EQ(QtAudioDevice::gain(-2000), 0.1);
    EXPECT_DOUBLE_EQ(QtAudioDevice::gain(-4000), 0.01);
    EXPECT_NEAR(QtAudioDevice::gain(-600), 0.501187, 1e-6);
    EXPECT_DOUBLE_EQ(QtAudioDevice::gain(-10000), 0.0);
    EXPECT_DOUBLE_EQ(QtAudioDevice::gain(-20000), 0.0);
    EXPECT_DOUBLE_EQ(QtAudioDevice::gain(500), 1.0);
}

TEST(QtAudioDevice, refusesAFormatItCannotPlayAndASecondCreate) {
    qt_app app;
    QtAudioDevice device;
    wave_format eight_bit;
    eight_bit.bits_per_sample = 8;
    EXPECT_EQ(device.create(64000, eight_bit), 4);
    EXPECT_EQ(device.create(0, wave_format{}), 4);
    const int first = device.create(64000, wave_format{});
    if (first != 0) {
        EXPECT_FALSE(server_expected()) << "no device although the test server runs";
        return;
    }
    EXPECT_EQ(device.create(64000, wave_format{}), 2);
}

// The real device: three known seconds through CAudioPlay land bit-exact on the null sink, and
// the shared clock follows what is played.
TEST(QtAudioDevice, playsTheExpandedSamplesExactlyAndTheClockFollows) {
    qt_app app;
    std::atomic<int64_t> clock{1};
    auto notes = std::make_shared<timed_qt_device::log>();
    CAudioPlay play([&] { return std::make_unique<timed_qt_device>(clock, notes); }, &clock);
    if (!play.open_device()) {
        EXPECT_FALSE(server_expected()) << "no device although the test server runs";
        expect_harmless_without_device(play, clock);
        return;
    }
    monitor_capture capture;
    ASSERT_TRUE(capture.start()) << "parec could not be started";
    // An idle null sink sends nothing to its monitor for a while (about 2 s); half a second of
    // steady capture shows that it has woken up. The limit only guards against a hang.
    ASSERT_TRUE(wait_until([&] { return capture.bytes().size() >= 8000; }, 15000))
        << "the monitor of the null sink sent nothing";

    // As the media source does: open, play, mute; at the first sound clear, unmute, play.
    ASSERT_TRUE(play.play());
    play.mute();
    play.clear();
    play.unmute();
    ASSERT_TRUE(play.play());
    const std::size_t captured_before = capture.bytes().size();
    const auto mulaw = known_mulaw();
    for (int i = 0; i < kBlocks; ++i) {
        play.write(1000, 0, mulaw.data() + 1000 * i, kFirstStamp + 125 * i);
    }
    const auto expected = expand_all(mulaw);
    std::ptrdiff_t start = -1;
    // Searched for until the capture has gone two seconds past where the sound should have
    // ended (it starts 160 ms after the unmute); the time limit only guards against a hang.
    const std::size_t enough = captured_before + expected.size() + 2 * 16000;
    wait_until(
        [&] {
            const auto bytes = capture.bytes();
            start = find_in(bytes, expected);
            return start >= 0 || bytes.size() >= enough;
        },
        30000);
    play.pause_and_clear();
    play.close_device();
    capture.stop();
    if (start < 0) {
        const auto bytes = capture.bytes();
        const std::vector<uint8_t> first(expected.begin(), expected.begin() + 2000);
        const std::ptrdiff_t first_at = find_in(bytes, first);
        std::size_t matching = 0;
        while (first_at >= 0 && first_at + matching < bytes.size() && matching < expected.size() &&
               bytes[first_at + matching] == expected[matching]) {
            ++matching;
        }
        FAIL() << "the played samples were not found in the capture (" << bytes.size()
               << " bytes captured, " << captured_before << " before playing); the first block "
               << (first_at < 0 ? std::string("is missing")
                                : "is at " + std::to_string(first_at) + ", followed by " +
                                      std::to_string(matching) + " matching bytes of " +
                                      std::to_string(expected.size()));
    }

    std::vector<timed_qt_device::sample> seen;
    {
        std::lock_guard lock(notes->mutex);
        seen = notes->samples;
    }
    // Blocks finished while the cursor stood still give the same value, so there may be fewer
    // changes than blocks; but the clock must have moved forward with the sound.
    ASSERT_GE(seen.size(), 3u);
    EXPECT_GT(seen.back().value, seen.front().value);
    double lowest = 1e9;
    double highest = -1e9;
    for (const auto& s : seen) {
        // What was being played at that moment, on the recording's clock.
        const double heard = kFirstStamp + (capture.bytes_by(s.when) - start) / 16.0;
        const double off = static_cast<double>(s.value) - heard;
        EXPECT_LE(std::abs(off), 100.0) << "clock " << s.value << " heard " << heard;
        lowest = std::min(lowest, off);
        highest = std::max(highest, off);
    }
    std::printf("clock values: %zu, clock minus played sound: %.1f to %.1f ms\n", seen.size(),
                lowest, highest);
}

// Runs this test binary again on one test, with the given variables added to (or replacing
// those in) the environment; true when the child passed.
bool run_child(const char* test, const std::vector<std::string>& extra) {
    std::vector<std::string> env_strings;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry(*e);
        const bool replaced = std::any_of(extra.begin(), extra.end(), [&](const std::string& x) {
            return entry.compare(0, x.find('=') + 1, x, 0, x.find('=') + 1) == 0;
        });
        if (!replaced)
            env_strings.push_back(entry);
    }
    env_strings.insert(env_strings.end(), extra.begin(), extra.end());
    env_strings.emplace_back(std::string(kChildVariable) + "=1");
    std::vector<char*> env;
    for (auto& s : env_strings)
        env.push_back(s.data());
    env.push_back(nullptr);
    std::string filter = std::string("--gtest_filter=") + test;
    char self[] = "/proc/self/exe";
    char* argv[] = {self, filter.data(), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, self, nullptr, nullptr, argv, env.data()) != 0)
        return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The same code with no server to reach (the child process sees PULSE_SERVER point nowhere),
// and with no Qt application in the process (whatever server there is).
TEST(QtAudioDeviceNoServer, everyCallIsAHarmlessNoOp) {
    if (std::getenv(kChildVariable) != nullptr) {
        std::optional<qt_app> app;
        if (std::getenv("ZEB_AUDIO_CHILD_NO_APP") == nullptr)
            app.emplace();
        std::atomic<int64_t> clock{1};
        CAudioPlay play(qt_audio_device_factory(), &clock);
        expect_harmless_without_device(play, clock);
        return;
    }
    const std::vector<std::vector<std::string>> cases = {
        {"PULSE_SERVER=unix:/nonexistent/zeb-no-sound-server"},
        {"ZEB_AUDIO_CHILD_NO_APP=1"},
    };
    for (const auto& extra : cases)
        EXPECT_TRUE(run_child("QtAudioDeviceNoServer.everyCallIsAHarmlessNoOp", extra)) << extra[0];
}

// A private server of the child's own, started, stopped and started again (on the same socket)
// with the test script.
class private_server {
  public:
    private_server() { start(); }
    ~private_server() {
        if (m_pid > 0)
            kill(m_pid, SIGKILL);
        if (!m_dir.empty())
            std::system(("rm -rf '" + m_dir + "'").c_str());
    }
    bool running() const { return m_pid > 0 && !m_server.empty(); }
    const std::string& address() const { return m_server; }
    int pid() const { return m_pid; }
    // Ends the server as a desktop's sound service is stopped (SIGTERM) and waits until it is gone.
    void stop();
    // Starts a new server in the same folder: same socket, same address. True when it runs.
    bool start_again() {
        if (m_dir.empty())
            return false;
        const std::string address = m_server;
        start(m_dir);
        return running() && m_server == address;
    }

  private:
    void start(const std::string& dir = {}) {
        const std::string command =
            "bash -c 'source \"$0\"; zeb_audio_server_start \"$1\" >&2; "
            "echo \"$PULSE_SERVER $ZEB_AUDIO_PID $ZEB_AUDIO_DIR\"' " ZEB_AUDIO_SERVER_SCRIPT " '" +
            dir + "'";
        m_pid = -1;
        m_server.clear();
        FILE* out = popen(command.c_str(), "r");
        if (out == nullptr)
            return;
        char line[1024] = {};
        if (std::fgets(line, sizeof line, out) != nullptr) {
            char server[512] = {};
            char folder[512] = {};
            if (std::sscanf(line, "%511s %d %511s", server, &m_pid, folder) == 3) {
                m_server = server;
                m_dir = folder;
            }
        }
        pclose(out);
    }

    std::string m_server;
    std::string m_dir;
    int m_pid = -1;
};

// True once nothing accepts connections at the server's socket any more.
bool server_gone(const std::string& address) {
    const std::string path = address.substr(std::strlen("unix:"));
    for (int i = 0; i < 500; ++i) {
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un where{};
        where.sun_family = AF_UNIX;
        std::strncpy(where.sun_path, path.c_str(), sizeof where.sun_path - 1);
        const bool accepted = connect(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) == 0;
        close(fd);
        if (!accepted)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

void private_server::stop() {
    if (m_pid <= 0)
        return;
    kill(m_pid, SIGTERM);
    // A daemon, not our child: it is gone when the signal finds it no more.
    for (int i = 0; i < 1000 && kill(m_pid, 0) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    server_gone(m_server);
    m_pid = -1;
}

// The server goes away while a sound output plays (the second one of the process, as when a
// second recording is opened): every call afterwards returns, nothing aborts or hangs, and a
// new device cannot be opened.
TEST(QtAudioDeviceServerGone, callsAfterTheServerWentAwayAreHarmless) {
    if (std::getenv(kChildVariable) == nullptr) {
        if (!server_expected())
            GTEST_SKIP() << "no sound server for this test";
        private_server server;
        ASSERT_TRUE(server.running());
        EXPECT_TRUE(run_child("QtAudioDeviceServerGone.callsAfterTheServerWentAwayAreHarmless",
                              {"PULSE_SERVER=" + server.address(),
                               "ZEB_AUDIO_SERVER_PID=" + std::to_string(server.pid())}));
        return;
    }
    qt_app app;
    std::atomic<int64_t> clock{1};
    const auto mulaw = known_mulaw();
    for (int round = 0; round < 2; ++round) {
        CAudioPlay play(qt_audio_device_factory(), &clock);
        ASSERT_TRUE(play.open_device()) << round;
        ASSERT_TRUE(play.play());
        for (int i = 0; i < 8; ++i)
            play.write(1000, 0, mulaw.data() + 1000 * i, 1000 + 125 * i);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        if (round == 0)
            continue;
        const std::string address = std::getenv("PULSE_SERVER");
        kill(std::atoi(std::getenv("ZEB_AUDIO_SERVER_PID")), SIGKILL);
        ASSERT_TRUE(server_gone(address));
        // The device notices and plays no more: play() fails and the clock is left alone.
        EXPECT_TRUE(wait_until(
            [&] {
                play.pause();
                return !play.play();
            },
            10000));
        clock = 5;
        for (int i = 0; i < 8; ++i)
            play.write(1000, 0, mulaw.data() + 1000 * i, 3000 + 125 * i);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_EQ(clock.load(), 5);
        for (int i = 0; i < 3; ++i) {
            play.mute();
            play.pause();
            play.clear();
            play.unmute();
            play.play();
            play.write(1000, 0, mulaw.data(), 5000 + 125 * i);
        }
        play.pause_and_clear();
        play.close_device();
        EXPECT_FALSE(play.open_device());
        EXPECT_FALSE(play.has_buffer());
    }
}

// A device from the real factory that notes when its play cursor could not be read: the service
// has then seen that the device is gone.
class watched_device : public AudioDevice {
  public:
    explicit watched_device(std::atomic<int>& failed_reads)
        : m_device(qt_audio_device_factory()()), m_failed_reads(failed_reads) {}

    int create(uint32_t ring_bytes, const wave_format& format) override {
        return m_device->create(ring_bytes, format);
    }
    bool play_looping() override { return m_device->play_looping(); }
    void stop() override { m_device->stop(); }
    void set_play_position(uint32_t position) override { m_device->set_play_position(position); }
    bool play_cursor(uint32_t& cursor) override {
        const bool read = m_device->play_cursor(cursor);
        if (!read)
            ++m_failed_reads;
        return read;
    }
    audio_write_result write(uint32_t position, const uint8_t* data, uint32_t size) override {
        return m_device->write(position, data, size);
    }
    bool restore() override { return m_device->restore(); }
    bool set_volume(int32_t volume) override { return m_device->set_volume(volume); }
    bool volume(int32_t& volume) override { return m_device->volume(volume); }

  private:
    std::unique_ptr<AudioDevice> m_device;
    std::atomic<int>& m_failed_reads;
};

// Writes the known sound again and again, as the reader thread does: about as fast as it is
// played, never more than a second ahead.
class sound_writer {
  public:
    explicit sound_writer(CAudioPlay& play) : m_play(play), m_thread([this] { run(); }) {}
    ~sound_writer() {
        m_stop = true;
        m_thread.join();
    }

  private:
    void run() {
        const auto mulaw = known_mulaw();
        for (int64_t i = 0; !m_stop; ++i) {
            while (!m_stop && m_play.queued_blocks() >= 8)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            m_play.write(1000, 0, mulaw.data() + 1000 * (i % kBlocks), kFirstStamp + 125 * i);
        }
    }

    CAudioPlay& m_play;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Opens the output and starts its sound as the media source does: open, play, mute; at the
// first sound clear, unmute, play.
bool start_sound(CAudioPlay& play) {
    if (!play.open_device() || !play.play())
        return false;
    play.mute();
    play.clear();
    play.unmute();
    return play.play();
}

// True once the capture holds two consecutive blocks of the known sound, bit-exact (searched
// for until 20 s of sound have been captured; the time limit only guards against a hang).
bool capture_finds_known_sound(const monitor_capture& capture) {
    const auto expected = expand_all(known_mulaw());
    bool found = false;
    wait_until(
        [&] {
            const auto bytes = capture.bytes();
            for (int k = 0; k + 1 < kBlocks && !found; ++k) {
                const std::vector<uint8_t> two(expected.begin() + 2000 * k,
                                               expected.begin() + 2000 * (k + 2));
                found = find_in(bytes, two) >= 0;
            }
            return found || bytes.size() >= 20u * 16000;
        },
        60000);
    return found;
}

// The sound server is stopped while a sound output plays and started again on the same socket
// (as a desktop restarts its sound service): the output plays on with sound once the server is
// back, and an output opened afterwards (the next recording) has sound too.
TEST(QtAudioDeviceServerRestart, soundComesBackWhilePlayingAndForTheNextOutput) {
    if (std::getenv(kChildVariable) == nullptr) {
        if (!server_expected())
            GTEST_SKIP() << "no sound server for this test";
        EXPECT_TRUE(run_child("QtAudioDeviceServerRestart.*", {}));
        return;
    }
    // The child's own server, set before anything in the process talks to a sound server.
    private_server server;
    ASSERT_TRUE(server.running());
    setenv("PULSE_SERVER", server.address().c_str(), 1);
    qt_app app;
    std::atomic<int64_t> clock{1};
    std::atomic<int> failed_reads{0};
    {
        CAudioPlay play([&] { return std::make_unique<watched_device>(failed_reads); }, &clock);
        ASSERT_TRUE(start_sound(play));
        sound_writer writer(play);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // playing for a while
        server.stop();
        ASSERT_TRUE(wait_until([&] { return failed_reads.load() > 0; }, 20000))
            << "the output never noticed that its server had gone";
        // Away for longer than a quick restart takes (Qt tries to reconnect once, after 3 s).
        std::this_thread::sleep_for(std::chrono::seconds(4));
        ASSERT_TRUE(server.start_again());
        monitor_capture capture;
        ASSERT_TRUE(capture.start()) << "parec could not be started";
        EXPECT_TRUE(capture_finds_known_sound(capture))
            << "no sound while playing on after the server came back";
    }
    {
        CAudioPlay next(qt_audio_device_factory(), &clock);
        monitor_capture capture;
        ASSERT_TRUE(capture.start()) << "parec could not be started";
        ASSERT_TRUE(start_sound(next)) << "no device for the next output";
        sound_writer writer(next);
        EXPECT_TRUE(capture_finds_known_sound(capture)) << "no sound from the next output";
    }
}

}  // namespace
}  // namespace zeb
