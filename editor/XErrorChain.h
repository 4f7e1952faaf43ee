#pragma once
// The plug-in's X error handler in a host (Linux). JUCE opens an X connection of its own
// for the panel's windows and, outside a standalone app, leaves X errors to the process's
// handler: a host's (GDK's ends the process) or Xlib's default (which ends it too). A
// request of JUCE's about a window the host has just destroyed (the focus walk of an
// XEMBED focus-out, the panel's own window destroyed with the host's) then ends the host.
//
// While something holds it, the handler takes every error of the plug-in's own connection
// (written to stderr, counted) and passes every other one to the handler it found. When
// the last hold goes, its connection is synchronised first (errors of requests still on
// their way come here), and the handler it found is put back, unless another one was
// installed over it since: that one stays, ours stays in its chain passing everything on,
// and the module that holds our handler is kept loaded (dlopen with RTLD_NODELETE), so
// that no handler pointer into an unloaded module is ever left behind.
//
// The functions that set the handler and synchronise are passed in: the plug-in passes
// JUCE's (which load libX11 themselves), the tests Xlib's.
#include <X11/Xlib.h>

namespace xerrorchain
{
using SetHandler = XErrorHandler (*)(XErrorHandler);
using Sync = void (*)(Display*, Bool);

// One hold more, on the connection `own`. The first installs the handler (or, when ours
// is still in a chain from an earlier time, takes up its own connection's errors again).
// The thread that sets X handlers (the host's GUI thread).
void hold(Display* own, SetHandler set, Sync sync);

// One hold fewer. The last synchronises `own` when it is still the open connection the
// holds named (`openNow`: what the caller knows to be open now, or nullptr), then leaves
// the host's handler as said above.
void letGo(Display* openNow);

// The handler itself, as installed.
int handle(Display* display, XErrorEvent* error);

// Errors of the plug-in's own connection taken so far, in this process.
int takenCount();
// True while our handler is in the process's chain (installed, or behind another).
bool inChain();
} // namespace xerrorchain
