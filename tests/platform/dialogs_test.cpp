// The dialog seams: the toolkit's message box answers with the button pressed, and a test's
// scripted dialogs replace the toolkit's while installed.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTimer>

#include "platform/dialogs.h"
#include "platform/qt_dialogs.h"
#include "platform/scripted_dialogs.h"

namespace zeb {
namespace {

// Presses `button` on the message box as soon as it is open; records what the box showed.
struct box_presser {
    // The button must be one the box offers, because button() gives null for any other.
    QMessageBox::StandardButton button;
    QString text;
    QString caption;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;

    // The call that opens a box returns only once the box is closed, so nothing after it could
    // press a button. The timer therefore starts first and fires inside the box's own event loop.
    // The lambda holds `this`, so the presser has to live until the box has been answered.
    void Arm() {
        // Owned by the application, which must exist by now; without a box the timer keeps running
        // until qApp deletes it.
        auto* timer = new QTimer(qApp);
        QObject::connect(timer, &QTimer::timeout, [this, timer] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // The box is not up yet, so the repeating timer tries again in 5 ms.
            if (!box)
                return;
            // Stopped before the click so that no later tick presses a second box. deleteLater()
            // is used because the timer is still emitting the signal that runs this lambda.
            timer->stop();
            timer->deleteLater();
            // Read before the click, which closes the box and lets ShowMessageBox return.
            text = box->text();
            caption = box->windowTitle();
            icon = box->icon();
            buttons = box->standardButtons();
            box->button(button)->click();
        });
        timer->start(5);
    }
};

TEST(QtMessageBox, AnswersWithTheButtonPressed) {
    struct row {
        unsigned style;
        QMessageBox::StandardButton press;
        int answer;
        QMessageBox::Icon icon;
        QMessageBox::StandardButtons buttons;
    };
    // Each row pairs a style with the button to press and the ID that must come back. MB_YESNO |
    // MB_ICONWARNING with No pressed has to return IDNO, not Qt's own number for No, from a box
    // showing the warning icon and just Yes and No.
    const row rows[] = {
        {MB_OK, QMessageBox::Ok, IDOK, QMessageBox::NoIcon, QMessageBox::Ok},
        {MB_OK | MB_ICONERROR, QMessageBox::Ok, IDOK, QMessageBox::Critical, QMessageBox::Ok},
        {MB_OKCANCEL | MB_ICONQUESTION, QMessageBox::Cancel, IDCANCEL, QMessageBox::Question,
         QMessageBox::Ok | QMessageBox::Cancel},
        {MB_OKCANCEL | MB_ICONQUESTION, QMessageBox::Ok, IDOK, QMessageBox::Question,
         QMessageBox::Ok | QMessageBox::Cancel},
        {MB_YESNO | MB_ICONWARNING, QMessageBox::No, IDNO, QMessageBox::Warning,
         QMessageBox::Yes | QMessageBox::No},
        {MB_YESNOCANCEL | MB_ICONINFORMATION, QMessageBox::Yes, IDYES, QMessageBox::Information,
         QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel},
    };
    QtDialogs dialogs;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.style);
        // A new presser for each row, so that text or an icon noted for an earlier row cannot
        // satisfy this one.
        box_presser presser{r.press, {}, {}, {}, {}};
        presser.Arm();
        EXPECT_EQ(
            dialogs.ShowMessageBox(nullptr, u"Invalid Record File."_qs, u"ZEB Manager"_qs, r.style),
            r.answer);
        EXPECT_EQ(presser.text, u"Invalid Record File.");
        EXPECT_EQ(presser.caption, u"ZEB Manager");
        EXPECT_EQ(presser.icon, r.icon);
        EXPECT_EQ(presser.buttons, r.buttons);
    }
}

// Answers the save dialog as soon as it is open: notes its folder and the captions of its type
// list, chooses the type `type`, types `name` and saves.
struct save_answerer {
    int type = 0;
    QString name;
    QString folder;
    QStringList captions;

    // Polls like box_presser and must likewise be armed before the blocking call; its lambda also
    // needs this object alive until the dialog closes.
    void Arm() {
        auto* timer = new QTimer(qApp);
        QObject::connect(timer, &QTimer::timeout, [this, timer] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            timer->stop();
            timer->deleteLater();
            folder = dialog->directory().absolutePath();
            // These are the object names inside Qt's own widget dialog; a native system dialog
            // would have no such children to find.
            auto* types = dialog->findChild<QComboBox*>(u"fileTypeCombo"_qs);
            auto* edit = dialog->findChild<QLineEdit*>(u"fileNameEdit"_qs);
            // Rejecting closes the dialog, so the test fails on its expectations instead of
            // waiting forever.
            if (!types || !edit) {
                dialog->reject();
                return;
            }
            for (int i = 0; i < types->count(); ++i)
                captions << types->itemText(i);
            // `type` indexes the list in the order the filters were passed.
            types->setCurrentIndex(type);
            edit->setText(name);
            // accept() is protected in QFileDialog, so it is called by name through the
            // meta-object. Both objects live on this thread, so the call runs at once.
            QMetaObject::invokeMethod(dialog, "accept");
        });
        timer->start(5);
    }
};

TEST(QtSaveDialog, ShowsEachCaptionOnceStartsInTheProposedFolderAndAddsTheTypesExtension) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::vector<file_filter> filters = {{u"JPEG Files (*.jpg)"_qs, u"*.jpg"_qs},
                                              {u"BMP Files (*.bmp)"_qs, u"*.bmp"_qs},
                                              {u"ALL Files (*.*)"_qs, u"*"_qs}};
    // An extension is added only when the typed name has none. Type 1 turns "shot" into "shot.bmp"
    // but leaves "shot.jpg" alone, although BMP is chosen. Type 2 has the pattern "*", which
    // offers no extension, so "shot" stays as typed.
    const struct {
        int type;
        const char* typed;
        const char* saved;
    } cases[] = {
        {0, "shot", "shot.jpg"},     {1, "shot", "shot.bmp"},
        {2, "shot", "shot"},         {0, "shot.png", "shot.png"},
        {1, "shot.jpg", "shot.jpg"}, {0, "20240307094105.jpg", "20240307094105.jpg"},
    };
    QtDialogs dialogs;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        save_answerer answer{c.type, QString::fromUtf8(c.typed), {}, {}};
        answer.Arm();
        // The proposed path carries both the start folder and a name; the answerer replaces the
        // name, so only the folder part shows in the result.
        const auto chosen = dialogs.AskSaveFileName(
            nullptr, QDir(folder.path()).filePath(u"20240307094105.jpg"_qs), filters);
        // The whole list is compared, so a caption with its pattern appended a second time would
        // fail, as would a missing or reordered type.
        EXPECT_EQ(answer.captions, (QStringList{u"JPEG Files (*.jpg)"_qs, u"BMP Files (*.bmp)"_qs,
                                                u"ALL Files (*.*)"_qs}));
        EXPECT_EQ(answer.folder, QDir(folder.path()).absolutePath());
        EXPECT_EQ(chosen, QDir(folder.path()).absoluteFilePath(QString::fromUtf8(c.saved)));
    }
}

TEST(WithFilterExtension, AddsTheTypesExtensionOnlyToANameWithoutOne) {
    const file_filter jpeg{u"JPEG Files (*.jpg)"_qs, u"*.jpg"_qs};
    const file_filter all{u"ALL Files (*.*)"_qs, u"*"_qs};
    // The part after the dot is a wildcard here, not an extension: "shot" must not become
    // "shot.*".
    const file_filter anyDot{u"ALL Files (*.*)"_qs, u"*.*"_qs};
    // Any dot in the file name itself counts as an extension, even a trailing one ("shot.") or a
    // leading one (".hidden"), so those names come back unchanged.
    const struct {
        // A reference, so the filters have to be declared before this table and outlive it.
        const file_filter& filter;
        const char* path;
        const char* result;
    } cases[] = {
        {jpeg, "/home/u/shot", "/home/u/shot.jpg"},
        {jpeg, "/home/u.v/shot", "/home/u.v/shot.jpg"},  // a dot in the folder does not count
        {jpeg, "/home/u/shot.bmp", "/home/u/shot.bmp"},
        {jpeg, "/home/u/shot.", "/home/u/shot."},
        {jpeg, "/home/u/.hidden", "/home/u/.hidden"},
        {all, "/home/u/shot", "/home/u/shot"},
        {anyDot, "/home/u/shot", "/home/u/shot"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WithFilterExtension(QString::fromUtf8(c.path), c.filter),
                  QString::fromUtf8(c.result))
            << c.path << " " << c.filter.pattern.toStdString();
}

TEST(ScriptedDialogs, ReplaceTheToolkitWhileInstalled) {
    EXPECT_NE(dynamic_cast<QtDialogs*>(&Dialogs()), nullptr);
    // Declared outside the inner scope so that it outlives the ScopedDialogs that points Dialogs()
    // at it.
    ScriptedDialogs script;
    {
        ScopedDialogs installed(script);
        EXPECT_EQ(&Dialogs(), &script);
        script.QueueMessageBoxAnswer(IDYES);
        // Answers are taken in order within their own kind. The first folder request gets the
        // path, the second the queued nullopt, which stands for a cancelled dialog, and the third
        // finds nothing queued and also gives nullopt.
        script.QueueFolder(u"/media/card"_qs);
        script.QueueFolder(std::nullopt);
        script.QueueSaveFileName(u"/tmp/a.jpg"_qs);
        EXPECT_EQ(Dialogs().ShowMessageBox(nullptr, u"Sure?"_qs, u"ZEB Manager"_qs,
                                           MB_YESNO | MB_ICONQUESTION),
                  IDYES);
        // Without a queued answer a box is cancelled.
        EXPECT_EQ(Dialogs().ShowMessageBox(nullptr, u"Sure?"_qs, u"T"_qs, MB_OKCANCEL), IDCANCEL);
        EXPECT_EQ(Dialogs().ShowMessageBox(nullptr, u"Sure?"_qs, u"T"_qs, MB_YESNO), IDNO);
        EXPECT_EQ(Dialogs().ShowMessageBox(nullptr, u"Done"_qs, u"T"_qs, MB_OK), IDOK);
        EXPECT_EQ(Dialogs().BrowseForFolder(nullptr, u"Select Record Folder"_qs), u"/media/card");
        EXPECT_EQ(Dialogs().BrowseForFolder(nullptr, u"Select Record Folder"_qs), std::nullopt);
        EXPECT_EQ(Dialogs().BrowseForFolder(nullptr, u"Select Record Folder"_qs), std::nullopt);
        const std::vector<file_filter> filters = {{u"JPEG Files (*.jpg)"_qs, u"*.jpg"_qs},
                                                  {u"ALL Files (*.*)"_qs, u"*.*"_qs}};
        EXPECT_EQ(Dialogs().AskSaveFileName(nullptr, u"/home/u/20240307.jpg"_qs, filters),
                  u"/tmp/a.jpg");
        // Four boxes, three folder requests and one save request; those without a queued answer
        // are recorded too. The check is an ASSERT because the lines below index into the list.
        ASSERT_EQ(script.requests().size(), 8u);
        const auto& ask = script.requests()[0];
        EXPECT_EQ(ask.what, ScriptedDialogs::kind::message_box);
        EXPECT_EQ(ask.text, u"Sure?");
        EXPECT_EQ(ask.style, MB_YESNO | MB_ICONQUESTION);
        // Requests of all kinds share one list in call order: 0 to 3 are the boxes, 4 the first
        // folder request and 7 the save request, whose text is the proposed path.
        EXPECT_EQ(script.requests()[4].text, u"Select Record Folder");
        EXPECT_EQ(script.requests()[7].text, u"/home/u/20240307.jpg");
        EXPECT_EQ(script.requests()[7].filters, filters);
    }
    // Leaving the scope destroyed `installed`, which has to bring the toolkit's dialogs back.
    EXPECT_NE(dynamic_cast<QtDialogs*>(&Dialogs()), nullptr);
}

TEST(ScriptedDialogs, PrinterPrintsIntoTheQueuedPdf) {
    QTemporaryDir folder;
    ScriptedDialogs script;
    const QString pdf = folder.filePath(u"report.pdf"_qs);
    // The script is called directly here, without being installed. The queued path is used up by
    // the first AskPrinter, which points the printer at that PDF; the second finds nothing queued
    // and answers false, like a cancelled dialog.
    script.QueuePrinterPdf(pdf);
    QPrinter printer;
    ASSERT_TRUE(script.AskPrinter(nullptr, printer));
    EXPECT_EQ(printer.outputFormat(), QPrinter::PdfFormat);
    EXPECT_EQ(printer.outputFileName(), pdf);
    EXPECT_FALSE(script.AskPrinter(nullptr, printer));
}

}  // namespace
}  // namespace zeb
