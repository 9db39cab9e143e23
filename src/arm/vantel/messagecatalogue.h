#pragma once

#include "vantel/infoview.h"

#include <QStringList>

namespace nivra_ui {

// The catalogue entry of an id; unknown ids give an empty box with a Close
// key under the unexpected-error id. Nothing is translated or filled in.
InfoMessage buildInfoMessage(InfoView::MESSAGE id);
// The message with its text translated and its placeholders filled in
// list order; title and headline are translated at display.
InfoMessage formatInfoMessage(const InfoMessage& message, const QStringList& args);

} // namespace nivra_ui
