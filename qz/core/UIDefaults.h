// qz::UIDefaults: the settings of a UI context that widgets fall back to when their own value is unset
// (qz::currentDefaults). Each field's meaning lies with the widgets that read it.
#pragma once

#include <cstdint>

namespace qz {

struct UIDefaultsPair {
    uint16_t first;
    uint16_t second;
};

// Two switches in one 16-bit word (the first in the low byte): 257 has both on.
struct UIDefaultsFlagPair {
    uint8_t first;
    uint8_t second;
};

struct UIDefaults {
    // Retained draw lists in use ("DL Cache"); while off, the paint properties carry the frame flag.
    uint8_t drawListCache = 1;
    uint16_t cssSizes[3] = {128, 128, 256};
    uint8_t frameCounterOverlay = 0;
    uint32_t overlaySettings = 0;
    int32_t overlayPosition[2] = {0, 0};
    uint8_t showStatistics = 0;
    uint8_t statisticsFlag = 0;
    uint16_t statisticsMode = 6;
    int16_t reserved0 = 20;
    uint8_t arrowKeyNavigation = 0; // arrow keys move the focus
    uint8_t gamepadTabNavigation = 0;
    uint16_t valueEditorMode = 0;
    double timeScale = 1.0;
    double progressSpinnerPeriod = 0.75;
    // Window resize border at 96 DPI by pointer kind: mouse, touch.
    UIDefaultsPair resizeBorderWidths = {10, 40};
    // Docking drags at 96 DPI, mouse and touch: the travel that tears a docked window out, and the one that
    // arms the drag of a floating window moved by its title bar.
    UIDefaultsPair dockDragThreshold = {10, 40};
    UIDefaultsPair dockSecondaryDragThreshold = {5, 20};
    double maximizeDuration = 0.4; // seconds
    double restoreDuration = 0.4;
    int32_t maximizeEasing = 25; // jx::Easing
    int32_t restoreEasing = 25;
    double tabShowDuration = 0.5;
    double tabHideDuration = 0.5;
    int32_t tabEasing[2] = {25, 25};
    double dockHoverDelay = 1.0;        // s a docking target under the current one must be rested on
    double dockAnimationDuration = 0.2; // edge buttons and dock fades, s
    int32_t dockAnimationEasing = 9;    // jx::Easing
    double dockIndicatorDurations[3] = {0.3, 0.3, 0.3}; // dock region preview show, hide; s
    int32_t listEasing = 5;
    double listAnimationDuration = 0.25;
    int32_t listAnimationEasing = 5;
    double toggleDuration = 0.35;
    int32_t toggleEasing = 17;
    UIDefaultsPair gapGrabWidth = {9, 40}; // box-layout gap zone at 96 DPI: mouse, touch
    // Box-layout gap highlight, s: hover delay, fade-in, fade-out.
    double gapHoverTimes[3] = {0.22, 0.1, 0.14};
    int32_t defaultDockSize = 350; // preferred size of docked windows and splits at 96 DPI
    double reserved3 = 0.4;
    UIDefaultsPair reserved4 = {6, 6};
    uint16_t reserved5 = 20;
    double longClickDelay = 0.8; // seconds
    double reserved6[2] = {0.05, 0.25};
    double multiClickInterval = 1.0; // seconds
    int32_t multiClickDistance = 20; // at 96 DPI
    int32_t reserved7 = 20;
    double widgetScaleStep = 0.125;
    int32_t scrollStep = 40;
    int32_t dragDistanceX = 6;
    int32_t dragDistanceY = 20;
    double scrollOptions = 1.0;
    uint16_t reserved8 = 0;
    uint8_t reserved9 = 0;
    // Menus, s: hovering a sub-menu row opens it after [0]; leaving it closes the open one after [1].
    double subMenuDelays[2] = {0.3, 0.17};
    UIDefaultsPair menuSizes = {4, 10};
    uint8_t menuFitContent = 1; // an open menu widens to the widest row it has shown
    int32_t menuMaxWidth = 0;   // at 96 DPI; 0 unlimited
    uint16_t menuMode = 0;
    uint8_t menuBarFlag = 1;
    double buttonDurations[2] = {0.5, 0.1};
    double comboWheelStep = 0.5; // wheel notches that move a closed combo box by one item
    double typeAheadReset = 1.0; // seconds of quiet after which type-to-search starts a new text
    // Slider thumb animation of a press beside the thumb: duration (s) and easing.
    double sliderDuration = 0.15;
    int32_t sliderEasing = 9;
    // A new slider's options: low byte drag direct, high byte wheel.
    UIDefaultsFlagPair sliderOptions = {1, 1};
    uint8_t scrollBarTrackClickMode = 0; // ScrollbarTrackClickMode: 0 page-jump, 1 jump-to-position
    // Scroll bars, s: track-repeat delay and interval, value animation of a track click.
    double scrollBarDurations[3] = {0.5, 0.1, 0.15};
    int32_t scrollBarEasing = 9;
    // A new scroll bar's options: low byte wheel, high byte hide full thumb; then its animate option.
    UIDefaultsFlagPair scrollBarOptions = {1, 1};
    uint8_t scrollBarAnimate = 1;
    // Overlay auto-hide bars of scroll containers: fade-out duration (s) and its delay after a scroll (ms).
    double scrollBarFadeDuration = 0.4;
    int32_t scrollBarFadeDelayMs = 1500;
    uint8_t tooltipFollowsPointer = 1;
    // Tooltips at 96 DPI: pointer offset x, y; gap beside a widget.
    int32_t tooltipValues[3] = {20, 25, 3};
    // Tooltips, s: auto-close, show delay, hide delay, quick show delay, quick window after a close.
    double tooltipTimes[5] = {7.0, 1.0, 0.15, 0.01, 0.4};
    UIDefaultsPair tooltipSize = {50, 60};   // move tolerance of fixed tooltips (96 DPI), width limit factor
    double tooltipDurations[2] = {0.1, 0.1}; // fade in, fade out
    uint16_t popupScreenMargin = 4;          // at 96 DPI
    uint8_t popupViewportMode = 1;           // 1 a native window of its own when needed, 2 always, 3 never
    uint8_t ignoreWindowFocus = 0;           // native window focus changes leave the active viewport alone
    // Popups, menus, windows, message dialogs and drag previews may get native windows of their own (when
    // the platform offers them); off keeps every one of them inside the window it belongs to.
    uint8_t separateNativeWindows = 1;
    UIDefaultsPair columnGrabWidth = {8, 30}; // list column boundary zone at 96 DPI: mouse, touch
    // Style images wider or taller than these (pixels; 0 no limit) get a texture of their own rather than
    // a place in the shared atlas.
    int32_t largestAtlasImageWidth = 0;
    int32_t largestAtlasImageHeight = 0;
};

} // namespace qz
