/*
 * Takes a clip_job to a file on disk: ExportClipInteractively turns away a job that carries a
 * problem, runs the dialog, passes its choice to RunClipExport and reports how that ended. Inside
 * the dialog, the path field and the format box are kept in step through WithClipExtension, and
 * UpdateNotice decides whether Export can be pressed. RunClipExport holds its caller in a local
 * event loop while the worker runs, so the window keeps repainting and Cancel keeps working. The
 * result is read only after the worker has been joined.
 */
#include "app/clip_export_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QVBoxLayout>
#include <optional>
#include <thread>

#include "display/burn_in_overlay.h"
#include "lang/lang_string.h"
#include "platform/dialogs.h"

namespace zeb {

namespace {

using exporting::clip_format;

QString Caption() {
    return GetLangString(u"CLIP_EXPORT"_qs, u"Export clip"_qs);
}

// The chosen format's filter comes first. The other one stays on offer, so the format can also be
// switched from the save dialog; OnSaveAs reads it from the name's extension.
std::vector<file_filter> Filters(clip_format format) {
    const file_filter mp4{u"MP4 (*.mp4)"_qs, u"*.mp4"_qs};
    const file_filter mkv{u"Matroska (*.mkv)"_qs, u"*.mkv"_qs};
    if (format == clip_format::mp4)
        return {mp4, mkv};
    return {mkv, mp4};
}

}  // namespace

clip_export_dialog::clip_export_dialog(const clip_job& job, const QString& folder, QWidget* parent)
    : QDialog(parent), m_job(job) {
    setWindowTitle(Caption());
    setModal(true);
    m_what = new QLabel(ClipJobText(job), this);
    m_format = new QComboBox(this);
    // The order of the items is fixed: choice() and OnSaveAs take index 0 for MP4 and index 1 for
    // Matroska.
    m_format->addItem(u"MP4"_qs);
    m_format->addItem(u"Matroska"_qs);
    m_burnIn = new QCheckBox(
        GetLangString(u"CLIP_BURN_IN"_qs, u"Show date, time, speed and position in the picture"_qs),
        this);
    // The name is proposed as MP4 because the box starts on its first item; OnFormatChanged runs
    // only on later changes.
    m_path = new QLineEdit(
        QDir(folder).filePath(ProposedClipName(job.date_time, job.length_ms, clip_format::mp4)),
        this);
    m_path->setMinimumWidth(360);
    m_saveAs = new QPushButton(GetLangString(u"CLIP_SAVE_AS"_qs, u"Save as…"_qs), this);
    m_notice = new QLabel(this);
    m_notice->setWordWrap(true);
    auto* buttons = new QDialogButtonBox(this);
    m_export = buttons->addButton(GetLangString(u"CLIP_EXPORT_BUTTON"_qs, u"Export"_qs),
                                  QDialogButtonBox::AcceptRole);
    buttons->addButton(QDialogButtonBox::Cancel);

    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(m_path, 1);
    pathRow->addWidget(m_saveAs);
    auto* form = new QFormLayout;
    form->addRow(GetLangString(u"CLIP_FORMAT"_qs, u"Format:"_qs), m_format);
    form->addRow(QString(), m_burnIn);
    form->addRow(GetLangString(u"CLIP_FILE"_qs, u"File:"_qs), pathRow);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_what);
    layout->addLayout(form);
    layout->addWidget(m_notice);
    layout->addWidget(buttons);

    // Connected after the widgets are filled, so no slot runs while a member is still null; the
    // UpdateNotice call at the end sets the first state instead.
    connect(m_format, &QComboBox::currentIndexChanged, this, &clip_export_dialog::OnFormatChanged);
    connect(m_burnIn, &QCheckBox::toggled, this, &clip_export_dialog::UpdateNotice);
    connect(m_saveAs, &QPushButton::clicked, this, &clip_export_dialog::OnSaveAs);
    // Goes to OnExport and not straight to accept(), so that a refused replacement leaves the
    // dialog open.
    connect(buttons, &QDialogButtonBox::accepted, this, &clip_export_dialog::OnExport);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_path, &QLineEdit::textChanged, this, &clip_export_dialog::UpdateNotice);
    UpdateNotice();
}

clip_choice clip_export_dialog::choice() const {
    clip_choice c;
    c.format = m_format->currentIndex() == 1 ? clip_format::matroska : clip_format::mp4;
    c.burnIn = m_burnIn->isChecked();
    c.path = m_path->text().trimmed();
    return c;
}

void clip_export_dialog::OnFormatChanged() {
    m_path->setText(WithClipExtension(m_path->text().trimmed(), choice().format));
}

void clip_export_dialog::OnSaveAs() {
    const clip_choice c = choice();
    const std::optional<QString> path = Dialogs().AskSaveFileName(this, c.path, Filters(c.format));
    // A dismissed or empty answer leaves path and format as they were.
    if (!path || path->isEmpty())
        return;
    // The name's own extension chooses the format; any other gets the format's.
    const QString suffix = QFileInfo(*path).suffix().toLower();
    // The format is set before the path: changing the index runs OnFormatChanged, which rewrites
    // the old path, and the setText below then puts the picked one over it. With MP4 selected,
    // picking "a.mkv" switches to Matroska and keeps "a.mkv", while "a.avi" becomes "a.avi.mp4".
    if (suffix == u"mkv")
        m_format->setCurrentIndex(1);
    else if (suffix == u"mp4")
        m_format->setCurrentIndex(0);
    m_path->setText(WithClipExtension(*path, choice().format));
}

// Merging pictures of different sizes needs them re-encoded, which only the burn-in does (it
// scales them to the first one's size); a copy is refused here, before anything starts.
void clip_export_dialog::UpdateNotice() {
    const bool differ = !m_job.sizesDiffer.isEmpty();
    const bool blocked = differ && !m_burnIn->isChecked();
    if (blocked)
        m_notice->setText(GetLangString(u"CLIP_SIZES_DIFFER"_qs,
                                        u"The recordings have different picture sizes (%1): "
                                        u"they cannot be merged without re-encoding. Tick "
                                        u"\"Show date, time, speed and position in the picture\" "
                                        u"to re-encode them at the first one's size."_qs)
                              .arg(m_job.sizesDiffer));
    else if (differ)
        m_notice->setText(GetLangString(u"CLIP_SIZES_SCALED"_qs,
                                        u"The recordings have different picture sizes (%1): "
                                        u"they are scaled to the first one's size."_qs)
                              .arg(m_job.sizesDiffer));
    else
        m_notice->clear();
    m_notice->setVisible(differ);
    // Blanks alone count as no path. Differing sizes with the burn-in ticked leave Export enabled,
    // and the notice is then only information.
    m_export->setEnabled(!blocked && !m_path->text().trimmed().isEmpty());
}

void clip_export_dialog::OnExport() {
    // Checked on the final path, since the field can be edited by hand and WithClipExtension may
    // have changed the name picked in the save dialog.
    const QFileInfo target(choice().path);
    if (target.exists()) {
        const int answer = Dialogs().ShowMessageBox(
            this,
            GetLangString(u"CLIP_REPLACE"_qs, u"%1 already exists. Replace it?"_qs)
                .arg(target.fileName()),
            Caption(), MB_YESNO | MB_ICONQUESTION);
        if (answer != IDYES)
            return;
    }
    accept();
}

exporting::clip_result RunClipExport(QWidget* parent, const clip_job& job,
                                     const clip_choice& choice) {
    QProgressDialog progress(GetLangString(u"CLIP_EXPORTING"_qs, u"Exporting the clip…"_qs),
                             GetLangString(u"CANCEL"_qs, u"Cancel"_qs), 0, 1000, parent);
    progress.setWindowTitle(Caption());
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setMinimumDuration(0);
    // Without these two, reaching 1000 would reset and hide the dialog while export_clip may still
    // be at work.
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    progress.setValue(0);
    progress.show();

    // Atomic because the user-interface thread sets it while the worker is running. Cancel only
    // raises the flag; the loop below goes on until export_clip returns.
    std::atomic<bool> stop{false};
    QObject::connect(&progress, &QProgressDialog::canceled, [&stop] { stop = true; });
    // The video window's overlay with the language file's position labels; drawn on the worker.
    std::optional<burn_in_overlay> overlay;
    if (choice.burnIn) {
        burn_in_texts texts = SystemBurnInTexts();
        texts.latitude_label = GetLangString(u"LATITUDE"_qs, u"Latitude"_qs);
        texts.longitude_label = GetLangString(u"LONGITUDE"_qs, u"Longitude"_qs);
        overlay.emplace(texts);
    }
    exporting::clip_options options;
    options.format = choice.format;
    options.burn_in = choice.burnIn;
    // A plain pointer into `overlay`, which must therefore stay in place until the worker is
    // joined.
    options.overlay = overlay ? &*overlay : nullptr;
    options.controls.stop = &stop;
    // Worker side: post the share done only when it changes, to the dialog on its thread.
    int posted = -1;
    options.controls.progress = [&progress, &posted](int64_t done, int64_t total) {
        // Thousandths, to match the dialog's range: 1500 of 4000 gives 375. An unknown total (0 or
        // less) counts as 0. As `posted` starts at -1, a first share of 0 is posted too.
        const int share = total > 0 ? static_cast<int>(done * 1000 / total) : 0;
        if (share == posted)
            return;
        posted = share;
        // `share` is copied because the call runs later. With the dialog as the context object,
        // calls still queued when it is destroyed are dropped.
        QMetaObject::invokeMethod(
            &progress, [&progress, share] { progress.setValue(share); }, Qt::QueuedConnection);
    };

    QEventLoop loop;
    exporting::clip_result result;
    const std::string out = QFile::encodeName(choice.path).toStdString();
    // The quit is queued so that a worker finishing before loop.exec() starts is not missed: the
    // event waits and ends the loop once it runs. A direct quit at that moment would be lost and
    // the loop would never end.
    std::thread worker([&] {
        result = exporting::export_clip(job.files, job.range, out, options);
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    return result;
}

clip_outcome ExportClipInteractively(QWidget* parent, const clip_job& job, QString& folder,
                                     const settings_files& settings) {
    if (!job.problem.isEmpty()) {
        Dialogs().ShowMessageBox(parent, job.problem, Caption(), MB_OK | MB_ICONWARNING);
        return clip_outcome::not_started;
    }
    // The remembered folder may have been removed since, or none may be set yet; the home folder
    // then stands in.
    const QString start =
        !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QDir::homePath();
    clip_export_dialog dialog(job, start, parent);
    if (dialog.exec() != QDialog::Accepted)
        return clip_outcome::not_started;
    const clip_choice choice = dialog.choice();
    const exporting::clip_result result = RunClipExport(parent, job, choice);
    // Tested before the general failure, because a stopped export is also not ok and the user who
    // cancelled it needs no error message.
    if (result.status == exporting::export_status::stopped)
        return clip_outcome::stopped;
    if (result.status != exporting::export_status::ok) {
        Dialogs().ShowMessageBox(
            parent,
            GetLangString(u"CLIP_FAILED"_qs, u"The clip could not be exported: %1"_qs)
                .arg(QString::fromStdString(result.message)),
            Caption(), MB_OK | MB_ICONERROR);
        return clip_outcome::failed;
    }
    // Reached only after a successful write, so a cancelled or failed export leaves the remembered
    // folder alone.
    folder = QFileInfo(choice.path).absolutePath();
    SetClipFolder(settings, folder);
    Dialogs().ShowMessageBox(parent,
                             GetLangString(u"CLIP_WRITTEN"_qs, u"The clip was written to %1."_qs)
                                 .arg(QDir::toNativeSeparators(choice.path)),
                             Caption(), MB_OK | MB_ICONINFORMATION);
    return clip_outcome::written;
}

}  // namespace zeb
