/*
 * Builds the main view's child controls and then places, skins, styles and enables them from
 * tables: buttons and sliders from the skin tables, labels from kLabels below. The id in each
 * table row ties it to its control, through the two maps or through slider(). CreateControls has
 * to run before LoadButtonSkins, LayoutControls and SetupSliders, which use the controls without
 * checking that they exist. The calls that change state later go through button() and label(),
 * which answer null for an unknown id, so such an id is ignored.
 */
#include "app/view_controls.h"

#include <QCheckBox>
#include <QTreeWidget>
#include <array>
#include <optional>

#include "app/view_ids.h"
#include "controls/bitmap_slider.h"
#include "controls/label.h"
#include "controls/skin_layout.h"
#include "controls/ui_track_look_button.h"
#include "display/video_wnd.h"
#include "lang/lang_string.h"
#include "views/c_vela_chart.h"

namespace zeb {

namespace {

using namespace view_id;

// How one label looks and what the layout writes into it.
struct label_look {
    // Key into the labels map. It must be unique in kLabels, or two rows would share one map entry
    // and the first label would no longer be reachable there.
    int id;
    skin::rect_px rect;
    int fontPx;  // 0: keep the label's default font
    bool bold;
    // Read only when fontPx is above 0, so rows that keep the default font leave it null.
    const char16_t* face;
    QRgb text;
    std::optional<QRgb> ground;  // none: clear, the background shows through
    const char16_t* key;         // language key of the text, or null
    const char16_t* fixedText;   // the text (or the key's default), or null: none
    // Only the three column captions override this. "Date" is 56 wide from 697, so its centre is
    // 725, the middle of 675 to 775.
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop;
};

constexpr QRgb kReadoutGround = qRgb(25, 25, 25);
constexpr QRgb kDeckGround = qRgb(43, 43, 43);
constexpr QRgb kWhite = qRgb(255, 255, 255);
constexpr QRgb kRed = qRgb(255, 27, 38);
constexpr QRgb kGreen = qRgb(0, 126, 0);
constexpr QRgb kLight = qRgb(225, 225, 225);
constexpr const char16_t* kArial = u"Arial";

// The column captions are centred over their columns. "Date" starts right of the tick-all box
// (681 .. 693) instead of under it, centred over the first column's text (675 .. 775).
const std::array<label_look, 20> kLabels{{
    {kGXCaption, {80, 669, 50, 12}, 12, false, kArial, kWhite, kReadoutGround, nullptr, u"X : "},
    {kGX, {98, 669, 50, 12}, 0, false, nullptr, kWhite, kReadoutGround, nullptr, nullptr},
    {kGYCaption, {180, 669, 50, 12}, 12, false, kArial, kRed, kReadoutGround, nullptr, u"Y : "},
    {kGY, {198, 669, 50, 12}, 0, false, nullptr, kRed, kReadoutGround, nullptr, nullptr},
    {kGZCaption, {280, 669, 50, 12}, 12, false, kArial, kGreen, kReadoutGround, nullptr, u"Z : "},
    {kGZ, {298, 669, 50, 12}, 0, false, nullptr, kGreen, kReadoutGround, nullptr, nullptr},
    {kSpeedKmh, {370, 669, 45, 12}, 12, true, kArial, kWhite, kReadoutGround, nullptr, u"0.0"},
    {kKmhUnit, {420, 669, 45, 12}, 12, false, kArial, kRed, kReadoutGround, u"KM/H", u"km/h"},
    {kSpeedMph, {450, 669, 45, 12}, 12, true, kArial, kWhite, kReadoutGround, nullptr, u"0.0"},
    {kMphUnit, {500, 669, 45, 12}, 12, false, kArial, kRed, kReadoutGround, u"M/H", u"m/h"},
    {kExtra,
     {580, 669, 30, 12},
     12,
     true,
     kArial,
     qRgb(55, 155, 55),
     kReadoutGround,
     nullptr,
     u"0"},
    {kGpsIndicator,
     {615, 669, 60, 20},
     10,
     true,
     u"Sans Serif",
     kWhite,
     std::nullopt,
     nullptr,
     nullptr},
    {kElapsed, {24, 699, 50, 10}, 11, false, kArial, kLight, kDeckGround, nullptr, nullptr},
    {kLatitude, {680, 753, 120, 20}, 11, false, kArial, kLight, kDeckGround, nullptr, nullptr},
    {kLongitude, {800, 753, 130, 20}, 11, false, kArial, kLight, kDeckGround, nullptr, nullptr},
    {kListTitle,
     {676, 56, 100, 20},
     12,
     true,
     kArial,
     kWhite,
     std::nullopt,
     u"FILE_LIST",
     u"File List"},
    {kDateCaption,
     {697, 76, 56, 20},
     12,
     true,
     kArial,
     kWhite,
     std::nullopt,
     u"DATE",
     u"Date",
     Qt::AlignHCenter | Qt::AlignTop},
    {kTimeCaption,
     {787, 76, 95, 20},
     12,
     true,
     kArial,
     kWhite,
     std::nullopt,
     u"TIME",
     u"Time",
     Qt::AlignHCenter | Qt::AlignTop},
    {kDescriptionCaption,
     {885, 76, 105, 20},
     12,
     true,
     kArial,
     kWhite,
     std::nullopt,
     u"DESCRIPTION",
     u"Description",
     Qt::AlignHCenter | Qt::AlignTop},
    {kVersion,
     {930, 753, 91, 20},
     10,
     true,
     kArial,
     kWhite,
     std::nullopt,
     u"Ver.X.X.X.X",
     u"Ver. 1. 4. 8. 1"},
}};

// The last two numbers are a size, not a corner: {98, 669, 50, 12} covers x 98 to 147.
QRect ToRect(const skin::rect_px& r) {
    return QRect(r.left, r.top, r.width, r.height);
}

// The buttons that every transport command enables.
constexpr std::array<int, 8> kGroupA{skin::IDC_FIRST,  skin::IDC_BACK_STEP, skin::IDC_BACK_PLAY,
                                     skin::IDC_PLAY,   skin::IDC_PLAY_STEP, skin::IDC_PRINT,
                                     skin::IDC_BACKUP, skin::IDC_CAPTURE};

}  // namespace

// Siblings made later lie on top, and labels are made in table order, so a value covers the end of
// its caption: kGX starts at 98, inside kGXCaption, which runs from 80 to 129.
void view_controls::CreateControls(QWidget* view) {
    for (const skin::button_skin& b : skin::kButtons) {
        auto* control = new CUITrackLookButton(b.id, view);
        buttons[b.id] = control;
    }
    position = new CBitmapSlider(skin::IDC_POSITION_SLIDER, view);
    speed = new CBitmapSlider(skin::IDC_SPEED_SLIDER, view);
    volume = new CBitmapSlider(skin::IDC_VOLUME_SLIDER, view);
    list = new QTreeWidget(view);
    checkAll = new QCheckBox(view);
    // Clicking or tabbing does not give the box the keyboard focus, so it stays where it was.
    checkAll->setFocusPolicy(Qt::NoFocus);
    // Labels last: they lie over the controls they overlap and let the mouse through to them.
    for (const label_look& look : kLabels)
        labels[look.id] = new CLabel(view);
}

void view_controls::LoadButtonSkins() {
    // at() throws for an id that has no button, where operator[] would add a null entry and then
    // use it.
    for (const skin::button_skin& b : skin::kButtons)
        buttons.at(b.id)->SetImages(b.normal, b.hover, b.disabled, b.pressed);
}

// Running this again does more than move things: it disables every button whose row is not
// initially enabled, writes the labels' table texts again and gives the preview its full size.
void view_controls::LayoutControls() {
    for (const skin::button_skin& b : skin::kButtons) {
        CUITrackLookButton* control = buttons.at(b.id);
        // Set only while the button has no region, so a later layout keeps the one it has. The
        // region is in the button's own coordinates and therefore starts at 0, 0.
        if (!control->HasRegion())
            control->SetRegion(QRegion(0, 0, b.rect.width, b.rect.height));
        control->setGeometry(ToRect(b.rect));
        // MINIMIZE, EXIT, OPEN and ADD keep the state they were made with: enabled.
        if (!b.initially_enabled)
            control->setEnabled(false);
    }
    for (const skin::slider_skin& s : skin::kSliders)
        slider(s.id)->setGeometry(ToRect(s.rect));
    list->setGeometry(ToRect(skin::kRecordList));
    for (const label_look& look : kLabels)
        labels.at(look.id)->setGeometry(ToRect(look.rect));
    checkAll->setGeometry(ToRect(skin::kTickAll));
    StyleLabels();
    // Null until CreateVideoWindows has run; PlacePreview itself does not check.
    if (previewVideo)
        PlacePreview(true);
}

void view_controls::CreateVideoWindows(QWidget* view) {
    mainVideo = new CVideoWnd(view);
    mainVideo->setWindowTitle(u"Video Window"_qs);
    previewVideo = new CVideoWnd(view);
    previewVideo->setWindowTitle(u"Preview Window"_qs);
    for (CVideoWnd* window : {mainVideo, previewVideo}) {
        // Both windows start with an empty rectangle. The preview gets its size from PlacePreview;
        // the main window is not sized in this file.
        window->setGeometry(QRect());
        window->InitDisplay(0, view);
        window->Redraw();
    }
    mainVideo->Redraw();
}

void view_controls::CreateChart(QWidget* view) {
    chart = new CVelaChart(view);
    chart->setGeometry(ToRect(skin::kChart));
    chart->m_rangeMin = 0;
    // The same number as kChartRight in view_gsensor.cpp, the right bound passed when the G-sensor
    // strokes are computed.
    chart->m_rangeMax = 620;
    chart->show();
}

// The preview is put away by size alone: it is shown in both cases, and at 0 x 0 it covers nothing
// of the map that shares its corner.
void view_controls::PlacePreview(bool shown) {
    previewVideo->setGeometry(skin::kPreviewArea.left, skin::kPreviewArea.top,
                              shown ? skin::kIdleWidth : 0, shown ? skin::kIdleHeight : 0);
    previewVideo->show();
}

// Rows with a text get it written again on each call, so a speed read-out returns to "0.0". Rows
// with neither key nor fixedText, such as kElapsed, keep what SetLabelText last gave them.
void view_controls::StyleLabels() {
    for (const label_look& look : kLabels) {
        CLabel* l = labels.at(look.id);
        if (look.ground) {
            l->SetBkColor(QColor(*look.ground));
            l->SetTransparent(false);
        } else {
            l->SetTransparent(true);
        }
        l->SetTextColor(QColor(look.text));
        l->SetAlignment(look.alignment);
        // kGX, kGY and kGZ have 0 here, which skips face and weight as well as size.
        if (look.fontPx > 0) {
            l->SetFontName(QString::fromUtf16(look.face));
            l->SetFontSize(look.fontPx);
            l->SetFontBold(look.bold);
        }
        // The key is tried first, with fixedText as its default: kDateCaption asks for "DATE" and
        // hands over "Date".
        if (look.key)
            l->SetText(
                GetLangString(QString::fromUtf16(look.key), QString::fromUtf16(look.fixedText)));
        else if (look.fixedText)
            l->SetText(QString::fromUtf16(look.fixedText));
    }
}

// All three sliders get their images here, but only speed and volume get a range and a position.
void view_controls::SetupSliders() {
    for (const skin::slider_skin& s : skin::kSliders) {
        CBitmapSlider* control = slider(s.id);
        control->SetBitmapChannel(s.channel, s.channel_active);
        control->SetBitmapThumb(s.thumb, s.thumb_active);
    }
    // 20 is the middle of 0 to 40, so the slider starts with equal travel both ways.
    speed->SetRange(0, 40);
    speed->SetPos(20);
    speed->SetMargin(0, 0, 0, 0);
    speed->Enable(true);
    speed->update();
    // The range ends at 0 and lies wholly below it; -1875 is again the middle.
    volume->SetRange(-3750, 0);
    volume->SetPos(-1875);
    volume->SetMargin(0, 0, 0, 0);
    volume->Enable(true);
    volume->update();
}

// Uses find, so asking for an unknown id adds nothing to the map. Callers have to expect null.
CUITrackLookButton* view_controls::button(int id) const {
    const auto it = buttons.find(id);
    return it == buttons.end() ? nullptr : it->second;
}

CBitmapSlider* view_controls::slider(int id) const {
    switch (id) {
        case skin::IDC_POSITION_SLIDER:
            return position;
        case skin::IDC_SPEED_SLIDER:
            return speed;
        case skin::IDC_VOLUME_SLIDER:
            return volume;
        default:
            return nullptr;
    }
}

CLabel* view_controls::label(int id) const {
    const auto it = labels.find(id);
    return it == labels.end() ? nullptr : it->second;
}

void view_controls::EnableButton(int id, bool enabled) {
    if (CUITrackLookButton* b = button(id))
        b->setEnabled(enabled);
}

// False for an unknown id too. Qt also reports a button as disabled while a parent widget is
// disabled, whatever EnableButton last set.
bool view_controls::ButtonEnabled(int id) const {
    const CUITrackLookButton* b = button(id);
    return b && b->isEnabled();
}

// PAUSE is not in kGroupA, so it is set in either direction: with false, the eight buttons come on
// and PAUSE goes off.
void view_controls::EnableGroupA(bool pauseEnabled) {
    for (int id : kGroupA)
        EnableButton(id, true);
    EnableButton(skin::IDC_PAUSE, pauseEnabled);
}

// Not the exact reverse of EnableGroupA: PRINT, BACKUP and CAPTURE keep their state, while PAUSE
// is switched off with the rest.
void view_controls::DisableTransport() {
    for (int id : {skin::IDC_PLAY, skin::IDC_BACK_PLAY, skin::IDC_PAUSE, skin::IDC_FIRST,
                   skin::IDC_PLAY_STEP, skin::IDC_BACK_STEP})
        EnableButton(id, false);
}

// The text lasts until the next LayoutControls if the label's row in kLabels has a text of its
// own.
void view_controls::SetLabelText(int id, const QString& text) {
    if (CLabel* l = label(id))
        l->SetText(text);
}

}  // namespace zeb
