/*
 * Takes a still from the playing video and saves it under a name the user picks. RunCaptureCommand
 * holds playback, takes the picture, asks for the name and passes both to SaveStill; each step
 * that yields nothing ends the command with its own outcome. SaveStill reports failure by an empty
 * name and puts a reason in `why` only when the writer has an error number.
 */
#include "display/capture_still.h"

#include "display/still_file_name.h"
#include "display/still_image.h"
#include "display/still_image_save_file.h"
#include "lang/lang_string.h"
#include "platform/dialogs.h"

namespace zeb {

std::vector<file_filter> StillFileFilters() {
    return {{QStringLiteral("JPEG Files (*.jpg)"), QStringLiteral("*.jpg")},
            {QStringLiteral("BMP Files (*.bmp)"), QStringLiteral("*.bmp")},
            {QStringLiteral("ALL Files (*.*)"), QStringLiteral("*")}};
}

QString SaveStill(const still_picture& picture, const QString& chosen, QString* why) {
    if (picture.image.isNull() || chosen.isEmpty())
        return {};
    const std::vector<uint8_t> rows = BottomUpBgr(picture.image);
    const int64_t size = int64_t(rows.size());
    // The writer takes the size as an int, so a larger picture is refused before the cast below
    // could change its value.
    if (size > INT32_MAX)
        return {};
    // This name, not `chosen`, is written and returned, so the caller learns where the picture
    // really went.
    const QString name = FreeStillName(chosen);
    c_still_image_save_file writer;
    if (!writer.save(name, rows.data(), int(size), picture.image.width(), picture.image.height(),
                     kStillJpegQuality)) {
        if (why && writer.error() != 0)
            *why = QString::fromStdString(safe_writer::reason_text(writer.error()));
        return {};
    }
    return name;
}

capture_result RunCaptureCommand(QWidget* owner, i_playback_control& player, i_still_source& source,
                                 const QString& folder) {
    // Lives until the function returns, so it spans the name dialog, the writing and any error
    // box.
    const playback_hold hold(player);
    if (!hold.active())
        return {capture_outcome::not_playing, {}};
    // Paused: the picture taken here is the one whose time names the file.
    const still_picture picture = source.TakeStill();
    if (picture.image.isNull())
        return {capture_outcome::no_picture, {}};
    const auto chosen = Dialogs().AskSaveFileName(owner, ProposedStillName(folder, picture.time),
                                                  StillFileFilters());
    // No answer and an empty name both count as cancelling, so SaveStill is not called and no
    // error is shown.
    if (!chosen || chosen->isEmpty())
        return {capture_outcome::cancelled, {}};
    QString why;
    const QString written = SaveStill(picture, *chosen, &why);
    if (written.isEmpty()) {
        // `why` may still be empty here, for instance when the picture was too large; the message
        // then ends with the path.
        Dialogs().ShowMessageBox(
            owner,
            GetLangString(QStringLiteral("CAPTURE_FAILED"),
                          QStringLiteral("The picture could not be saved.")) +
                QStringLiteral("\n") + *chosen +
                (why.isEmpty() ? QString() : QStringLiteral(": ") + why),
            GetLangString(QStringLiteral("MESSAGE_TITLE"), QStringLiteral("ZEB Manager")),
            MB_ICONERROR);
        return {capture_outcome::failed, *chosen};
    }
    return {capture_outcome::saved, written};
}

}  // namespace zeb
