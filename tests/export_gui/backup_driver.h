#pragma once
// Drives the backup command's modal dialogs as a user would, from inside their modal loops, and
// records what the progress dialog is told. Shared by the tests and the child program that runs a
// backup under a file-size limit.

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <ostream>
#include <vector>

#include "export/backup_dlg.h"
#include "export/progress_dlg.h"
#include "platform/post_message.h"

// Readable QString values in test failures.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace zeb::testing {

inline constexpr int kPressEscape = -1;  // in a button list: the Escape key instead of a click

// Answers the next CBackupDlg that opens: `inspect` sees it first, then entry `index` is chosen
// (-1: none) and the buttons are pressed in order, until one closes the dialog.
inline void AnswerBackupDialog(int index, std::vector<int> buttons,
                               std::function<void(CBackupDlg&)> inspect = {}) {
    auto* timer = new QTimer(qApp);
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, timer, [=] {
        auto* dlg = qobject_cast<CBackupDlg*>(QApplication::activeModalWidget());
        if (!dlg)
            return;
        timer->stop();
        timer->deleteLater();
        if (inspect)
            inspect(*dlg);
        dlg->combo()->setCurrentIndex(index);
        for (int id : buttons) {
            if (id == kPressEscape) {
                QTest::keyClick(dlg, Qt::Key_Escape);
            } else {
                auto* button = dlg->findChild<QPushButton*>(QStringLiteral("button_%1").arg(id));
                QTest::mouseClick(button, Qt::LeftButton);
            }
            if (!dlg->isVisible())
                break;
        }
    });
    timer->start();
}

// What a progress dialog went through, in order: each posted message with the bar's position
// and text once it was handled, and each caption it was given.
struct progress_event {
    enum kind { message, caption } what;
    int id = 0;
    intptr_t wparam = 0;
    intptr_t lparam = 0;
    int barPos = 0;
    QString text;  // the bar's text after a message; the caption
};

class progress_recorder : public QObject {
  public:
    progress_recorder() { qApp->installEventFilter(this); }
    ~progress_recorder() override { qApp->removeEventFilter(this); }

    std::vector<progress_event> events;
    int dialogsShown = 0;

    std::vector<progress_event> messages() const { return Only(progress_event::message); }
    std::vector<progress_event> captions() const { return Only(progress_event::caption); }

  protected:
    bool eventFilter(QObject* target, QEvent* event) override {
        auto* dlg = qobject_cast<CProgressDlg*>(target);
        if (!dlg)
            return false;
        if (event->type() == QEvent::Show) {
            ++dialogsShown;
        } else if (event->type() == QEvent::WindowTitleChange) {
            events.push_back({progress_event::caption, 0, 0, 0, 0, dlg->windowTitle()});
        } else if (const posted_message* m = posted_message::From(event)) {
            // Let the dialog handle it first, to record what the bar shows afterwards.
            static_cast<QObject*>(dlg)->event(event);
            events.push_back({progress_event::message, m->id(), m->wparam(), m->lparam(),
                              dlg->bar().GetPos(), dlg->bar().GetText()});
            return true;
        }
        return false;
    }

  private:
    std::vector<progress_event> Only(progress_event::kind k) const {
        std::vector<progress_event> out;
        for (const auto& e : events) {
            if (e.what == k)
                out.push_back(e);
        }
        return out;
    }
};

}  // namespace zeb::testing
