"""What the two-process tests share: a running instance of the headless harness, and the
kavilo program itself."""

import os
import socket
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "destek"))
from surec_ciktisi import SurecCiktisi  # noqa: E402


class Sunucu:
    """A running `sun` (or `dusman`) process of the harness on `adres`; its output is read
    after it ends."""

    def __init__(self, kosucu, ev, adres, komut="sun", ek=()):
        self.cikti = SurecCiktisi()
        self.p = subprocess.Popen([kosucu, komut, "--ev", ev, "--adres", adres, *ek],
                                  stdout=self.cikti.dosya, stderr=subprocess.STDOUT)
        son = time.time() + 20
        while time.time() < son:
            if "HAZIR" in self.cikti.oku():
                return
            if self.p.poll() is not None:
                break
            time.sleep(0.05)
        self.durdur()
        raise AssertionError("sunucu başlamadı: " + self.metin)

    def durdur(self):
        """Ends the process (if it still runs) and gives what it printed; again: the same."""
        if self.cikti.kapali:
            return self.metin
        if self.p.poll() is None:
            self.p.terminate()
            self.p.wait(10)
        self.metin = self.cikti.kapat()
        return self.metin


def bos_port():
    """A loopback TCP port that was free a moment ago."""
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    p = s.getsockname()[1]
    s.close()
    return p


class Kavilo:
    """The kavilo program itself (offscreen) with the home folder `ev`, binding its LAN
    ports on `adres` and sending discovery beacons to `hedef` (KAVILO_KESIF_HEDEFI). Every
    line it writes is kept with the monotonic time it arrived."""

    def __init__(self, program, ev, adres, hedef):
        ortam = dict(os.environ)
        ortam.update({
            "HOME": ev,
            "XDG_DATA_HOME": os.path.join(ev, ".local", "share"),
            "XDG_CONFIG_HOME": os.path.join(ev, ".config"),
            "XDG_CACHE_HOME": os.path.join(ev, ".cache"),
            "KAVILO_TEKIL_PORT": str(bos_port()),
            "KAVILO_LAN_ADRESI": adres,
            "KAVILO_KESIF_HEDEFI": hedef,
            "QT_QPA_PLATFORM": "offscreen",
        })
        self.adres = adres
        self.kilit = threading.Lock()
        self.satirlar = []
        self.p = subprocess.Popen([os.path.abspath(program)], cwd=ev, env=ortam, stdout=subprocess.PIPE,
                                  stderr=subprocess.STDOUT)
        self.okuyucu = threading.Thread(target=self._oku, daemon=True)
        self.okuyucu.start()

    def _oku(self):
        for ham in self.p.stdout:
            satir = ham.decode("utf-8", "replace").rstrip("\n")
            with self.kilit:
                self.satirlar.append((time.monotonic(), satir))

    def isaret(self):
        """A mark: the number of lines so far (for `bekle(..., sonra=...)`)."""
        with self.kilit:
            return len(self.satirlar)

    def bul(self, parca, sonra=0):
        """Every (time, line) from line `sonra` on that holds `parca` (a str) or matches
        it (a compiled pattern)."""
        with self.kilit:
            l = self.satirlar[sonra:]
        if isinstance(parca, str):
            return [(t, s) for t, s in l if parca in s]
        return [(t, s) for t, s in l if parca.search(s)]

    def bekle(self, parca, zaman=20.0, sonra=0):
        """The first (time, line) from line `sonra` on that holds `parca`; None when none
        came within `zaman` seconds or the program ended."""
        son = time.monotonic() + zaman
        while True:
            l = self.bul(parca, sonra)
            if l:
                return l[0]
            if time.monotonic() > son or self.p.poll() is not None:
                return None
            time.sleep(0.01)

    def metin(self):
        with self.kilit:
            return "\n".join(s for _, s in self.satirlar)

    def cpu_saniye(self):
        """User plus system CPU time of the process so far, in seconds."""
        with open(f"/proc/{self.p.pid}/stat") as f:
            alanlar = f.read().rsplit(")", 1)[1].split()
        return (int(alanlar[11]) + int(alanlar[12])) / os.sysconf("SC_CLK_TCK")

    def oldur(self):
        """Kills the program (SIGKILL) and waits for it."""
        if self.p.poll() is None:
            self.p.kill()
        self.p.wait(10)
        self.okuyucu.join(5)
        self.p.stdout.close()
