#pragma once
// Dialogs answered from a script, for tests: each kind of dialog takes the next queued answer
// and every request is recorded. A dialog without a queued answer is cancelled (an OK-only
// message box answers IDOK, any other IDCANCEL or, for yes/no, IDNO).

#include <deque>

#include "platform/i_dialogs.h"

namespace zeb {

class ScriptedDialogs : public IDialogs {
  public:
    enum class kind { message_box, folder, save_file, printer };

    struct request {
        kind what;
        QString text;     // message text, folder title or proposed file name
        QString caption;  // message box caption
        unsigned style = 0;
        std::vector<file_filter> filters;
    };

    void QueueMessageBoxAnswer(int id) { m_messageAnswers.push_back(id); }
    // Without a value the dialog is cancelled.
    void QueueFolder(const std::optional<QString>& folder) { Queue(m_folders, folder); }
    void QueueSaveFileName(const std::optional<QString>& path) { Queue(m_saveNames, path); }
    // With a path, the printer prints into that PDF file; without one, printing is cancelled.
    void QueuePrinterPdf(const std::optional<QString>& pdfPath) { Queue(m_printers, pdfPath); }

    const std::vector<request>& requests() const { return m_requests; }

    int ShowMessageBox(QWidget* owner, const QString& text, const QString& caption,
                       unsigned style) override;
    std::optional<QString> BrowseForFolder(QWidget* owner, const QString& title) override;
    std::optional<QString> AskSaveFileName(QWidget* owner, const QString& proposed,
                                           const std::vector<file_filter>& filters) override;
    bool AskPrinter(QWidget* owner, QPrinter& printer) override;

  private:
    // A null text in a queue stands for a cancelled dialog.
    static void Queue(std::deque<QString>& queue, const std::optional<QString>& answer) {
        queue.push_back(answer ? (answer->isNull() ? QStringLiteral("") : *answer) : QString());
    }

    std::vector<request> m_requests;
    std::deque<int> m_messageAnswers;
    std::deque<QString> m_folders;
    std::deque<QString> m_saveNames;
    std::deque<QString> m_printers;
};

}  // namespace zeb
