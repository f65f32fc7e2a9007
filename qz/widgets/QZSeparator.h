// qz::QZSeparator: a line that follows its parent's axis (or its own), styled by the class "x" or "y".
#pragma once

#include "qz/core/QZWidget.h"

namespace qz {

class QZSeparator : public QZWidget {
    QZOBJECT(QZSeparator, QZWidget)

public:
    QZSeparator();

    void onAddedToParent(uint32_t info) override;
    // The parent's axis while following it and placed, else its own.
    int32_t getAxis() const override;
    // Sets its own axis.
    void setAxis(int32_t axis) override;
    void setFollowParentAxis(bool on);
    bool getFollowParentAxis() const noexcept { return (axisBits & kFollowParent) != 0; }
    void updateAxisClass();

private:
    static constexpr uint8_t kOwnAxis = 0x1;
    static constexpr uint8_t kFollowParent = 0x2;
    uint8_t axisBits = kFollowParent;
};

} // namespace qz
