#pragma once

namespace nivra_test {

// Makes sure the process has a Qt application object: socket notifiers,
// timers and queued signals need one. It lives until the process ends.
void ensureApplication();

} // namespace nivra_test
