/*
 * Answers dialog calls from queues filled beforehand, so nothing is shown and no call waits for a
 * user. Each call first records its request, then takes the front of its own queue, so answers are
 * used in the order they were queued for that kind of dialog.
 */
#include "platform/scripted_dialogs.h"

#include <QPrinter>

namespace zeb {

namespace {

// A null text in the queue stands for a cancelled dialog.
std::optional<QString> TakeNext(std::deque<QString>& queue) {
    if (queue.empty())
        return std::nullopt;
    const QString next = queue.front();
    // The text was copied above because popping destroys the element that front() refers to.
    queue.pop_front();
    if (next.isNull())
        return std::nullopt;
    return next;
}

int CancelAnswer(unsigned style) {
    switch (style & kMessageBoxButtonMask) {
        case MB_OK:
            return IDOK;
        case MB_YESNO:
            return IDNO;
        default:
            return IDCANCEL;
    }
}

}  // namespace

int ScriptedDialogs::ShowMessageBox(QWidget*, const QString& text, const QString& caption,
                                    unsigned style) {
    m_requests.push_back({kind::message_box, text, caption, style, {}});
    // A queued answer is returned as it is, without a check that the style offers such a button.
    if (m_messageAnswers.empty())
        return CancelAnswer(style);
    const int answer = m_messageAnswers.front();
    m_messageAnswers.pop_front();
    return answer;
}

std::optional<QString> ScriptedDialogs::BrowseForFolder(QWidget*, const QString& title) {
    m_requests.push_back({kind::folder, title, QString(), 0, {}});
    return TakeNext(m_folders);
}

std::optional<QString> ScriptedDialogs::AskSaveFileName(QWidget*, const QString& proposed,
                                                        const std::vector<file_filter>& filters) {
    m_requests.push_back({kind::save_file, proposed, QString(), 0, filters});
    return TakeNext(m_saveNames);
}

bool ScriptedDialogs::AskPrinter(QWidget*, QPrinter& printer) {
    m_requests.push_back({kind::printer, QString(), QString(), 0, {}});
    // On a cancelled answer the printer is left untouched.
    const auto pdf = TakeNext(m_printers);
    if (!pdf)
        return false;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(*pdf);
    return true;
}

}  // namespace zeb
