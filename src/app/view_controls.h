#pragma once
// The child controls of the main view and their looks: which exist, where they sit, their skins,
// fonts and colours, the preview window's two sizes and the enabled states of the transport
// buttons.
//
// Thread: user-interface thread only. Ownership: every control is a child of the view (Qt's
// parent ownership) and lives as long as it, except the two video windows, which the view
// destroys in its tear-down once the player has stopped its display threads, and the map, which
// the view owns. This holds plain pointers to all of them.

#include <QString>
#include <QWidget>
#include <map>

class QCheckBox;
class QTreeWidget;

namespace zeb {

class CBitmapSlider;
class CLabel;
class CUITrackLookButton;
class CVelaChart;
class CVideoWnd;
class MapView;

struct view_controls {
    // Made in this order, each as a child of `view`: the stacking of overlapping controls
    // follows it (labels lie over the controls under them).
    void CreateVideoWindows(QWidget* view);
    void CreateControls(QWidget* view);
    void CreateChart(QWidget* view);

    // Every image button's four images.
    void LoadButtonSkins();
    // Places, sizes and styles every control; the record list's own looks are the list panel's.
    void LayoutControls();
    // The sliders' images, ranges and starting positions.
    void SetupSliders();

    CUITrackLookButton* button(int id) const;
    CBitmapSlider* slider(int id) const;
    CLabel* label(int id) const;

    void EnableButton(int id, bool enabled);
    bool ButtonEnabled(int id) const;
    // The buttons every transport command enables (group A), and PAUSE as given.
    void EnableGroupA(bool pauseEnabled);
    // PLAY, BACK PLAY, PAUSE, FIRST, PLAY STEP and Back Step off.
    void DisableTransport();
    // A label repaints itself when its text changes, and only then.
    void SetLabelText(int id, const QString& text);
    // The preview window shares its place with the map: 320 x 240 while it is used, 0 x 0
    // while the map is.
    void PlacePreview(bool shown);

    std::map<int, CUITrackLookButton*> buttons;
    CBitmapSlider* position = nullptr;
    CBitmapSlider* speed = nullptr;
    CBitmapSlider* volume = nullptr;
    std::map<int, CLabel*> labels;
    QTreeWidget* list = nullptr;
    QCheckBox* checkAll = nullptr;
    CVideoWnd* mainVideo = nullptr;     // "Video Window", 640 x 480
    CVideoWnd* previewVideo = nullptr;  // "Preview Window", 320 x 240
    CVelaChart* chart = nullptr;
    MapView* map = nullptr;  // the view's map window, once made

  private:
    void StyleLabels();
};

}  // namespace zeb
