#pragma once
// What `export --burn-in` needs beyond the export core: the overlay of the video window, which
// draws with Qt (a QGuiApplication for its fonts, made only for this). A build without the GUI
// has none.

#include <memory>

#include "export/picture_overlay.h"

namespace zeb::cpd {

class burn_in_session {
  public:
    virtual ~burn_in_session() = default;
    // Valid while the session lives; used on the calling thread.
    virtual exporting::picture_overlay& overlay() = 0;
};

// The session, or nullptr when this zeb-cpd was built without the GUI. Where neither DISPLAY nor
// WAYLAND_DISPLAY is set and QT_QPA_PLATFORM is not either, Qt runs offscreen.
std::unique_ptr<burn_in_session> start_burn_in();

}  // namespace zeb::cpd
