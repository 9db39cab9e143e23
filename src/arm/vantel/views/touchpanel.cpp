/*
 * Gives the panel's device size as the shared form's 480 by 272.
 */
#include "views/touchpanel.h"

#include "views/viewform.h"

namespace nivra_ui {

TouchPanel::~TouchPanel() = default;

QSize TouchPanel::deviceSize()
{
    return QSize(ViewForm::WIDTH, ViewForm::HEIGHT);
}

} // namespace nivra_ui
