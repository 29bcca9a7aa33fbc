#pragma once
// The dialogs in use: the toolkit's (QtDialogs) unless a test has installed its own.
// User-interface thread only.

#include "platform/i_dialogs.h"

namespace zeb {

IDialogs& Dialogs();

// While it lives, Dialogs() answers `dialogs`; nested installs restore the one before them.
class ScopedDialogs {
  public:
    explicit ScopedDialogs(IDialogs& dialogs);
    ~ScopedDialogs();
    ScopedDialogs(const ScopedDialogs&) = delete;
    ScopedDialogs& operator=(const ScopedDialogs&) = delete;

  private:
    IDialogs* m_previous;
};

}  // namespace zeb
