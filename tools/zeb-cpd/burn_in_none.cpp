#include "burn_in_session.h"

namespace zeb::cpd {

std::unique_ptr<burn_in_session> start_burn_in() {
    return nullptr;  // built without the GUI: no overlay to draw with
}

}  // namespace zeb::cpd
