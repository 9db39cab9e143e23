// A screen that opens a message box through the core's own box, not its host.
#include "screens/connection/connectionscreen.h"

#include "vantel/infoview.h"
#include "vantel/messagecatalogue.h"
#include "views/viewhost.h"

void refuse()
{
    InfoView::execMessage(buildInfoMessage(InfoView::MESSAGE_ACTION_NOT_ALLOWED_DURING_ACTIVE_LOGGING_SESSION));
}
