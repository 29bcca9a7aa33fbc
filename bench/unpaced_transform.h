#pragma once
// The throughput benchmarks' seam: a media transform whose time stands still. It never waits
// and is never behind its schedule, so every picture is decoded and shown as fast as the engine
// can: what is measured is the engine's own cost, not the pace of a speed code.

#include "engine/media_transform.h"

namespace zeb::bench {

class unpaced_transform : public c_hdvr_media_transform {
  public:
    using c_hdvr_media_transform::c_hdvr_media_transform;
    // The threads call the overrides until they end: stop them before this class goes.
    ~unpaced_transform() override { stop(true); }

  protected:
    steady::time_point now() const override { return steady::time_point{}; }
    void wait(std::chrono::microseconds, std::chrono::milliseconds) override {}
};

}  // namespace zeb::bench
