"""What the two-process tests share: a running instance of the headless harness."""

import subprocess
import tempfile
import time


class Sunucu:
    """A running `sun` (or `dusman`) process of the harness on `adres`; its output is read
    after it ends."""

    def __init__(self, kosucu, ev, adres, komut="sun", ek=()):
        self.cikti = tempfile.TemporaryFile(mode="w+")
        self.p = subprocess.Popen([kosucu, komut, "--ev", ev, "--adres", adres, *ek],
                                  stdout=self.cikti, stderr=subprocess.STDOUT, text=True)
        son = time.time() + 20
        while time.time() < son:
            self.cikti.seek(0)
            if "HAZIR" in self.cikti.read():
                return
            if self.p.poll() is not None:
                break
            time.sleep(0.05)
        self.durdur()
        raise AssertionError("sunucu başlamadı: " + self.metin)

    def durdur(self):
        """Ends the process (if it still runs) and gives what it printed; again: the same."""
        if self.cikti.closed:
            return self.metin
        if self.p.poll() is None:
            self.p.terminate()
            self.p.wait(10)
        self.cikti.seek(0)
        self.metin = self.cikti.read()
        self.cikti.close()
        return self.metin
