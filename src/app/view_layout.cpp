// The main view's controls: which exist, where they sit, how they look; the background painting
// and the mouse forwarding that lets the user drag the frame by the background.

#include <QCheckBox>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QTreeWidget>
#include <QWindow>
#include <array>

#include "app/main_view.h"
#include "app/view_ids.h"
#include "controls/bitmap_slider.h"
#include "controls/label.h"
#include "controls/skin_layout.h"
#include "controls/ui_track_look_button.h"
#include "display/video_wnd.h"
#include "lang/lang_string.h"
#include "views/c_vela_chart.h"
#include "views/map_view.h"

namespace zeb {

namespace {

using namespace view_id;

// How one label looks and what the layout writes into it.
struct label_look {
    int id;
    skin::rect_px rect;
    int fontPx;  // 0: keep the label's default font
    bool bold;
    const char16_t* face;
    QRgb text;
    std::optional<QRgb> ground;  // none: clear, the background shows through
    const char16_t* key;         // language key of the text, or null
    const char16_t* fixedText;   // the text (or the key's default), or null: none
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

QRect ToRect(const skin::rect_px& r) {
    return QRect(r.left, r.top, r.width, r.height);
}

constexpr QRgb kListGround = qRgb(63, 63, 63);
constexpr QRgb kListText = qRgb(162, 162, 162);
constexpr QRgb kListCheckFrame = qRgb(150, 150, 150);
constexpr std::array<int, 3> kColumnWidths{100, 100, 102};

}  // namespace

void C_vela_eye_player_exe_view::CreateControls() {
    for (const skin::button_skin& b : skin::kButtons) {
        auto* control = new CUITrackLookButton(b.id, this);
        m_buttons[b.id] = control;
    }
    m_position = new CBitmapSlider(skin::IDC_POSITION_SLIDER, this);
    m_speed = new CBitmapSlider(skin::IDC_SPEED_SLIDER, this);
    m_volume = new CBitmapSlider(skin::IDC_VOLUME_SLIDER, this);
    m_list = new QTreeWidget(this);
    m_list->installEventFilter(this);
    m_checkAll = new QCheckBox(this);
    m_checkAll->setFocusPolicy(Qt::NoFocus);
    // Labels last: they lie over the controls they overlap and let the mouse through to them.
    for (const label_look& look : kLabels)
        m_labels[look.id] = new CLabel(this);

    connect(m_list, &QTreeWidget::itemSelectionChanged, this,
            &C_vela_eye_player_exe_view::OnRecordItemChanged);
    connect(m_list, &QTreeWidget::itemDoubleClicked, this,
            &C_vela_eye_player_exe_view::OnRecordDoubleClick);
    connect(m_checkAll, &QCheckBox::clicked, this, &C_vela_eye_player_exe_view::OnCheckAll);
}

void C_vela_eye_player_exe_view::LoadButtonSkins() {
    for (const skin::button_skin& b : skin::kButtons)
        m_buttons.at(b.id)->SetImages(b.normal, b.hover, b.disabled, b.pressed);
}

void C_vela_eye_player_exe_view::LayoutControls() {
    for (const skin::button_skin& b : skin::kButtons) {
        CUITrackLookButton* control = m_buttons.at(b.id);
        if (!control->HasRegion())
            control->SetRegion(QRegion(0, 0, b.rect.width, b.rect.height));
        control->setGeometry(ToRect(b.rect));
        // MINIMIZE, EXIT, OPEN and ADD keep the state they were made with: enabled.
        if (!b.initially_enabled)
            control->setEnabled(false);
    }
    for (const skin::slider_skin& s : skin::kSliders)
        slider(s.id)->setGeometry(ToRect(s.rect));
    m_list->setGeometry(ToRect(skin::kRecordList));
    for (const label_look& look : kLabels)
        m_labels.at(look.id)->setGeometry(ToRect(look.rect));
    m_checkAll->setGeometry(ToRect(skin::kTickAll));
    LayoutRecordList();
    StyleLabels();
    if (m_previewVideo)
        PlacePreview(true);
}

void C_vela_eye_player_exe_view::CreateVideoWindows() {
    m_mainVideo = new CVideoWnd(this);
    m_mainVideo->setWindowTitle(u"Video Window"_qs);
    m_previewVideo = new CVideoWnd(this);
    m_previewVideo->setWindowTitle(u"Preview Window"_qs);
    for (CVideoWnd* window : {m_mainVideo, m_previewVideo}) {
        window->setGeometry(QRect());
        window->InitDisplay(0, this);
        window->Redraw();
    }
    m_mainVideo->Redraw();
}

// The preview window shares its place with the map: 320 x 240 while it is used, 0 x 0 while the
// map is.
void C_vela_eye_player_exe_view::PlacePreview(bool shown) {
    m_previewVideo->setGeometry(skin::kPreviewArea.left, skin::kPreviewArea.top,
                                shown ? skin::kIdleWidth : 0, shown ? skin::kIdleHeight : 0);
    m_previewVideo->show();
}

void C_vela_eye_player_exe_view::LayoutRecordList() {
    m_list->setColumnCount(static_cast<int>(kColumnWidths.size()));
    m_list->setHeaderLabels({u"DATE"_qs, u"TIME"_qs, u"CONDITIONS"_qs});
    m_list->setHeaderHidden(true);
    m_list->setRootIsDecorated(false);
    m_list->setItemsExpandable(false);
    m_list->setUniformRowHeights(true);
    m_list->setAllColumnsShowFocus(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->header()->setStretchLastSection(false);
    for (size_t c = 0; c < kColumnWidths.size(); ++c)
        m_list->setColumnWidth(static_cast<int>(c), kColumnWidths[c]);
    QPalette palette = m_list->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Base, QColor(kListGround));
        // The check boxes' frames are drawn from the window colour, a shade darker: a lighter
        // window colour keeps them visible on the list's ground.
        palette.setColor(group, QPalette::Window, QColor(kListCheckFrame));
        palette.setColor(group, QPalette::Text, QColor(kListText));
    }
    // The selection stays visible while the list does not have the focus.
    palette.setColor(QPalette::Inactive, QPalette::Highlight,
                     palette.color(QPalette::Active, QPalette::Highlight));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     palette.color(QPalette::Active, QPalette::HighlightedText));
    m_list->setPalette(palette);
    m_list->setAutoFillBackground(true);
}

void C_vela_eye_player_exe_view::StyleLabels() {
    for (const label_look& look : kLabels) {
        CLabel* l = m_labels.at(look.id);
        if (look.ground) {
            l->SetBkColor(QColor(*look.ground));
            l->SetTransparent(false);
        } else {
            l->SetTransparent(true);
        }
        l->SetTextColor(QColor(look.text));
        l->SetAlignment(look.alignment);
        if (look.fontPx > 0) {
            l->SetFontName(QString::fromUtf16(look.face));
            l->SetFontSize(look.fontPx);
            l->SetFontBold(look.bold);
        }
        if (look.key)
            l->SetText(
                GetLangString(QString::fromUtf16(look.key), QString::fromUtf16(look.fixedText)));
        else if (look.fixedText)
            l->SetText(QString::fromUtf16(look.fixedText));
    }
}

// The map is a frameless window of its own that the frame owns and keeps over the view's map
// place. A web view inside the frame would make the toolkit compose the whole frame through
// OpenGL on every repaint, so that each picture of a playing recording would cost a composition
// of 1024 x 768 pixels; on its own it is composed only when the map changes.
//
// On Wayland a client cannot place a window of its own, so there the map is a child of the
// frame instead and pays for the composition.
void C_vela_eye_player_exe_view::CreateMapAndChart() {
    if (QGuiApplication::platformName().startsWith(u"wayland"_qs)) {
        m_map = std::make_unique<MapView>(window());
    } else {
        // Not a child of the frame in the toolkit's sense either: a web view marks every widget
        // it is parented to as composed through OpenGL. The frame is its transient parent.
        m_map = std::make_unique<MapView>(nullptr);
        m_map->setAttribute(Qt::WA_ShowWithoutActivating);
        m_map->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    }
    m_map->hide();
    PlaceMap();
    m_map->OnInitialUpdate();
    if (window() != this)
        window()->installEventFilter(this);
    m_chart = new CVelaChart(this);
    m_chart->setGeometry(ToRect(skin::kChart));
    m_chart->m_rangeMin = 0;
    m_chart->m_rangeMax = 620;
    m_chart->installEventFilter(this);
    m_chart->show();
}

void C_vela_eye_player_exe_view::PlaceMap() {
    const QPoint place(skin::kPreviewArea.left, skin::kPreviewArea.top);
    const QPoint at = m_map->isWindow() ? mapToGlobal(place) : mapTo(window(), place);
    m_map->setGeometry(QRect(at, QSize(m_mapWidth, m_mapHeight)));
}

void C_vela_eye_player_exe_view::ShowMap(bool shown) {
    m_mapWanted = shown;
    if (shown && window()->isVisible() && !window()->isMinimized()) {
        PlaceMap();
        if (m_map->isWindow()) {
            m_map->winId();  // makes its platform window, to which the frame's is the parent
            if (m_map->windowHandle() && window()->windowHandle())
                m_map->windowHandle()->setTransientParent(window()->windowHandle());
        }
        m_map->show();
    } else {
        m_map->hide();
    }
}

// The map window follows the frame: moved with it, hidden while the frame is hidden or
// minimised, shown again with it when the view wants it.
void C_vela_eye_player_exe_view::FollowFrame(QEvent::Type type) {
    switch (type) {
        case QEvent::Move:
        case QEvent::Resize:
            if (m_map->isVisible())
                PlaceMap();
            break;
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::WindowStateChange:
            ShowMap(m_mapWanted);
            break;
        default:
            break;
    }
}

void C_vela_eye_player_exe_view::SetupSliders() {
    for (const skin::slider_skin& s : skin::kSliders) {
        CBitmapSlider* control = slider(s.id);
        control->SetBitmapChannel(s.channel, s.channel_active);
        control->SetBitmapThumb(s.thumb, s.thumb_active);
    }
    m_speed->SetRange(0, 40);
    m_speed->SetPos(20);
    m_speed->SetMargin(0, 0, 0, 0);
    m_speed->Enable(true);
    m_speed->update();
    m_volume->SetRange(-3750, 0);
    m_volume->SetPos(-1875);
    m_volume->SetMargin(0, 0, 0, 0);
    m_volume->Enable(true);
    m_volume->update();
}

void C_vela_eye_player_exe_view::paintEvent(QPaintEvent*) {
    if (!m_background)
        m_background = m_loader(kBackgroundResource);
    if (m_background->isNull())
        return;  // no image: the background stays unpainted
    QPainter painter(this);
    // The source is in the image's own pixels: twice the view's on a dense screen.
    const qreal ratio = m_background->devicePixelRatio();
    painter.drawImage(QRectF(rect()), *m_background,
                      QRectF(0, 0, width() * ratio, height() * ratio));
}

void C_vela_eye_player_exe_view::ForwardToFrame(QMouseEvent* event) {
    QWidget* frame = window();
    if (frame == this)
        return;
    const QPointF at = mapTo(frame, event->position().toPoint());
    QMouseEvent forwarded(event->type(), at, event->globalPosition(), event->button(),
                          event->buttons(), event->modifiers(), event->pointingDevice());
    QCoreApplication::sendEvent(frame, &forwarded);
}

// The view does nothing else with these events; they are accepted here so that Qt does not pass
// them to the frame a second time.
void C_vela_eye_player_exe_view::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        setFocus(Qt::MouseFocusReason);
        ForwardToFrame(event);
    }
    event->accept();
}

void C_vela_eye_player_exe_view::mouseMoveEvent(QMouseEvent* event) {
    ForwardToFrame(event);
    event->accept();
}

void C_vela_eye_player_exe_view::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        ForwardToFrame(event);
    event->accept();
}

}  // namespace zeb
