// Test main of the view tests: one QApplication for every test, made the way the program makes
// its own (shared OpenGL contexts first, which the web view needs). The application is made
// when the tests start, not when they are only listed.
//
// Qt WebEngine refuses to start as root with its sandbox on; the sandbox is turned off here for
// root only, never for an ordinary user.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QByteArray>
#include <memory>

#if defined(__SANITIZE_ADDRESS__)
// Qt WebEngine's own code (not built with the sanitizer) frees some objects with a sized delete
// of another type when a web view goes, and keeps some allocations to the end of the process.
// Both lie inside the library; the check and the leak report are narrowed for this program only.
extern "C" const char* __asan_default_options() {
    return "new_delete_type_mismatch=0";
}
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libQt6WebEngineCore\nleak:libudev\n";
}
#endif

namespace {

class webengine_app_environment : public testing::Environment {
  public:
    void SetUp() override {
        if (geteuid() == 0) {
            qputenv("QTWEBENGINE_DISABLE_SANDBOX", QByteArray("1"));
        }
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        m_app = std::make_unique<QApplication>(m_argc, m_argv);
    }
    void TearDown() override { m_app.reset(); }

  private:
    int m_argc = 1;
    char m_name[8] = "zebtest";
    char* m_argv[2] = {m_name, nullptr};
    std::unique_ptr<QApplication> m_app;
};

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    testing::AddGlobalTestEnvironment(new webengine_app_environment);
    return RUN_ALL_TESTS();
}
