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
