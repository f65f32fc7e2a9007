// The dock tree: qz::QZDockContainer is the docking area of a main window, its docked tool windows sit in
// split layouts (qz::QZDockSubLayout) that remove themselves when emptied and dissolve into their single
// child; windows dock along the container's outer edges, whose four target buttons show during a drag.
#pragma once

#include "qz/core/WidgetSafePtr.h"
#include "qz/widgets/QZBoxLayout.h"
#include "qz/widgets/QZButton.h"

#include <cstdint>

namespace qz {

class AnimationObject;
class QZDockWindow;
class QZDockTabContainer;

// Where a window docks against a target; 1, 2, 4 and 8 are also the gravity bits of that edge.
namespace DockSide {
inline constexpr int32_t Left = 1;
inline constexpr int32_t Right = 2;
inline constexpr int32_t Top = 4;
inline constexpr int32_t Bottom = 8;
inline constexpr int32_t Centre = 16; // join the target as a tab
inline constexpr int32_t All = 31;
} // namespace DockSide

// When a split layout removes itself: "never", "zero" (when its last child leaves) or "one" (it dissolves
// into its one remaining child, and goes when none is left).
namespace DockAutoDelete {
inline constexpr int32_t Never = 0;
inline constexpr int32_t Zero = 1;
inline constexpr int32_t One = 2;
} // namespace DockAutoDelete

// The default dock size at the widget's DPI (0 and unset values pass unscaled).
int32_t scaledDockSize(const QZWidget* widget);
// The square of a distance at 96 DPI, scaled once to the widget's DPI.
int64_t scaledDockSquare(const QZWidget* widget, int32_t distance);

// 0 (x) for the left and right sides, 1 (y) for top and bottom.
inline int32_t dockSideAxis(int32_t side) noexcept {
    return (side == DockSide::Top || side == DockSide::Bottom) ? 1 : 0;
}

// Application thread only.
class QZDockSubLayout : public QZBoxLayout {
    QZOBJECT(QZDockSubLayout, QZBoxLayout)

public:
    QZDockSubLayout();

    // An auto-delete container window is dissolved into this layout (its content moves here, the window
    // closes); a dock window is marked docked.
    void addChildRelative(QZWidget* child, int32_t relation, QZWidget* reference, uint32_t info) override;
    void onChildRemovedDone(QZWidget* child, uint32_t info) override;
    // A dying layout closes its gap in its parent split, or lets that parent go instead when it would be
    // left empty; false (deleted at once) everywhere else.
    bool animateHide() override;
    // Fixed: 20 px minimum, the default dock size preferred, independent of the children.
    PreferredSize getPreferredContentSize(uint32_t available) override;

    // Dissolves or removes the layout when the rules of its mode say so; emptied layouts leave the tree
    // at once and are deleted after the frame.
    void checkCollapse();
    // Fades the layout in or out over the dock animation time; a layout faded out completely loses its
    // children (the container's root layout resets the container).
    static void fade(QZDockSubLayout* layout, bool show);
    void onFadeDone(AnimationObject* animation, bool aborted);

    int32_t autoDelete = DockAutoDelete::Never;
};

// A new, unparented split layout with the mode.
QZDockSubLayout* createDockSubLayout(int32_t mode);

// Application thread only.
class QZDockContainer : public QZWidget {
    QZOBJECT(QZDockContainer, QZWidget)

public:
    // A docking target button: one of the container's edge buttons or of a drag's cross.
    class QZDockSlotButton : public QZButton {
        QZOBJECT(QZDockSlotButton, QZButton)

    public:
        // Fades out over the dock animation time and is deleted then.
        bool animateHide() override;
        // A button the style sheet leaves unsized is 26 px square.
        PreferredSize getPreferredSize(uint32_t available) override;

        WidgetSafePtrT<QZWidget> target;
        int32_t side = 0;
        bool edge = false;
    };

    QZDockContainer();
    // The member layouts leave the tree before the children are deleted.
    ~QZDockContainer() override;

    void onResized(int32_t oldWidth, int32_t oldHeight) override;
    // Children added to the container go into mainLayout.
    QZWidget* getContentRoot(QZWidget* child) override;

    // Docks the window along one outer edge (side 1, 2, 4 or 8) of the whole dock area; any other side, or
    // a container whose root layout holds no split, changes nothing.
    void dockAtEdge(QZDockWindow* window, int32_t side);
    void showEdgeButtons();
    void hideEdgeButtons();

    QZDockSubLayout rootLayout;
    // The content root; window sets call it the DockContainerMain.
    QZDockSubLayout mainLayout;
    WidgetSafePtrT<QZWidget> edgeButtonLeft;
    WidgetSafePtrT<QZWidget> edgeButtonTop;
    WidgetSafePtrT<QZWidget> edgeButtonRight;
    WidgetSafePtrT<QZWidget> edgeButtonBottom;

private:
    void showEdgeButton(int32_t side, const jx::RectT<int32_t>& r, WidgetSafePtrT<QZWidget>& slot);
    // A mode-one split along the axis, last in rootLayout, wrapping `inner` (moved there).
    QZDockSubLayout* wrapRootChild(QZWidget* inner, int32_t axis);
};

// Starts the widget's show or hide animation in its parent box layout (the hide deletes it at the end).
void showInLayoutAnimated(QZWidget* widget);
void hideInLayoutAnimated(QZWidget* widget);
// Fades the widget in and then each ancestor while that ancestor is a split layout.
void fadeInDockChain(QZWidget* widget);

// Lookups; each answers null when there is none.
QZDockContainer* findDockContainer(QZWidget* widget);
QZDockSubLayout* findDockSubLayout(QZWidget* widget);
QZDockSubLayout* findOutermostDockSubLayout(QZWidget* widget);
QZDockSubLayout* getParentDockSubLayout(QZWidget* widget);
// The dock tab group whose page the widget is.
QZDockTabContainer* getDockTabContainer(QZWidget* widget);
bool isDockContainerWindow(const QZWidget* widget);
bool isDockSubLayout(const QZWidget* widget);

} // namespace qz
