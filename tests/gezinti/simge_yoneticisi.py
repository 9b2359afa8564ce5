"""The one duty of a window manager that the walks need and Xvfb lacks: iconifying and
restoring a window (ICCCM 4.1.4). A desktop's "minimise" (`xdotool windowminimize`, or a
program's own showMinimized()) only sends a WM_CHANGE_STATE message to the root window;
the window manager unmaps the window and sets its WM_STATE to Iconic, which is what the
program sees. `SimgeYoneticisi` listens on the root window (SubstructureNotify, which any
number of clients may select, so it takes nothing away from the X server's other clients)
and does exactly that; a window mapped again (`xdotool windowmap`) gets WM_STATE Normal.
Through libX11 with ctypes (libx11-6 comes with xdotool)."""

import ctypes
import ctypes.util
import select
import threading

_ISTEMCI_MESAJI, _ESLEME_BILDIRIMI = 33, 19  # ClientMessage, MapNotify
_ALT_YAPI_BILDIRIMI = 1 << 19  # SubstructureNotifyMask
_NORMAL, _SIMGE = 1, 3  # NormalState, IconicState
_PROP_MODE_REPLACE = 0


class _IstemciMesaji(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("l", ctypes.c_long * 5)]


class _EslemeBildirimi(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("event", ctypes.c_ulong), ("window", ctypes.c_ulong),
                ("override_redirect", ctypes.c_int)]


class _Olay(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("istemci", _IstemciMesaji), ("esleme", _EslemeBildirimi),
                ("dolgu", ctypes.c_long * 24)]


class SimgeYoneticisi:
    """Iconifies on request and restores on map, on the X display `ekran` (DISPLAY), in a
    thread of its own until `bitir()`. `simgede` holds the windows it iconified and that
    were not mapped again since."""

    def __init__(self, ekran=None):
        yol = ctypes.util.find_library("X11") or "libX11.so.6"
        x = self.x = ctypes.CDLL(yol)
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XInternAtom.restype = ctypes.c_ulong
        x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        x.XPending.argtypes = [ctypes.c_void_p]
        x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(_Olay)]
        x.XUnmapWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                                      ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
        x.XFlush.argtypes = [ctypes.c_void_p]
        x.XConnectionNumber.argtypes = [ctypes.c_void_p]
        x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.d = x.XOpenDisplay(ekran.encode() if ekran else None)
        if not self.d:
            raise RuntimeError("X ekranı açılamadı")
        self.kok = x.XDefaultRootWindow(self.d)
        self.degisim = x.XInternAtom(self.d, b"WM_CHANGE_STATE", 0)
        self.durum = x.XInternAtom(self.d, b"WM_STATE", 0)
        x.XSelectInput(self.d, self.kok, _ALT_YAPI_BILDIRIMI)
        x.XFlush(self.d)
        self.simgede = set()
        self._dur = False
        self._kilit = threading.Lock()
        self._is = threading.Thread(target=self._dinle, daemon=True)
        self._is.start()

    def _durum_yaz(self, pencere, durum):
        veri = (ctypes.c_long * 2)(durum, 0)
        self.x.XChangeProperty(self.d, pencere, self.durum, self.durum, 32, _PROP_MODE_REPLACE, veri, 2)

    def _dinle(self):
        olay = _Olay()
        baglanti = self.x.XConnectionNumber(self.d)
        while not self._dur:
            with self._kilit:
                bekleyen = self.x.XPending(self.d)
            if not bekleyen:
                select.select([baglanti], [], [], 0.2)
                continue
            with self._kilit:
                self.x.XNextEvent(self.d, ctypes.byref(olay))
                if olay.type == _ISTEMCI_MESAJI and olay.istemci.message_type == self.degisim and \
                        olay.istemci.l[0] == _SIMGE:
                    w = olay.istemci.window
                    self.x.XUnmapWindow(self.d, w)
                    self._durum_yaz(w, _SIMGE)
                    self.simgede.add(w)
                    self.x.XFlush(self.d)
                elif olay.type == _ESLEME_BILDIRIMI and olay.esleme.window in self.simgede:
                    w = olay.esleme.window
                    self._durum_yaz(w, _NORMAL)
                    self.simgede.discard(w)
                    self.x.XFlush(self.d)

    def bitir(self):
        self._dur = True
        self._is.join(5)
        with self._kilit:
            self.x.XCloseDisplay(self.d)
