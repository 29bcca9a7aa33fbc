#pragma once
// Processor feature detection, done once per process and shared by every instance. The colour
// converter derives from this class and picks its vector kernel from the result.
// Thread contract: detection runs on first construction (or first features() call) and is
// thread-safe; afterwards the features are read-only.

namespace zeb {

struct cpu_features {
    bool mmx = false;
    bool sse = false;
    bool sse2 = false;
    bool avx2 = false;  // only when the operating system also saves the wide registers
    // Detected for completeness; no code path uses them.
    bool mmx_ext = false;
    bool amd_3dnow = false;
    bool amd_3dnow_ext = false;
};

class CMMXSupport {
  public:
    CMMXSupport();
    virtual ~CMMXSupport() = default;

    // The features of this processor; all false on processors other than x86.
    static const cpu_features& features();
    bool has_mmx() const { return features().mmx; }
};

}  // namespace zeb
