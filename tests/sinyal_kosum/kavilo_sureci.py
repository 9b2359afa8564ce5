"""A real kavilo program for the end-to-end tests: a home of its own finished by the sync
harness (`kavilo_senkron_kosucu kurulum`), offscreen, driven on standard input
(KAVILO_AG_KOMUTLARI=1) with its events read from standard output and its log in a file."""

import json
import os
import queue
import subprocess
import threading

import webrtc_ortak as wo
from sinyal_surecleri import olay_bekle


def _kosucu_calistir(komut, ortam, sure):
    """The harness command `komut`; a failure (a crash too) says what it printed last."""
    r = subprocess.run(komut, env=ortam, capture_output=True, text=True, errors="replace", timeout=sure)
    if r.returncode != 0:
        raise AssertionError("%s: kod %d\n--- çıktı:\n%s\n--- hata çıktısı:\n%s"
                             % (" ".join(komut[:2]), r.returncode, r.stdout[-4000:], r.stderr[-8000:]))


class Kavilo:
    """A real kavilo on the finished home `ev` (with `klasorler` as its watched folders,
    scanned first when `tara`): events from its standard output, its log in a file."""

    def __init__(self, kavilo, kosucu, kok, harf, kimlik, sunucu, lan_adresi, ek_ortam=None, ev_hazir=False,
                 klasorler=(), tara=False):
        self.harf, self.cihaz_id = harf, kimlik
        self.ev = os.path.join(kok, harf)
        ortam = dict(os.environ, HOME=self.ev, XDG_DATA_HOME=self.ev + "/.local/share",
                     XDG_CONFIG_HOME=self.ev + "/.config", XDG_CACHE_HOME=self.ev + "/.cache",
                     QT_QPA_PLATFORM="offscreen", KAVILO_TEKIL_PORT=str(wo.bos_port(adres="127.0.0.1")),
                     KAVILO_LAN_ADRESI=lan_adresi, KAVILO_KESIF_HEDEFI=lan_adresi,
                     KAVILO_SINYAL_URL=sunucu.url, KAVILO_SINYAL_CA=sunucu.sertifika, KAVILO_AG_KOMUTLARI="1")
        # No session bus, and none started for it: with DISPLAY set and no address, libdbus
        # would launch one through dbus-launch (dbus-x11), whose accessibility bus then
        # takes the X screen from the walks' own.
        ortam["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=/nonexistent/kavilo-oturum-yok"
        ortam.update(ek_ortam or {})
        self.ortam = ortam
        if not ev_hazir:
            os.makedirs(self.ev)
            kurulum = [kosucu, "kurulum", "--ev", self.ev, "--kimlik", kimlik, "--ad", "Masa " + harf]
            for k in klasorler:
                kurulum += ["--klasor", k]
            _kosucu_calistir(kurulum, ortam, 120)
        if tara:
            _kosucu_calistir([kosucu, "tara", "--ev", self.ev], ortam, 300)
        self.kayit_yolu = os.path.join(kok, harf + ".log")
        self.kayit = open(self.kayit_yolu, "a")
        self.olaylar = queue.Queue()
        self.p = subprocess.Popen([kavilo], env=ortam, cwd=self.ev, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=self.kayit, text=True)
        threading.Thread(target=self._oku, daemon=True).start()
        self.bekle("hazir", 90)

    def _oku(self):
        for satir in self.p.stdout:
            try:
                self.olaylar.put(json.loads(satir))
            except ValueError:
                pass

    def gunluk(self):
        with open(self.kayit_yolu, encoding="utf-8", errors="replace") as f:
            return f.read()

    def komut(self, satir):
        self.p.stdin.write(satir + "\n")
        self.p.stdin.flush()

    def bekle(self, olay, sure=30, kosul=lambda o: True, atlananlar=None):
        return olay_bekle(self.olaylar, olay, sure, kosul, atlananlar, self.harf, lambda: self.gunluk()[-6000:])

    def bitir(self):
        if self.p.poll() is None:
            self.p.terminate()
            try:
                self.p.wait(15)
            except subprocess.TimeoutExpired:
                self.p.kill()
                self.p.wait()
        for akis in (self.p.stdin, self.p.stdout):
            try:
                akis.close()
            except OSError:
                pass
        self.kayit.close()


