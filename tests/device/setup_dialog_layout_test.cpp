// The set-up dialog in every language of the shipped language file: each text comes from its key,
// fits its control, and no two controls overlap. With ZEB_SCREENSHOT_DIR set, each language's
// dialog is also saved there as setup_<language>.png to be looked at.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include "card_folder.h"
#include "device/c_setup_dlg.h"
#include "lang/app_language.h"
#include "lang/lang_string.h"

namespace zeb {
namespace {

// The application object's language settings, as start-up would set them.
class language_of_test : public app_language {
  public:
    explicit language_of_test(const QString& language) {
        SetLanguage(language);
        SetLangFile(QStringLiteral(ZEB_LANG_FOLDER));
    }
};

// Looks the text up in the language file itself, independently of the dialog. The last argument
// starts with a control character that no control shows, so a key absent from the file fails the
// comparison.
QString Expected(const QString& language, const char* key) {
    return GetLangString(language, QStringLiteral(ZEB_LANG_FOLDER) + u"/zeb_lang.ini"_qs,
                         QString::fromUtf8(key), u"\x01missing"_qs);
}

// The visible controls that show something (group boxes only frame others).
std::vector<QWidget*> VisibleControls(QWidget& dialog) {
    std::vector<QWidget*> result;
    // The search is recursive, so controls inside group boxes are found too.
    for (QWidget* w : dialog.findChildren<QWidget*>()) {
        const bool control = qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w) ||
                             qobject_cast<QComboBox*>(w) || qobject_cast<QSlider*>(w) ||
                             qobject_cast<QLineEdit*>(w);
        // Visibility is judged relative to the dialog, whether or not the dialog itself is on
        // screen. Direct children of a combo box, such as its line edit, are left out because they
        // lie inside it and would count as overlaps.
        if (control && w->isVisibleTo(&dialog) && w->parentWidget() &&
            !qobject_cast<QComboBox*>(w->parentWidget()))
            result.push_back(w);
    }
    return result;
}

QString Describe(const QWidget* w) {
    if (auto* b = qobject_cast<const QAbstractButton*>(w))
        return b->text();
    if (auto* l = qobject_cast<const QLabel*>(w))
        return l->text();
    return w->objectName() + u' ' + QString::fromLatin1(w->metaObject()->className());
}

TEST(SetupDialogLayout, EveryLanguageFitsWithoutOverlap) {
    const QString shots = qEnvironmentVariable("ZEB_SCREENSHOT_DIR");
    test::card_folder card;
    ASSERT_TRUE(card.ok());
    for (const QString& language :
         {u"English"_qs, u"German"_qs, u"French"_qs, u"Spanish"_qs, u"Korean"_qs, u"Japanese"_qs}) {
        SCOPED_TRACE(language.toStdString());
        // Has to exist before the dialog, which is handed the card's root but no language. Being
        // declared first, it is also destroyed after the dialog.
        language_of_test lang(language);
        CSetupDlg dialog(QString::fromStdString(card.root()));
        dialog.show();
        // Handles the events that showing the dialog queued, so that sizes and positions are
        // settled before they are measured.
        QApplication::processEvents();

        EXPECT_EQ(dialog.windowTitle(), Expected(language, "DEVICE_SETUP"));
        const std::pair<int, const char*> keyed[] = {
            {CSetupDlg::kTimeSettingButton, "TIMESET_BTN"},
            {CSetupDlg::kFlashFormatButton, "FORMAT_BTN"},
            {CSetupDlg::kFactoryButton, "FACTORY_BTN"},
            {CSetupDlg::kApplyButton, "APPLY"},
            {CSetupDlg::kCancelButton, "CANCEL"},
            {CSetupDlg::kEventAlarmOn, "ON"},
            {CSetupDlg::kAudioOff, "OFF"},
        };
        for (const auto& [number, key] : keyed) {
            auto* b = dialog.findChild<QAbstractButton*>(CSetupDlg::ControlName(number));
            // Ends the whole test, later languages included, because the next line dereferences
            // the pointer.
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(b->text(), Expected(language, key)) << key;
        }
        auto* quality =
            dialog.findChild<QComboBox*>(CSetupDlg::ControlName(CSetupDlg::kQualityList));
        ASSERT_NE(quality, nullptr);
        EXPECT_EQ(quality->itemText(2), Expected(language, "Normal"));
        // These labels are looked up by their text, not by control number, and the whole text has
        // to match.
        QStringList labels;
        for (QLabel* l : dialog.findChildren<QLabel*>())
            labels << l->text();
        for (const char* key : {"RESOLUTION", "IMAGE_QUALITY", "FRAME_RATE", "BACKUP_FILE",
                                "EVENT_ALARM", "AUDIO", "AV_OUT"})
            EXPECT_TRUE(labels.contains(Expected(language, key))) << key;
        QStringList groups;
        for (QGroupBox* g : dialog.findChildren<QGroupBox*>()) {
            groups << g->title();
            // The frame needs 16 pixels beyond its title: a title 100 pixels wide asks for a box
            // of at least 116.
            EXPECT_GE(g->width(), g->fontMetrics().horizontalAdvance(g->title()) + 16)
                << g->title().toStdString();
        }
        EXPECT_TRUE(groups.contains(Expected(language, "RECORD_OPTION")));
        EXPECT_TRUE(groups.contains(Expected(language, "SENSITIVITY")));

        const std::vector<QWidget*> controls = VisibleControls(dialog);
        std::vector<QRect> places;
        for (QWidget* w : controls) {
            // A widget's own position is relative to its parent. Mapping it to the dialog makes
            // controls from different group boxes comparable.
            const QRect place(w->mapTo(&dialog, QPoint(0, 0)), w->size());
            places.push_back(place);
            EXPECT_TRUE(dialog.rect().contains(place)) << Describe(w).toStdString();
            // Buttons and labels must have their full preferred size so that their text is not
            // cut; other controls need only their minimum. QSize() is -1 by -1 and so leaves the
            // minimum unchanged. A button with minimum 40x20 and preferred size 75x23 must be at
            // least 75x23.
            const QSize wanted = w->minimumSizeHint().expandedTo(
                qobject_cast<QAbstractButton*>(w) || qobject_cast<QLabel*>(w) ? w->sizeHint()
                                                                              : QSize());
            EXPECT_GE(w->width(), wanted.width()) << Describe(w).toStdString();
            EXPECT_GE(w->height(), wanted.height()) << Describe(w).toStdString();
        }
        for (std::size_t i = 0; i < controls.size(); ++i) {
            // Starting after i compares each pair once and no control with itself. Controls that
            // merely touch pass: one covering x 0 to 9 does not intersect one starting at 10.
            for (std::size_t j = i + 1; j < controls.size(); ++j) {
                EXPECT_FALSE(places[i].intersects(places[j]))
                    << Describe(controls[i]).toStdString() << " / "
                    << Describe(controls[j]).toStdString();
            }
        }
        // Failed EXPECT checks do not stop the loop, so a language whose layout fails them still
        // reaches this picture.
        if (!shots.isEmpty())
            dialog.grab().save(QDir(shots).filePath(u"setup_"_qs + language + u".png"_qs));
    }
}

}  // namespace
}  // namespace zeb
