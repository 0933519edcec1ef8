/*
 * Makes a page once, then runs OnSetActive on every activation.
 */
#include "usbqsc/pages/property_page.h"

namespace usbqsc {

void PropertyPage::Make() {
    if (made_) return;
    made_ = true;
    OnInitDialog();
}

void PropertyPage::Activate() {
    Make();
    OnSetActive();
}

}  // namespace usbqsc
