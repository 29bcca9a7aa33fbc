// The scan cache against generated recordings: what it serves back, when it refuses a changed
// file or a damaged entry, how it fails in a folder it cannot write, the size bound, and two
// processes storing into one folder.

#include "source/scan_cache.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "common/file_size_limit.h"
#include "common/player_fixtures.h"
#include "common/temp_folder.h"
#include "recfile/index_locator.h"
#include "source/media_source_scan.h"
#include "source/scan_cache_entry.h"

namespace zeb {
namespace {

namespace fs = std::filesystem;
using testing::fixture_file;
using testing::make_fixture;

// A fresh folder for one test, removed (made writable first) at its end.
struct scratch_dir : test_support::temp_folder {
    scratch_dir() : temp_folder("zeb_scan_cache_") {}
};

struct scanned_file {
    index_location first, last;
    media_source_scan scan;
};

scanned_file scan_file(const std::string& path) {
    scanned_file out;
    FileIO file;
    EXPECT_TRUE(file.open(path));
    out.first = locate_first_index(file, file.size());
    out.last = locate_last_index(file, file.size());
    aligned_buffer window(256 * 1024);
    out.scan = scan_media_source(file, window, nullptr);
    EXPECT_TRUE(out.scan.complete);
    return out;
}

void expect_same_scan(const std::optional<media_source_scan>& got, const media_source_scan& want) {
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->index_offsets, want.index_offsets);
    EXPECT_EQ(got->frame_offsets, want.frame_offsets);
    EXPECT_EQ(got->g_x, want.g_x);
    EXPECT_EQ(got->g_y, want.g_y);
    EXPECT_EQ(got->g_z, want.g_z);
    EXPECT_EQ(got->has_gps, want.has_gps);
    EXPECT_EQ(got->route, want.route);
    EXPECT_EQ(got->frame_times_ms, want.frame_times_ms);
    EXPECT_EQ(got->group_numbers, want.group_numbers);
    EXPECT_EQ(got->fixes, want.fixes);
    EXPECT_TRUE(got->complete);
}

std::vector<uint8_t> file_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const fs::path& p, const std::vector<uint8_t>& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    ASSERT_TRUE(out.good()) << p;
}

struct timespec mtime_of(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mtim;
}

void set_mtime(const fs::path& p, struct timespec t) {
    const struct timespec times[2] = {t, t};
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0) << p;
}

// Four groups with GPS and sound; G-sensor bytes differ from frame to frame.
const fixture_file& recording() {
    static const fixture_file f = [] {
        auto plan = gen::simple_plan(4, 6, 30);
        plan.groups[1].hard_brake = true;
        plan.groups[2].gps = gen::gps_kind::none;
        return make_fixture("scan_cache.cpd", plan);
    }();
    return f;
}

// The scan with every list made longer, each by a count of its own, so that its entry is one
// of those decoded on several threads at once (the caller checks that it is).
media_source_scan lengthened(media_source_scan scan) {
    const int64_t past = scan.frame_offsets.empty() ? 0 : scan.frame_offsets.back();
    for (int64_t i = 1; i <= 120000; ++i)
        scan.frame_offsets.push_back(past + 4800 * i + i % 7);
    for (int64_t i = 1; i <= 90000; ++i)
        scan.frame_times_ms.push_back(600000 + 33 * i + i % 3);
    for (size_t i = 0; i < 70000; ++i) {
        scan.g_x.push_back(uint8_t(i * 7));
        if (i < 60000)
            scan.g_y.push_back(uint8_t(i * 11));
        if (i < 50000)
            scan.g_z.push_back(uint8_t(i * 13));
    }
    for (int64_t i = 1; i <= 3000; ++i) {
        scan.index_offsets.push_back(past + 150000 * i);
        scan.group_numbers.push_back(int64_t(scan.group_numbers.size()) + 2);
        scan.route.emplace_back(37.5 + double(i) * 1e-4, 127.0 - double(i) * 1e-4);
        trip_fix f;
        f.latitude = scan.route.back().first;
        f.group = i;
        f.time_kind = fix_time_kind(i % 3);
        scan.fixes.push_back(f);
    }
    return scan;
}

std::optional<scan_cache_key> key_of(const std::string& path, const scanned_file& s) {
    return make_scan_cache_key(path, s.first.offset, s.last.offset);
}

TEST(ScanCache, storedScanComesBackWholeInAFolderMadeOnTheWay) {
    const scratch_dir dir;
    const fs::path folder = dir.path() / "cache" / "zeb-manager";
    const scanned_file s = scan_file(recording().path);
    ASSERT_GT(s.scan.route.size(), 1u);
    ASSERT_TRUE(s.scan.has_gps);
    const auto key = key_of(recording().path, s);
    ASSERT_TRUE(key);

    // Lists of unequal lengths, one empty, catch a field written in another's place.
    media_source_scan odd;
    odd.index_offsets = {2048, 90112, int64_t(1) << 40};
    odd.frame_offsets = {2180, 2300};
    odd.g_x = {0, 255, 7, 9};
    odd.g_z = {128};
    odd.route = {{37.525, 127.0}};
    odd.frame_times_ms = {500000, -1, std::numeric_limits<int64_t>::max()};
    odd.group_numbers = {1, 3};
    trip_fix utc;
    utc.latitude = -33.5;
    utc.longitude = -179.25;
    utc.speed_knots = 1e300;
    utc.timestamp_ms = -5;
    utc.time = {2099, 12, 4, 31, 23, 59, 59, 999};
    utc.time_kind = fix_time_kind::utc;
    utc.group = int64_t(1) << 40;
    trip_fix local = utc;
    local.time = {65535, 1, 0, 1, 0, 0, 0, 0};
    local.time_kind = fix_time_kind::local;
    odd.fixes = {utc, local, trip_fix{}};
    odd.complete = true;
    const media_source_scan long_odd = lengthened(odd);
    ASSERT_GE(encode_scan_cache_entry(*key, long_odd).size(), kScanCacheParallelDecodeBytes);

    const struct {
        const char* what;
        const media_source_scan& scan;
    } wanted[] = {
        {"generated recording", s.scan},
        {"hand-made scan", odd},
        {"hand-made scan, decoded on several threads", long_odd},
    };
    for (const auto& [what, want] : wanted) {
        SCOPED_TRACE(what);
        scan_cache cache(folder);
        ASSERT_TRUE(cache.store(*key, want));
        expect_same_scan(cache.load(*key), want);
        // Another object (as another run of the program) reads the same entry.
        expect_same_scan(scan_cache(folder).load(*key), want);
        // From memory, as from the file.
        expect_same_scan(decode_scan_cache_entry(encode_scan_cache_entry(*key, want), *key), want);
    }
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(ScanCache, incompleteScanIsNotStored) {
    const scratch_dir dir;
    scanned_file s = scan_file(recording().path);
    const auto key = key_of(recording().path, s);
    ASSERT_TRUE(key);
    s.scan.complete = false;
    scan_cache cache(dir.path());
    EXPECT_FALSE(cache.store(*key, s.scan));
    EXPECT_FALSE(cache.load(*key));
    EXPECT_FALSE(fs::exists(cache.entry_path(key->canonical_path)));
}

TEST(ScanCache, keyFollowsLinksAndRefusesWhatItCannotRead) {
    const scratch_dir dir;
    const scanned_file s = scan_file(recording().path);
    const auto direct = key_of(recording().path, s);
    ASSERT_TRUE(direct);
    EXPECT_EQ(direct->canonical_path, fs::canonical(recording().path).string());
    EXPECT_EQ(direct->size, recording().manifest.file_size);

    const fs::path link = dir.path() / "link.cpd";
    fs::create_symlink(recording().path, link);
    EXPECT_EQ(key_of(link.string(), s), direct);

    // No index record: the header bytes stay zero and the key is still made.
    const auto none = make_scan_cache_key(recording().path, -1, -1);
    ASSERT_TRUE(none);
    EXPECT_EQ(none->first_index, (std::array<uint8_t, kIndexHeaderSize>{}));

    const int64_t size = recording().manifest.file_size;
    const struct {
        const char* what;
        std::string path;
        int64_t first, last;
    } refused[] = {
        {"missing file", (dir.path() / "gone.cpd").string(), 0, 0},
        {"a folder", dir.path().string(), -1, -1},
        {"last header beyond the end", recording().path, s.first.offset, size - 64},
        {"negative first offset", recording().path, -5, s.last.offset},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(make_scan_cache_key(c.path, c.first, c.last));
    }
}

// Each change leaves the recording at the same path; the key made afterwards is not served.
TEST(ScanCache, changedOrReplacedRecordingIsNotServed) {
    using change_fn = std::function<void(const fs::path&, const gen::recording_manifest&)>;
    const auto flip_byte_keeping_time = [](const fs::path& p, int64_t at) {
        const struct timespec t = mtime_of(p);
        std::vector<uint8_t> b = file_bytes(p);
        b.at(size_t(at)) ^= 0x5A;
        write_bytes(p, b);
        set_mtime(p, t);
    };
    const struct {
        const char* what;
        change_fn change;
    } cases[] = {
        {"last index record rewritten, same size and time",
         [&](const fs::path& p, const gen::recording_manifest& m) {
             flip_byte_keeping_time(p, m.last_index_offset + field::kIndexTimestamp);
         }},
        {"first index record rewritten, same size and time",
         [&](const fs::path& p, const gen::recording_manifest& m) {
             flip_byte_keeping_time(p, m.first_index_offset + field::kIndexGps + 3);
         }},
        {"grown by a sector, same time",
         [](const fs::path& p, const gen::recording_manifest&) {
             const struct timespec t = mtime_of(p);
             std::vector<uint8_t> b = file_bytes(p);
             b.resize(b.size() + kSectorSize, 0xEE);
             write_bytes(p, b);
             set_mtime(p, t);
         }},
        {"touched one nanosecond later",
         [](const fs::path& p, const gen::recording_manifest&) {
             struct timespec t = mtime_of(p);
             t.tv_nsec = t.tv_nsec == 999999999 ? t.tv_nsec - 1 : t.tv_nsec + 1;
             set_mtime(p, t);
         }},
        {"replaced by an identical copy with the same time",
         [](const fs::path& p, const gen::recording_manifest&) {
             const fs::path copy = p.string() + ".new";
             fs::copy_file(p, copy);
             set_mtime(copy, mtime_of(p));
             fs::rename(copy, p);
         }},
    };
    const scratch_dir dir;
    scan_cache cache(dir.path() / "cache");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path path = dir.path() / "rec.cpd";
        fs::copy_file(recording().path, path, fs::copy_options::overwrite_existing);
        const scanned_file s = scan_file(path.string());
        const auto before = key_of(path.string(), s);
        ASSERT_TRUE(before);
        ASSERT_TRUE(cache.store(*before, s.scan));
        // Unchanged, the key made again is served.
        expect_same_scan(cache.load(*key_of(path.string(), s)), s.scan);

        c.change(path, recording().manifest);
        const auto after = key_of(path.string(), s);
        ASSERT_TRUE(after);
        EXPECT_FALSE(cache.load(*after));
    }
}

// Puts the checksum right again after an edit, so that only the checks behind it can refuse.
void reseal(std::vector<uint8_t>& b) {
    ASSERT_GE(b.size(), kScanCacheChecksumSize);
    const size_t body = b.size() - kScanCacheChecksumSize;
    uint64_t sum = scan_cache_checksum(b.data(), body);
    for (size_t i = 0; i < 8; ++i, sum >>= 8)
        b[body + i] = uint8_t(sum);
}

void put_le(std::vector<uint8_t>& b, size_t at, uint64_t v, size_t n) {
    for (size_t i = 0; i < n; ++i, v >>= 8)
        b.at(at + i) = uint8_t(v);
}

uint64_t get_le(const std::vector<uint8_t>& b, size_t at) {
    uint64_t v = 0;
    for (size_t i = 8; i-- > 0;)
        v = (v << 8) | b.at(at + i);
    return v;
}

// Offsets in the documented layout: magic and version, the path, six le64 key fields and two
// index headers, has_gps; then the lists.
size_t index_count_at(const scan_cache_key& key) {
    return 16 + key.canonical_path.size() + 48 + 2 * kIndexHeaderSize + 1;
}

// Each damage of scan's entry for key makes a load answer nothing, and the next store replaces
// it with an entry that loads.
void expect_damage_refused(const fs::path& folder, const scan_cache_key& key,
                           const media_source_scan& scan) {
    const std::vector<uint8_t> good = encode_scan_cache_entry(key, scan);
    // The route's points start where they do in an entry whose trip lists after them are empty:
    // two empty varint lists (count and length each) and an empty fix list.
    media_source_scan no_trip = scan;
    no_trip.frame_times_ms.clear();
    no_trip.group_numbers.clear();
    no_trip.fixes.clear();
    const size_t route_at = encode_scan_cache_entry(key, no_trip).size() - kScanCacheChecksumSize -
                            5 * 8 - scan.route.size() * 16;
    constexpr size_t kFixBytes = 57;
    const size_t fixes_at = good.size() - kScanCacheChecksumSize - scan.fixes.size() * kFixBytes;
    const size_t index_length_at = index_count_at(key) + 8;
    const size_t frame_count_at = index_length_at + 8 + get_le(good, index_length_at);

    using edit_fn = std::function<void(std::vector<uint8_t>&)>;
    const struct {
        const char* what;
        edit_fn edit;
    } cases[] = {
        {"empty", [](auto& b) { b.clear(); }},
        {"cut in half", [](auto& b) { b.resize(b.size() / 2); }},
        {"last byte missing", [](auto& b) { b.pop_back(); }},
        {"garbage",
         [](auto& b) {
             for (size_t i = 0; i < b.size(); ++i)
                 b[i] = uint8_t(i * 131 + 17);
         }},
        {"one bit flipped in the lists", [](auto& b) { b[b.size() / 2 + 5] ^= 0x10; }},
        {"other version",
         [](auto& b) {
             put_le(b, 8, kScanCacheVersion + 1, 4);
             reseal(b);
         }},
        {"huge path length",
         [](auto& b) {
             put_le(b, 12, 0xFFFFFFF0u, 4);
             reseal(b);
         }},
        // Counts that a vector would try to allocate (terabytes, below its max_size), so that
        // only the length check stands between them and the allocator.
        {"huge index count",
         [&](auto& b) {
             put_le(b, index_count_at(key), uint64_t(1) << 38, 8);
             reseal(b);
         }},
        {"index count one too many",
         [&](auto& b) {
             put_le(b, index_count_at(key), scan.index_offsets.size() + 1, 8);
             reseal(b);
         }},
        {"index count one too few: a varint left over",
         [&](auto& b) {
             put_le(b, index_count_at(key), scan.index_offsets.size() - 1, 8);
             reseal(b);
         }},
        {"index list longer than the entry",
         [&](auto& b) {
             put_le(b, index_length_at, uint64_t(1) << 40, 8);
             reseal(b);
         }},
        {"index list one byte shorter than its varints",
         [&](auto& b) {
             put_le(b, index_length_at, get_le(b, index_length_at) - 1, 8);
             reseal(b);
         }},
        // Decoded on a thread of its own in a long entry: its failure counts as the caller's.
        {"frame count one too many: the varints end first",
         [&](auto& b) {
             put_le(b, frame_count_at, scan.frame_offsets.size() + 1, 8);
             reseal(b);
         }},
        {"huge route count",
         [&](auto& b) {
             put_le(b, route_at - 8, uint64_t(1) << 35, 8);
             reseal(b);
         }},
        {"huge fix count",
         [&](auto& b) {
             put_le(b, fixes_at - 8, uint64_t(1) << 36, 8);
             reseal(b);
         }},
        {"unknown kind of fix time",
         [](auto& b) {
             b[b.size() - kScanCacheChecksumSize - 1] = 3;
             reseal(b);
         }},
        {"a byte too many before the checksum",
         [](auto& b) {
             b.insert(b.end() - kScanCacheChecksumSize, 0);
             reseal(b);
         }},
        {"entry of another recording under this name",
         [&](auto& b) {
             scan_cache_key other = key;
             other.canonical_path += ".other";
             b = encode_scan_cache_entry(other, scan);
         }},
    };
    scan_cache cache(folder);
    const fs::path entry = cache.entry_path(key.canonical_path);
    ASSERT_TRUE(cache.store(key, scan));  // makes the folder
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = good;
        c.edit(bytes);
        write_bytes(entry, bytes);
        EXPECT_FALSE(cache.load(key));
        ASSERT_TRUE(cache.store(key, scan));
        expect_same_scan(cache.load(key), scan);
    }
    {
        SCOPED_TRACE("a FIFO in the entry's place");
        fs::remove(entry);
        ASSERT_EQ(::mkfifo(entry.c_str(), 0600), 0);
        EXPECT_FALSE(cache.load(key));  // neither blocks nor reads it
        ASSERT_TRUE(cache.store(key, scan));
        expect_same_scan(cache.load(key), scan);
    }
}

// Every case for the generated recording's entry and for a long one whose lists are decoded
// on several threads at once.
TEST(ScanCache, damagedEntryIsIgnoredAndReplacedByTheNextStore) {
    const scratch_dir dir;
    const scanned_file s = scan_file(recording().path);
    const auto key = key_of(recording().path, s);
    ASSERT_TRUE(key);
    ASSERT_FALSE(s.scan.fixes.empty());
    const media_source_scan long_scan = lengthened(s.scan);
    ASSERT_GE(encode_scan_cache_entry(*key, long_scan).size(), kScanCacheParallelDecodeBytes);
    for (const media_source_scan* scan_of : {&s.scan, &long_scan}) {
        SCOPED_TRACE(scan_of == &long_scan ? "long entry" : "generated recording");
        expect_damage_refused(dir.path(), *key, *scan_of);
    }
}

enum class unwritable { read_only_folder, folder_under_a_file };
void PrintTo(unwritable u, std::ostream* os) {
    *os << (u == unwritable::read_only_folder ? "read-only folder" : "folder under a file");
}

class ScanCacheUnwritable : public ::testing::TestWithParam<unwritable> {};

TEST_P(ScanCacheUnwritable, storeAndLoadFailQuietly) {
    const scratch_dir dir;
    const scanned_file s = scan_file(recording().path);
    const auto key = key_of(recording().path, s);
    ASSERT_TRUE(key);
    fs::path folder;
    if (GetParam() == unwritable::read_only_folder) {
        if (::geteuid() == 0)
            GTEST_SKIP() << "root writes into a read-only folder";
        folder = dir.path() / "ro";
        fs::create_directory(folder);
        ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    } else {
        write_bytes(dir.path() / "plain", {1, 2, 3});
        folder = dir.path() / "plain" / "zeb-manager";
    }
    scan_cache cache(folder);
    EXPECT_FALSE(cache.store(*key, s.scan));
    EXPECT_FALSE(cache.load(*key));
    if (GetParam() == unwritable::read_only_folder) {
        EXPECT_TRUE(fs::is_empty(folder));  // no temporary file left behind
    } else {
        EXPECT_EQ(file_bytes(dir.path() / "plain"), (std::vector<uint8_t>{1, 2, 3}));
    }
}

INSTANTIATE_TEST_SUITE_P(Folders, ScanCacheUnwritable,
                         ::testing::Values(unwritable::read_only_folder,
                                           unwritable::folder_under_a_file),
                         [](const auto& info) {
                             return info.param == unwritable::read_only_folder ? "readOnly"
                                                                               : "underAFile";
                         });

scan_cache_key hand_key(const std::string& name) {
    scan_cache_key k;
    k.canonical_path = "/recordings/" + name + ".cpd";
    k.size = 1 << 20;
    return k;
}

media_source_scan some_scan(size_t frames) {
    media_source_scan scan;
    for (size_t i = 0; i < frames; ++i) {
        scan.frame_offsets.push_back(int64_t(4096 + 5000 * i));
        scan.g_x.push_back(uint8_t(i));
        scan.g_y.push_back(uint8_t(i * 3));
        scan.g_z.push_back(62);
        scan.frame_times_ms.push_back(int64_t(500000 + 33 * i));
    }
    scan.index_offsets = {2048};
    scan.group_numbers = {1};
    scan.complete = true;
    return scan;
}

// The offset lists are coded as differences: any list of int64 comes back as it was, the
// largest jumps either way included, and offsets a few kilobytes apart take two bytes each.
TEST(ScanCacheEntry, offsetListsOfAnyOrderAndSizeComeBackExactlyAndIncreasingOnesAreSmall) {
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    const std::vector<int64_t> lists[] = {
        {},
        {0},
        {kMax},
        {kMin},
        {kMax, kMin, kMax, 0, -1, 1, kMin},
        {5000, 4096, int64_t(1) << 40, 2048, 2048, -4096},
        {int64_t(1) << 62, (int64_t(1) << 62) + 127, (int64_t(1) << 62) + 128 + 127},
    };
    const scan_cache_key key = hand_key("lists");
    for (const std::vector<int64_t>& list : lists) {
        SCOPED_TRACE(::testing::PrintToString(list));
        media_source_scan scan;
        scan.index_offsets = list;
        scan.frame_offsets = std::vector<int64_t>(list.rbegin(), list.rend());
        scan.complete = true;
        expect_same_scan(decode_scan_cache_entry(encode_scan_cache_entry(key, scan), key), scan);
    }
    media_source_scan empty;
    empty.complete = true;
    const size_t fixed = encode_scan_cache_entry(key, empty).size();
    const media_source_scan frames = some_scan(100000);  // 5000 bytes apart
    const size_t per_frame = (encode_scan_cache_entry(key, frames).size() - fixed) / 100000;
    EXPECT_LE(per_frame, 2u + 3u + 1u);  // two for the offset, one for each G axis and the time
}

// A varint carries at most 64 bits: a tenth byte above 1, or an eleventh byte, is damage.
TEST(ScanCacheEntry, varintBeyondSixtyFourBitsIsRefused) {
    const scan_cache_key key = hand_key("varint");
    media_source_scan scan;
    // Zigzag of the difference from 0 is all ones: the longest varint, ten bytes.
    scan.index_offsets = {std::numeric_limits<int64_t>::min()};
    scan.complete = true;
    const std::vector<uint8_t> good = encode_scan_cache_entry(key, scan);
    const size_t varint_at = index_count_at(key) + 16;
    ASSERT_EQ(get_le(good, index_count_at(key) + 8), 10u);
    ASSERT_EQ(good.at(varint_at + 9), 1);
    ASSERT_TRUE(decode_scan_cache_entry(good, key));
    for (const uint8_t last : {uint8_t(2), uint8_t(0x7f), uint8_t(0x81)}) {
        SCOPED_TRACE(int(last));
        std::vector<uint8_t> bytes = good;
        bytes[varint_at + 9] = last;
        if (last & 0x80)  // an eleventh byte, within the list's length
            bytes.insert(bytes.begin() + std::ptrdiff_t(varint_at + 10), 0);
        put_le(bytes, index_count_at(key) + 8, last & 0x80 ? 11 : 10, 8);
        reseal(bytes);
        EXPECT_FALSE(decode_scan_cache_entry(bytes, key));
    }
}

uint64_t own_total(const fs::path& folder) {
    uint64_t total = 0;
    for (const auto& e : fs::directory_iterator(folder)) {
        if (e.path().filename().string().find(".zscan") != std::string::npos)
            total += e.file_size();
    }
    return total;
}

// A file-size limit (in a child process, so that the test program keeps its own) makes every
// write past it fail as a full disk does.
TEST(ScanCache, fullDiskKeepsTheEarlierEntryAndLeavesNoTemporaryFile) {
    const scratch_dir dir;
    const scan_cache_key key = hand_key("full");
    const media_source_scan earlier = some_scan(100);
    ASSERT_TRUE(scan_cache(dir.path()).store(key, earlier));
    const test_support::child_outcome child = test_support::run_with_file_size_limit(
        16384, [&] { return scan_cache(dir.path()).store(key, some_scan(50000)) ? 1 : 0; });
    ASSERT_GE(child.exit_code, 0) << "the child did not exit: " << child.wait_status;
    EXPECT_EQ(child.exit_code, 0) << "the store past the limit answered true";
    expect_same_scan(scan_cache(dir.path()).load(key), earlier);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(ScanCache, boundRemovesTheLeastRecentlyUsedEntriesOfItsOwn) {
    const scratch_dir dir;
    const media_source_scan scan = some_scan(2000);
    const uint64_t entry_size = encode_scan_cache_entry(hand_key("a"), scan).size();
    const uint64_t limit = 3 * entry_size + entry_size / 2;
    scan_cache cache(dir.path(), limit);
    const auto entry = [&](const char* name) {
        return cache.entry_path(hand_key(name).canonical_path);
    };
    for (const char* name : {"a", "b", "c"})
        ASSERT_TRUE(cache.store(hand_key(name), scan));
    // Ages set by hand: a oldest, then b, then c; a temporary file left by a crash is older still.
    const struct timespec now = mtime_of(entry("c"));
    const auto ago = [&](time_t seconds) { return timespec{now.tv_sec - seconds, now.tv_nsec}; };
    set_mtime(entry("a"), ago(300));
    set_mtime(entry("b"), ago(200));
    set_mtime(entry("c"), ago(100));
    const fs::path leftover =
        dir.path() / ("." + entry("a").filename().string() + ".99999-0-0.part");
    write_bytes(leftover, std::vector<uint8_t>(entry_size / 4, 0));
    set_mtime(leftover, ago(400));
    // Files of other names are neither counted nor removed, however large and old.
    const fs::path foreign = dir.path() / "notes.txt";
    write_bytes(foreign, std::vector<uint8_t>(10 * entry_size, 'n'));
    set_mtime(foreign, ago(1000));

    ASSERT_TRUE(cache.load(hand_key("a")));  // a is now the most recently used
    ASSERT_TRUE(cache.store(hand_key("d"), scan));

    EXPECT_FALSE(fs::exists(leftover));
    EXPECT_FALSE(fs::exists(entry("b")));
    for (const char* kept : {"a", "c", "d"}) {
        EXPECT_TRUE(fs::exists(entry(kept))) << kept;
        EXPECT_TRUE(cache.load(hand_key(kept))) << kept;
    }
    EXPECT_TRUE(fs::exists(foreign));
    EXPECT_LE(own_total(dir.path()), limit);
}

TEST(ScanCache, entryLargerThanTheWholeLimitIsRefusedAndRemovesNothing) {
    const scratch_dir dir;
    const media_source_scan small = some_scan(10);
    const uint64_t limit = 4 * encode_scan_cache_entry(hand_key("small"), small).size();
    scan_cache cache(dir.path(), limit);
    ASSERT_TRUE(cache.store(hand_key("small"), small));
    EXPECT_FALSE(cache.store(hand_key("big"), some_scan(5000)));
    EXPECT_FALSE(cache.load(hand_key("big")));
    EXPECT_TRUE(cache.load(hand_key("small")));
}

// Entries that look newer than now (a clock set back since they were written) give way before
// the entry just stored.
TEST(ScanCache, boundKeepsTheEntryJustStoredWhateverTheOthersTimes) {
    const scratch_dir dir;
    const media_source_scan scan = some_scan(2000);
    const uint64_t entry_size = encode_scan_cache_entry(hand_key("a"), scan).size();
    scan_cache cache(dir.path(), 2 * entry_size + entry_size / 2);
    for (const char* name : {"a", "b"})
        ASSERT_TRUE(cache.store(hand_key(name), scan));
    for (const char* name : {"a", "b"}) {
        const fs::path p = cache.entry_path(hand_key(name).canonical_path);
        struct timespec t = mtime_of(p);
        t.tv_sec += 86400;
        set_mtime(p, t);
    }
    ASSERT_TRUE(cache.store(hand_key("c"), scan));
    EXPECT_TRUE(cache.load(hand_key("c")));
    EXPECT_LE(own_total(dir.path()), 2 * entry_size + entry_size / 2);
}

// Two processes store different scans for one recording into one folder again and again; every
// load in either sees one whole scan or the other, and every store succeeds.
TEST(ScanCache, twoProcessesNeverSeeEachOthersHalfWrittenEntries) {
    const scratch_dir dir;
    const scan_cache_key key = hand_key("shared");
    media_source_scan mine = some_scan(30000);
    media_source_scan theirs = some_scan(20000);
    theirs.g_z.assign(theirs.g_z.size(), 7);
    const auto same = [](const media_source_scan& a, const media_source_scan& b) {
        return a.index_offsets == b.index_offsets && a.frame_offsets == b.frame_offsets &&
               a.g_x == b.g_x && a.g_y == b.g_y && a.g_z == b.g_z && a.has_gps == b.has_gps &&
               a.route == b.route;
    };
    constexpr int kRounds = 150;
    // Rounds in which a store failed or a load found neither scan.
    const auto run = [&](const media_source_scan& store_this) {
        scan_cache cache(dir.path());
        int bad = 0;
        for (int i = 0; i < kRounds; ++i) {
            if (!cache.store(key, store_this))
                ++bad;
            const auto got = cache.load(key);
            if (!got || !(same(*got, mine) || same(*got, theirs)))
                ++bad;
        }
        return bad;
    };
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        ::_exit(std::min(run(theirs), 100));
    const int bad_here = run(mine);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "rounds gone wrong in the other process";
    EXPECT_EQ(bad_here, 0);
    // Only the entry is left: no temporary file of either process.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path()))
        names.push_back(e.path().filename().string());
    EXPECT_EQ(names,
              std::vector<std::string>{
                  scan_cache(dir.path()).entry_path(key.canonical_path).filename().string()});
}

TEST(ScanCache, folderComesFromXdgCacheHomeElseHome) {
    const struct {
        const char* xdg;
        const char* home;
        const char* want;
    } cases[] = {
        {"/x/cache", "/home/u", "/x/cache/zeb-manager"},
        {nullptr, "/home/u", "/home/u/.cache/zeb-manager"},
        {"", "/home/u", "/home/u/.cache/zeb-manager"},
        {"relative/cache", "/home/u", "/home/u/.cache/zeb-manager"},  // only absolute counts
        {"/x/cache", nullptr, "/x/cache/zeb-manager"},
        {nullptr, nullptr, ""},
        {nullptr, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.xdg ? c.xdg : "(unset)") + " / " +
                     (c.home ? c.home : "(unset)"));
        EXPECT_EQ(resolve_scan_cache_folder(c.xdg, c.home), fs::path(c.want));
    }
}

TEST(ScanCache, emptyFolderDisablesTheCache) {
    const scanned_file s = scan_file(recording().path);
    const auto key = key_of(recording().path, s);
    ASSERT_TRUE(key);
    scan_cache cache{fs::path()};
    EXPECT_FALSE(cache.store(*key, s.scan));
    EXPECT_FALSE(cache.load(*key));
}

}  // namespace
}  // namespace zeb
