// One QApplication for every test of a GUI test program (widgets, fonts and image plugins need
// it), made before the first test and destroyed after the last.

#include <gtest/gtest.h>
#include <QApplication>
#include <memory>

namespace {

class qt_app_environment : public testing::Environment {
  public:
    void SetUp() override { m_app = std::make_unique<QApplication>(m_argc, m_argv); }
    void TearDown() override { m_app.reset(); }

  private:
    int m_argc = 1;
    char m_name[8] = "zebtest";
    char* m_argv[2] = {m_name, nullptr};
    std::unique_ptr<QApplication> m_app;
};

[[maybe_unused]] testing::Environment* const kEnvironment =
    testing::AddGlobalTestEnvironment(new qt_app_environment);

}  // namespace
