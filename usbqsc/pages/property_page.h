#pragma once
// A page of the utility's property sheet. Its controls are made when the page is first
// shown (OnInitDialog runs then); every showing, the first included, runs OnSetActive.
#include <QWidget>

#include "usbqsc/pages/utility_state.h"

namespace usbqsc {

class PropertyPage : public QWidget {
    Q_OBJECT
public:
    PropertyPage(UtilityState& state, UtilityServices& services, QWidget* parent = nullptr)
        : QWidget(parent), state_(state), services_(services) {}

    // The page is being shown: made the first time, then activated.
    void Activate();
    bool Made() const { return made_; }
    // The page's window exists (the Configuration page's from the start).
    void Make();

protected:
    virtual void OnInitDialog() = 0;  // makes the controls and does the first-display work
    virtual void OnSetActive() {}

    UtilityState& state_;
    UtilityServices& services_;

private:
    bool made_ = false;
};

}  // namespace usbqsc
