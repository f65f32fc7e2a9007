// Preloaded into the wine processes of the Windows tests (scripts/wine-run.sh); never part of the product.
//
// libX11 1.8 makes the thread that reads an X error wait in _XError until no other thread holds the
// display's user lock (XLockDisplay). Wine's X driver holds that lock on its shared GDI display around a
// request and the XSync that checks it, while wined3d's GL thread may be the thread reading the replies of
// that display. When the error it reads is its own (a BadDrawable: wine's present copies into the drawable of
// a window that has none), the GL thread waits for the lock and the lock's holder waits for the
// reply the GL thread no longer reads: the process hangs in the middle of a window call.
//
// Here the user lock does nothing. Every request stays serialised by libX11's own mutex of the display;
// what is lost is only wine keeping other threads' requests out while it traps its own errors, which at
// worst credits another thread's error to the trapped request.
struct _XDisplay;

void XLockDisplay(struct _XDisplay* display) {
    (void)display;
}

void XUnlockDisplay(struct _XDisplay* display) {
    (void)display;
}
