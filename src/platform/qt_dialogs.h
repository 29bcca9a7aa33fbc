/*
 * Runs Qt's modal dialogs and returns once the user has answered. No state is kept between calls,
 * and a cancelled folder or file dialog comes back as an empty optional.
 */
#pragma once
// The dialogs of the toolkit: QMessageBox, QFileDialog and QPrintDialog.

#include "platform/i_dialogs.h"

namespace zeb {

class QtDialogs : public IDialogs {
  public:
    int ShowMessageBox(QWidget* owner, const QString& text, const QString& caption,
                       unsigned style) override;
    std::optional<QString> BrowseForFolder(QWidget* owner, const QString& title) override;
    std::optional<QString> AskSaveFileName(QWidget* owner, const QString& proposed,
                                           const std::vector<file_filter>& filters) override;
    bool AskPrinter(QWidget* owner, QPrinter& printer) override;
};

}  // namespace zeb
