#pragma once

namespace qv::web {

// Sets up the web engine for this process; called before the application object is made, since
// the engine reads its settings when it starts. The engine's sandbox refuses to start for root
// and then ends the whole program; the program runs as root in its usual set-up, so for root
// alone the sandbox is left off. Every other user keeps it.
void prepareEngine();

} // namespace qv::web
