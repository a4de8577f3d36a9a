// UToolkitAlert: the plain modal box behind the foundation's "ERROR" and
// "DEBUG" reports once a display is open: caution icon, the text, one "OK".
// Its loop handles window input and the platform queue (so sockets and
// timers keep queueing their messages) but runs no framework message: the
// report may come from deep inside any operation, which must not be
// re-entered.
#pragma once

namespace UToolkitAlert {
void Show(const char* caption, const char* text);
}
