#include "platform/dialogs.h"

#include "platform/qt_dialogs.h"

namespace zeb {

namespace {
IDialogs* g_installed = nullptr;  // user-interface thread only
}  // namespace

IDialogs& Dialogs() {
    static QtDialogs toolkit;
    return g_installed ? *g_installed : toolkit;
}

ScopedDialogs::ScopedDialogs(IDialogs& dialogs) : m_previous(g_installed) {
    g_installed = &dialogs;
}

ScopedDialogs::~ScopedDialogs() {
    g_installed = m_previous;
}

}  // namespace zeb
