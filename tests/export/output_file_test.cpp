// The output file's gathered writes against a plain model of the bytes: copied and borrowed
// pieces of every size, in any mix, patched afterwards, come out in order; reserved room is
// given back.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <random>

#include "common/file_size_limit.h"
#include "export/export_test_support.h"
#include "export/output_file.h"

namespace zeb::exporting {
namespace {

using testing::temp_folder;

// One step of a script: append `size` bytes copied or borrowed from `source` at `from`, patch
// `size` bytes at `at` (from the end when negative), or flush.
struct step {
    // Copy and borrow use only `size` and `from`, and a flush uses none of the three fields, so a
    // script can turn any step into a flush by changing `what` alone.
    enum kind { copy, borrow, patch, flush } what;
    size_t size = 0;
    size_t from = 0;
    int64_t at = 0;
};

// The steps come from a function, called afresh for each run of a case. It draws on nothing
// random, so the run on the caller's thread and the one written behind get the same script.
struct script_case {
    const char* name;
    std::function<std::vector<step>()> steps;
};

// A fixed seed gives the same bytes in each run; the cast keeps the low eight bits of each number
// drawn.
std::vector<uint8_t> random_bytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> out(n);
    for (auto& b : out) {
        b = uint8_t(rng());
    }
    return out;
}

// Many pieces of mixed kinds and sizes; `sizes` gives the size of piece i.
std::vector<step> mixed(size_t count, const std::function<size_t(size_t)>& sizes,
                        const std::function<step::kind(size_t)>& kinds, size_t source_size) {
    std::vector<step> out;
    size_t from = 0;
    for (size_t i = 0; i < count; ++i) {
        size_t n = sizes(i);
        // A piece that would pass the source's end starts again at 0, so no piece reads outside
        // the source as long as each size is at most `source_size`.
        if (from + n > source_size) {
            from = 0;
        }
        out.push_back({kinds(i), n, from, 0});
        // Pieces 0, 3, 6 and so on are followed without a gap, the others by 5 unused bytes: sizes
        // 20, 21 and 22 start at 0, 20 and 46, and the next piece at 73.
        from += n + (i % 3 == 0 ? 0 : 5);  // some pieces continue the one before in memory
    }
    return out;
}

TEST(OutputFile, gatheredWritesComeOutAsTheModelSays) {
    constexpr size_t kSource = size_t(4) << 20;
    const script_case cases[] = {
        {"small copies past the staging room and the piece limit",
         [] {
             // Sizes run from 20 to 79 bytes and add up to 594,000 bytes.
             return mixed(
                 12000, [](size_t i) { return 20 + i % 60; }, [](size_t) { return step::copy; },
                 kSource);
         }},
        {"borrowed and copied pieces alternating",
         [] {
             // Odd pieces are 9-byte copies between borrowed ones of 100 to 3,098 bytes, so the
             // order has to hold at each change of kind.
             return mixed(
                 9000, [](size_t i) { return i % 2 ? 9 : 100 + i % 3000; },
                 [](size_t i) { return i % 2 ? step::copy : step::borrow; }, kSource);
         }},
        {"small borrowed pieces among large ones",
         [] {
             // 2,250 of the pieces are 8,000 bytes long, 18 MB from a source of 4 MiB, so `from`
             // wraps and the same memory is borrowed again.
             return mixed(
                 3000, [](size_t i) { return i % 4 == 0 ? 3 + i % 50 : 8000; },
                 [](size_t) { return step::borrow; }, kSource);
         }},
        {"copies larger than the staging room between small ones",
         [] {
             // Pieces 2, 7, 12 and so on up to 37 are a little over 300 KiB. Of these, 12 and 27
             // are borrowed, being multiples of 3; the other six are copied.
             return mixed(
                 40, [](size_t i) { return i % 5 == 2 ? (size_t(300) << 10) + i : 17 + i; },
                 [](size_t i) { return i % 3 == 0 ? step::borrow : step::copy; }, kSource);
         }},
        {"patches of written and still pending bytes",
         [] {
             std::vector<step> s = mixed(
                 5000, [](size_t i) { return 50 + i % 700; },
                 [](size_t i) { return i % 3 ? step::borrow : step::copy; }, kSource);
             // The ten pieces before it hold 50 to 59 bytes, 545 together, so bytes 2 to 5 exist
             // when this patch comes. A patch may cover only bytes already appended, because the
             // model is not grown for it.
             s.insert(s.begin() + 10, {step::patch, 4, 0, 2});
             s.insert(s.begin() + 2500, {step::patch, 8, 100, -8});
             s.insert(s.begin() + 2501, {step::patch, 16, 200, 1000});
             // Starts 7 bytes before the end and leaves the last 3 alone.
             s.push_back({step::patch, 4, 300, -3});
             s.push_back({step::patch, 12, 400, 12});
             return s;
         }},
        {"explicit flushes and empty pieces",
         [] {
             std::vector<step> s = mixed(
                 2000, [](size_t i) { return i % 10 == 0 ? 0 : 200 + i; },
                 [](size_t i) { return i % 2 ? step::borrow : step::copy; }, kSource);
             // Steps 0, 77, 154 and so on become flushes and add no bytes, whatever their size;
             // the first one flushes a file that has had nothing written.
             for (size_t i = 0; i < s.size(); i += 77) {
                 s[i].what = step::flush;
             }
             return s;
         }},
    };
    for (const bool behind : {false, true})
        for (const script_case& c : cases) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(behind ? "written behind" : "written on the caller's thread");
            temp_folder dir;
            // Declared before `out` and so destroyed after it: borrowed pieces point into this
            // vector.
            const std::vector<uint8_t> source = random_bytes(kSource, 7);
            std::vector<uint8_t> model;
            output_file out;
            ASSERT_TRUE(out.create(dir / "f.bin", false));
            if (behind) {
                out.write_behind();
            }
            for (const step& s : c.steps()) {
                const uint8_t* p = source.data() + s.from;
                bool ok = true;
                if (s.what == step::copy || s.what == step::borrow) {
                    ok =
                        s.what == step::copy ? out.write(p, s.size) : out.write_borrowed(p, s.size);
                    model.insert(model.end(), p, p + s.size);
                } else if (s.what == step::patch) {
                    // With 1,000 bytes in the model, a patch of 8 at -8 starts at 984 and ends
                    // before 992, leaving the last 8 bytes as they were.
                    int64_t at = s.at < 0 ? int64_t(model.size()) + s.at - int64_t(s.size) : s.at;
                    ok = out.write_at(at, p, s.size);
                    std::memcpy(model.data() + at, p, s.size);
                } else {
                    ok = out.flush();
                }
                ASSERT_TRUE(ok) << out.error();
                // Checked after patches and flushes too: neither may move the position, which
                // counts appended bytes at once.
                ASSERT_EQ(out.position(), int64_t(model.size()));
            }
            ASSERT_TRUE(out.commit()) << out.error();
            EXPECT_TRUE(testing::file_bytes(dir / "f.bin") == model);
            EXPECT_EQ(dir.names(), std::vector<std::string>{"f.bin"});
        }
}

// Borrowed bytes may change once flushed; what was written stays.
TEST(OutputFile, borrowedBytesAreWrittenBeforeFlushReturns) {
    for (const bool behind : {false, true}) {
        SCOPED_TRACE(behind ? "written behind" : "written on the caller's thread");
        temp_folder dir;
        std::vector<uint8_t> window = random_bytes(200000, 3);
        std::vector<uint8_t> model;
        output_file out;
        ASSERT_TRUE(out.create(dir / "f.bin", false));
        if (behind) {
            out.write_behind();
        }
        for (int round = 0; round < 20; ++round) {
            // 200 pieces of 999 bytes, each skipping the byte after it, so no two of them touch in
            // memory.
            for (size_t at = 0; at + 1000 <= window.size(); at += 1000) {
                ASSERT_TRUE(out.write_borrowed(window.data() + at, 999));
                model.insert(model.end(), window.begin() + int64_t(at),
                             window.begin() + int64_t(at + 999));
            }
            ASSERT_TRUE(out.flush());
            // The assignment releases the old buffer, so a borrowed piece still unwritten here
            // would point at freed memory. The flush has to come first.
            window = random_bytes(window.size(), uint32_t(round + 10));  // the next read window
        }
        ASSERT_TRUE(out.commit());
        EXPECT_TRUE(testing::file_bytes(dir / "f.bin") == model);
    }
}

// A write of the writing thread that fails (here: past the file size limit, as on a full disk)
// fails a later call with the reason, and the commit leaves no file.
TEST(OutputFile, aFailedWriteBehindIsReportedAndLeavesNoFile) {
    temp_folder dir;
    const std::string path = dir / "f.bin";
    const auto outcome = test_support::run_with_file_size_limit(1 << 20, [&] {
        const std::vector<uint8_t> bytes = random_bytes(size_t(4) << 20, 9);
        output_file out;
        if (!out.create(path, false)) {
            // The codes tell the outcomes apart: 10 for a failed create, 11 for writes that all
            // succeeded despite the limit, 0 for a failure that was reported.
            return 10;
        }
        out.write_behind();
        bool ok = true;
        // 104 pieces are on offer, and the 27th would take the file to 1,080,000 bytes, past the
        // limit of 1,048,576. The loop ends at the first call that fails, which may come later
        // than that piece.
        for (size_t at = 0; ok && at + 40000 <= bytes.size(); at += 40000) {
            ok = out.write_borrowed(bytes.data() + at, 40000);
        }
        // The commit stands first so that it runs even after a failed write; the other way round,
        // `&&` would skip it.
        ok = out.commit() && ok;
        if (ok) {
            return 11;
        }
        std::printf("%s", out.error().c_str());
        std::fflush(stdout);
        return 0;
    });
    EXPECT_EQ(outcome.exit_code, 0);
    EXPECT_NE(outcome.printed.find("cannot write"), std::string::npos) << outcome.printed;
    EXPECT_NE(outcome.printed.find("File too large"), std::string::npos) << outcome.printed;
    EXPECT_TRUE(dir.names().empty());
}

// Room reserved for an expected size the file does not reach is given back; a file larger than
// expected is complete; an abandoned one is gone.
TEST(OutputFile, reservedRoomIsGivenBackOrOutgrown) {
    struct room_case {
        int64_t expected, written;
    };
    // Far less than expected, three times what was expected, and no expected size at all.
    const room_case cases[] = {{int64_t(64) << 20, 100000}, {1 << 20, 3 << 20}, {0, 5000}};
    for (const room_case& c : cases) {
        SCOPED_TRACE(c.expected);
        temp_folder dir;
        const std::vector<uint8_t> bytes = random_bytes(size_t(c.written), 5);
        output_file out;
        ASSERT_TRUE(out.create(dir / "f.bin", false, c.expected));
        ASSERT_TRUE(out.write(bytes.data(), bytes.size()));
        ASSERT_TRUE(out.commit()) << out.error();
        EXPECT_TRUE(testing::file_bytes(dir / "f.bin") == bytes);
        struct stat st {};
        ASSERT_EQ(::stat((dir / "f.bin").c_str(), &st), 0);
        // `st_blocks` counts units of 512 bytes. In the first case the bound is 1,148,576 bytes,
        // while 64 MiB still reserved would be 67,108,864; the extra 1 MiB leaves slack for how
        // the file system allocates.
        EXPECT_LT(int64_t(st.st_blocks) * 512, c.written + (int64_t(1) << 20));
    }
    temp_folder dir;
    output_file out;
    ASSERT_TRUE(out.create(dir / "f.bin", false, int64_t(64) << 20));
    ASSERT_TRUE(out.write("abc", 3));
    out.abandon();
    EXPECT_TRUE(dir.names().empty());
}

}  // namespace
}  // namespace zeb::exporting
