// A screen that takes a model buffer from the core's buffer table.
#include "screens/loggerview/loggerviewscreen.h"

#include "model/history/sessionhistorybuffer.h"
#include  "vantel/guimodelbuffers.h"

void follow()
{
    GuiModelBuffers::sessionHistory();
}
