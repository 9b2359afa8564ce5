"""What the signalling tests share: a certificate of their own, a running kavilo-sunucu
and a running kavilo-ag, each with its output kept."""

import json
import os
import queue
import signal
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "destek"))
from surec_ciktisi import SurecCiktisi  # noqa: E402


def olay_bekle(olaylar, olay, sure, kosul, atlananlar, ad, gunluk):
    """The next event named `olay` of the queue `olaylar` that meets `kosul`, within
    `sure` seconds; the events passed over go to `atlananlar` (when a list). Failing, the
    message names `ad` and ends with `gunluk()`."""
    son = time.time() + sure
    while True:
        kalan = son - time.time()
        if kalan <= 0:
            raise AssertionError("%s: '%s' gelmedi; günlük:\n%s" % (ad, olay, gunluk()))
        try:
            o = olaylar.get(timeout=kalan)
        except queue.Empty:
            continue
        if o.get("olay") == olay and kosul(o):
            return o
        if atlananlar is not None:
            atlananlar.append(o)


def sertifika_yap(klasor, ek_ipler=()):
    """A self-signed certificate for 127.0.0.1, ::1, localhost and `ek_ipler`, with an
    owner-only key: (certificate path, key path)."""
    sertifika = os.path.join(klasor, "sertifika.pem")
    anahtar = os.path.join(klasor, "anahtar.pem")
    eski = os.umask(0o077)
    try:
        subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                        "-nodes", "-keyout", anahtar, "-out", sertifika, "-days", "30", "-subj", "/CN=localhost",
                        "-addext", "subjectAltName=" + ",".join(["IP:127.0.0.1", "IP:::1", "DNS:localhost"] +
                                                               ["IP:" + ip for ip in ek_ipler])],
                       check=True, capture_output=True)
    finally:
        os.umask(eski)
    return sertifika, anahtar


class Sunucu:
    """kavilo-sunucu on 127.0.0.1, or on `adres` with a certificate naming it (`port` 0: a
    free one), until durdur()."""

    def __init__(self, program, klasor, port=0, ek=(), adres=None):
        self.program, self.klasor, self.ek = program, klasor, list(ek)
        if "--udp-port" not in self.ek:
            self.ek += ["--udp-port", "0"]  # the NAT test's port, a free one like the WebSocket's
        if adres:
            self.ek += ["--adres", adres]
        if not os.path.exists(os.path.join(klasor, "sertifika.pem")):
            sertifika_yap(klasor, [adres] if adres else [])
        self.sertifika = os.path.join(klasor, "sertifika.pem")
        self.veri = os.path.join(klasor, "sunucu.sqlite")
        self.gunluk = ""
        self.baslat(port)

    def baslat(self, port=0):
        self.cikti = SurecCiktisi()
        self.p = subprocess.Popen(
            [self.program, "--sertifika", self.sertifika, "--anahtar", os.path.join(self.klasor, "anahtar.pem"),
             "--veri", self.veri, "--port", str(port)] + self.ek,
            stdout=self.cikti.dosya, stderr=subprocess.STDOUT)
        son = time.time() + 20
        while time.time() < son:
            for satir in self.cikti.oku().splitlines():
                if "dinleniyor " in satir:
                    self.url = satir.split("dinleniyor ")[1].split()[0]
                    self.port = int(self.url.rsplit(":", 1)[1])
                    return
            if self.p.poll() is not None:
                break
            time.sleep(0.02)
        raise AssertionError("sunucu başlamadı: " + self.durdur())

    def durdur(self):
        """Ends the server (SIGTERM, by its PID) and gives what it printed so far in all its runs."""
        if self.cikti.kapali:
            return self.gunluk
        if self.p.poll() is None:
            self.p.send_signal(signal.SIGTERM)
            self.p.wait(10)
        self.gunluk += self.cikti.kapat()
        return self.gunluk


class Ag:
    """A kavilo-ag device with the home folder `ev`, talking to `url`."""

    def __init__(self, program, ev, url, ca, ek_ortam=None):
        ortam = dict(os.environ)
        ortam.update({"KAVILO_SINYAL_URL": url, "KAVILO_SINYAL_CA": ca, "QT_QPA_PLATFORM": "offscreen"})
        ortam.update(ek_ortam or {})
        # No session bus, and none started for it: with DISPLAY set and no address, libdbus
        # would launch one through dbus-launch (dbus-x11), whose accessibility bus then
        # takes the X screen from the walks' own.
        ortam["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=/nonexistent/kavilo-oturum-yok"
        self.ev = ev
        self.olaylar = queue.Queue()
        self.gunluk = []
        self.p = subprocess.Popen([program, "--ev", ev], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, text=True, env=ortam)
        threading.Thread(target=self._oku, daemon=True).start()
        threading.Thread(target=self._gunluk, daemon=True).start()
        self.cihaz_id = self.bekle("hazir")["cihazId"]

    def _oku(self):
        for satir in self.p.stdout:
            try:
                self.olaylar.put(json.loads(satir))
            except ValueError:
                self.gunluk.append(satir)

    def _gunluk(self):
        for satir in self.p.stderr:
            self.gunluk.append(satir)

    def komut(self, satir):
        self.p.stdin.write(satir + "\n")
        self.p.stdin.flush()

    def bekle(self, olay, sure=20, kosul=lambda o: True):
        """The next event named `olay` that meets `kosul`; the events passed over are kept
        in `atlananlar`."""
        return olay_bekle(self.olaylar, olay, sure, kosul, self.atlananlar, self.ev, lambda: "".join(self.gunluk))

    atlananlar = []

    def olaylari_topla(self, sure):
        """Every event of the next `sure` seconds."""
        son, liste = time.time() + sure, []
        while time.time() < son:
            try:
                liste.append(self.olaylar.get(timeout=max(0.01, son - time.time())))
            except queue.Empty:
                pass
        return liste

    def bitir(self):
        if self.p.poll() is None:
            try:
                self.komut("cik")
                self.p.wait(10)
            except (BrokenPipeError, subprocess.TimeoutExpired):
                self.p.kill()
                self.p.wait()
        return "".join(self.gunluk)
