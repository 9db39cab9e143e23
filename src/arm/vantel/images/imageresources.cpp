#include "images/imageresources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE declares the registration function of the resource file
// where it is used, so this stays in the global namespace.
static void registerImages()
{
    Q_INIT_RESOURCE(vantelimages);
}

namespace nivra_ui {

void ensureImageResources()
{
    static const bool registered = (registerImages(), true);
    (void)registered;
}

} // namespace nivra_ui
