/*
 * Reads an AVI file into memory and walks its RIFF tree, collecting headers, samples and index
 * entries into a view that tests can query. Faults in the structure do not stop a test but are
 * gathered as text in the view's problems. The walk goes from each RIFF through nested lists down
 * to single chunks, and the kind of the enclosing list decides how a chunk is read. Only after the
 * whole file has been walked are the three kinds of index compared with the chunks found, since an
 * index may stand before or after what it points to.
 */
#include "export/avi_file_view.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>

namespace zeb::exporting::testing {

namespace {

// Little-endian, lowest byte first: 0x40, 0x1F, 0, 0 gives 8000. The caller must make sure that
// four bytes exist at that place.
uint32_t u32(const std::vector<uint8_t>& d, int64_t at) {
    return uint32_t(d[size_t(at)]) | uint32_t(d[size_t(at + 1)]) << 8 |
           uint32_t(d[size_t(at + 2)]) << 16 | uint32_t(d[size_t(at + 3)]) << 24;
}
uint16_t u16(const std::vector<uint8_t>& d, int64_t at) {
    return uint16_t(d[size_t(at)] | d[size_t(at + 1)] << 8);
}
uint64_t u64(const std::vector<uint8_t>& d, int64_t at) {
    return uint64_t(u32(d, at)) | uint64_t(u32(d, at + 4)) << 32;
}
std::string tag(const std::vector<uint8_t>& d, int64_t at) {
    return std::string(d.begin() + long(at), d.begin() + long(at + 4));
}

// One super index entry: where an index chunk starts, and its full size with the 8 header bytes.
struct super_ref {
    int64_t offset;
    uint32_t size;
};

// Writes straight into the view it is given, which must outlive it. It serves for one run, because
// the indexes it collects are never reset.
class parser {
  public:
    explicit parser(avi_file_view& v) : m_v(v) {}

    void run() {
        const auto& d = m_v.data;
        int64_t off = 0;
        // Twelve bytes are the least a RIFF needs: tag, size and type. An empty file never enters
        // the loop and gives no problem.
        while (off + 12 <= int64_t(d.size())) {
            if (tag(d, off) != "RIFF") {
                problem("no RIFF at " + std::to_string(off));
                return;
            }
            // The stored size leaves out the tag and the size field, so the RIFF ends at off + 8 +
            // size. Both early returns also skip the index checks, which would mean little on a
            // broken tree.
            int64_t size = u32(d, off + 4);
            if (off + 8 + size > int64_t(d.size())) {
                problem("RIFF beyond the file at " + std::to_string(off));
                return;
            }
            m_v.riff_types.push_back(tag(d, off + 8));
            m_v.riff_sizes.push_back(size + 8);
            m_riff = int(m_v.riff_types.size()) - 1;
            children(off + 12, off + 8 + size, "RIFF");
            off += 8 + size + (size & 1);
        }
        // Catches one to eleven stray bytes too short for a header, and also an odd-sized RIFF
        // whose padding byte is not in the file.
        if (off != int64_t(d.size())) {
            problem("bytes after the last RIFF");
        }
        check_indexes();
    }

  private:
    void problem(const std::string& p) { m_v.problems.push_back(p); }

    // Walks the chunks between pos and end and calls itself for each LIST. A chunk that does not
    // fit into its parent ends the walk of that list, since no later position could be relied on.
    void children(int64_t pos, int64_t end, const std::string& list) {
        const auto& d = m_v.data;
        while (pos < end) {
            if (pos % 2 != 0) {
                problem("chunk at odd offset " + std::to_string(pos));
            }
            if (pos + 8 > end) {
                problem("chunk header cut at " + std::to_string(pos));
                return;
            }
            std::string id = tag(d, pos);
            uint32_t size = u32(d, pos + 4);
            if (pos + 8 + int64_t(size) > end) {
                problem(id + " beyond its parent at " + std::to_string(pos));
                return;
            }
            if (id == "LIST") {
                std::string type = tag(d, pos + 8);
                // Only the first movi list of the first RIFF is remembered, because the idx1
                // offsets count from it.
                if (type == "movi" && m_riff == 0 && m_first_movi < 0) {
                    m_first_movi = pos;
                }
                if (type == "strl") {
                    // The stream is added before its list is entered, so that leaf() finds it as
                    // the last one and fills it.
                    m_v.streams.emplace_back();
                }
                children(pos + 12, pos + 8 + size, type);
            } else {
                leaf(id, pos, size, list);
            }
            // Chunks start at even offsets: an odd size is followed by one padding byte that the
            // size does not count.
            pos += 8 + size + (size & 1);
        }
    }

    void leaf(const std::string& id, int64_t pos, uint32_t size, const std::string& list) {
        const auto& d = m_v.data;
        const int64_t b = pos + 8;
        if (list == "hdrl" && id == "avih") {
            m_v.total_frames = u32(d, b + 16);
            m_v.width = u32(d, b + 32);
            m_v.height = u32(d, b + 36);
        } else if (list == "strl" && !m_v.streams.empty()) {
            avi_stream_view& s = m_v.streams.back();
            if (id == "strh") {
                s.type = tag(d, b);
                s.handler = tag(d, b + 4);
                s.scale = u32(d, b + 20);
                s.rate = u32(d, b + 24);
                s.length = u32(d, b + 32);
                s.quality = u32(d, b + 40);
                s.sample_size = u32(d, b + 44);
                for (int i = 0; i < 4; ++i) {
                    s.frame[i] = int16_t(u16(d, b + 48 + 2 * i));
                }
            } else if (id == "strf") {
                s.format.assign(d.begin() + long(b), d.begin() + long(b + size));
            } else if (id == "strn") {
                s.name = std::string(reinterpret_cast<const char*>(&d[size_t(b)]));
            } else if (id == "indx") {
                s.super_entries = u32(d, b + 4);
                // The entries start at byte 24 and take 16 bytes each: an offset of 8 bytes, a
                // size of 4, and 4 more that are not read here. Entry 1 thus has its offset at 40
                // and its size at 48.
                for (uint32_t i = 0; i < s.super_entries; ++i) {
                    m_super.push_back({int64_t(u64(d, b + 24 + 16 * i)), u32(d, b + 32 + 16 * i)});
                }
            }
        } else if (list == "odml" && id == "dmlh") {
            m_v.odml_frames = u32(d, b);
        } else if (list == "movi") {
            if (id.rfind("ix", 0) == 0) {
                // Kept by position with the header counted in, the same form the super index
                // entries use, so check_indexes can compare the two directly.
                m_ix_chunks[pos] = size + 8;
                uint32_t n = u32(d, b + 4);
                std::string chunk_id = tag(d, b + 8);
                int64_t base = int64_t(u64(d, b + 12));
                for (uint32_t i = 0; i < n; ++i) {
                    uint32_t sz = u32(d, b + 28 + 8 * i);
                    // The offset is relative to the index chunk's base and points at the data. The
                    // top bit of the size marks a frame that is not a key frame: 0x80000005 is 5
                    // bytes, no key.
                    m_v.std_index.push_back({chunk_id, base + u32(d, b + 24 + 8 * i),
                                             sz & 0x7FFFFFFF, (sz & 0x80000000u) == 0});
                }
            } else if (id != "JUNK") {
                m_v.samples.push_back({id, pos, size, m_riff});
            }
        } else if (list == "RIFF" && id == "idx1") {
            for (uint32_t i = 0; i + 16 <= size; i += 16) {
                // idx1 offsets count from the "movi" tag and point at a chunk's header, so 8 more
                // lead to its data. With the list at 1000 the tag is at 1008, and an offset of 4
                // means a header at 1012 and data at 1020.
                int64_t movi_tag = m_first_movi + 8;
                m_v.idx1.push_back({tag(d, b + i), movi_tag + u32(d, b + i + 8) + 8,
                                    u32(d, b + i + 12), (u32(d, b + i + 4) & 0x10) != 0});
            }
        }
    }

    // An entry is right only if a sample's data begins exactly at its offset and both id and size
    // agree. Samples are stored by header position, hence the 8 added for the lookup.
    void check_entries(const std::vector<avi_index_entry>& entries, const char* what) {
        std::map<int64_t, const avi_chunk*> at;
        for (const avi_chunk& c : m_v.samples) {
            at[c.offset + 8] = &c;
        }
        for (const avi_index_entry& e : entries) {
            auto it = at.find(e.data_offset);
            if (it == at.end() || it->second->id != e.id || it->second->size != e.size) {
                problem(std::string(what) + " entry not on its chunk at " +
                        std::to_string(e.data_offset));
            }
        }
    }

    void check_indexes() {
        check_entries(m_v.idx1, "idx1");
        check_entries(m_v.std_index, "ix");
        size_t first_riff = 0;
        for (const avi_chunk& c : m_v.samples) {
            first_riff += c.riff == 0 ? 1 : 0;
        }
        // idx1 reaches no further than the first RIFF, so only that RIFF's samples are counted. A
        // file without idx1 is accepted, while the standard indexes must cover the samples of
        // every RIFF.
        if (!m_v.idx1.empty() && m_v.idx1.size() != first_riff) {
            problem("idx1 does not cover the first RIFF");
        }
        if (m_v.std_index.size() != m_v.samples.size()) {
            problem("standard indexes do not cover every chunk");
        }
        for (const super_ref& s : m_super) {
            auto it = m_ix_chunks.find(s.offset);
            if (it == m_ix_chunks.end() || it->second != s.size) {
                problem("super index entry not on an index chunk at " + std::to_string(s.offset));
            }
        }
        // The loop above finds entries that point nowhere; the count finds index chunks that no
        // entry mentions.
        if (m_super.size() != m_ix_chunks.size()) {
            problem("index chunks not all in the super indexes");
        }
    }

    avi_file_view& m_v;
    int m_riff = 0;
    int64_t m_first_movi = -1;
    std::vector<super_ref> m_super;
    std::map<int64_t, uint32_t> m_ix_chunks;
};

}  // namespace

// The first two characters of a chunk id are the stream number in decimal, so "01tx" belongs to
// stream 1. The pointers lead into samples and hold only as long as this view and that list are
// unchanged.
std::vector<const avi_chunk*> avi_file_view::stream_samples(int stream) const {
    std::vector<const avi_chunk*> out;
    for (const avi_chunk& c : samples) {
        if ((c.id[0] - '0') * 10 + (c.id[1] - '0') == stream) {
            out.push_back(&c);
        }
    }
    return out;
}

avi_file_view read_avi(const std::string& path) {
    avi_file_view v;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        v.problems.push_back("cannot open " + path);
        return v;
    }
    v.data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    parser(v).run();
    return v;
}

}  // namespace zeb::exporting::testing
