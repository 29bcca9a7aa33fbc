#include <QGuiApplication>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>

#include "burn_in_session.h"
#include "display/burn_in_overlay.h"

namespace zeb::cpd {

namespace {

// Qt's notes (a missing runtime folder, font fallbacks) would break the one-line error rule of
// standard error; only its errors are passed on.
void qt_errors_only(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtCriticalMsg || type == QtFatalMsg) {
        std::fprintf(stderr, "zeb-cpd export: %s\n", text.toLocal8Bit().constData());
    }
}

bool set(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0';
}

class qt_burn_in : public burn_in_session {
  public:
    qt_burn_in() : m_app(s_argc, s_argv) {}
    exporting::picture_overlay& overlay() override { return m_overlay; }

  private:
    // QGuiApplication keeps references to these for its lifetime.
    static inline int s_argc = 1;
    static inline char s_name[] = "zeb-cpd";
    static inline char* s_argv[] = {s_name, nullptr};
    QGuiApplication m_app;
    burn_in_overlay m_overlay;  // after the application: it makes its font
};

}  // namespace

std::unique_ptr<burn_in_session> start_burn_in() {
    if (!set("QT_QPA_PLATFORM") && !set("DISPLAY") && !set("WAYLAND_DISPLAY")) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    qInstallMessageHandler(qt_errors_only);
    return std::make_unique<qt_burn_in>();
}

}  // namespace zeb::cpd
