#!/usr/bin/env python3
"""A backup pass over a slow link that is killed every 3 s still finishes: device B backs
up its own device A through a throttling relay on loopback (about 12 Mbit/s, both ports
of A), the pass is killed 3 s after each start and started again, and every restart
finds more files in place than the one before, until a pass ends by itself with every
file equal to its source.

A serves on 127.0.0.171, the relay listens on 127.0.0.172 and reaches A from B's own
address, 127.0.0.173, so that A sees the paired device it knows.

Usage: yedek_kesintili_testi.py <kavilo_senkron_kosucu>
"""

import hashlib
import os
import secrets
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

import kosum_surecleri

KOSUCU = None
A_IP, ROLE_IP, B_IP = "127.0.0.171", "127.0.0.172", "127.0.0.173"
PORTLAR = (34803, 34804)
A_ID, B_ID = "a" * 32, "b" * 32
CIHAZ_ADI = "Ev"
GECICI_SONU = ".kavilo-indir"
HIZ = 1_500_000  # bytes per second from A to B, all connections together
DOSYA_SAYISI, DOSYA_BOYUTU = 48, 300_000
OLDURME_S = 3.0


class Kisici:
    """One rate for every connection: a byte may leave only when its time has come."""

    def __init__(self, hiz):
        self.hiz = hiz
        self.kilit = threading.Lock()
        self.sonraki = time.monotonic()

    def bekle(self, n):
        with self.kilit:
            simdi = time.monotonic()
            self.sonraki = max(self.sonraki, simdi) + n / self.hiz
            gecikme = self.sonraki - simdi
        if gecikme > 0:
            time.sleep(gecikme)


class Role:
    """Listens on ROLE_IP at A's ports and joins each connection to A from B_IP; what A
    sends goes through the rate limit."""

    def __init__(self, kisici):
        self.kisici = kisici
        self.dinleyiciler = []
        self.bitti = False
        # Set when A's first bytes of a pass go through: the pass's 3 s count from there,
        # so that a slow start of the program (a loaded machine) does not eat them.
        self.veri_akti = threading.Event()
        for port in PORTLAR:
            s = socket.socket()
            s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            s.bind((ROLE_IP, port))
            s.listen(64)
            self.dinleyiciler.append(s)
            threading.Thread(target=self._kabul, args=(s, port), daemon=True).start()

    def _kabul(self, s, port):
        while not self.bitti:
            try:
                istemci, _ = s.accept()
            except OSError:
                return
            try:
                karsi = socket.create_connection((A_IP, port), timeout=5, source_address=(B_IP, 0))
                karsi.settimeout(None)
            except OSError:
                istemci.close()
                continue
            threading.Thread(target=self._aktar, args=(istemci, karsi, None), daemon=True).start()
            threading.Thread(target=self._aktar, args=(karsi, istemci, self.kisici), daemon=True).start()

    def _aktar(self, kaynak, hedef, kisici):
        try:
            while True:
                veri = kaynak.recv(16384)
                if not veri:
                    break
                if kisici:
                    kisici.bekle(len(veri))
                hedef.sendall(veri)
                if kisici:
                    self.veri_akti.set()
        except OSError:
            pass
        for s in (kaynak, hedef):
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
        if kisici:  # the second of the pair to end closes both
            return
        time.sleep(0.1)
        kaynak.close()
        hedef.close()

    def kapat(self):
        self.bitti = True
        for s in self.dinleyiciler:
            s.close()


def calistir(ev, *arglar, adres=None, zaman=120):
    komut = [KOSUCU, *arglar, "--ev", ev] + (["--adres", adres] if adres else [])
    r = subprocess.run(komut, capture_output=True, text=True, timeout=zaman)
    if r.returncode != 0:
        raise AssertionError(f"{arglar[0]}: kod {r.returncode}\n{r.stdout}\n{r.stderr}")
    return r.stdout


def ozet(yol):
    with open(yol, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def yerindekiler(kok):
    """Files under their final names (no temporaries, no device file)."""
    l = {}
    for d, _, adlar in os.walk(kok):
        for ad in adlar:
            if ad.endswith(GECICI_SONU) or ad.startswith("."):
                continue
            l[ad] = os.path.join(d, ad)
    return l


class KesintiliYedek(unittest.TestCase):
    def setUp(self):
        self.kok = tempfile.mkdtemp(prefix="kavilo-yedek-kesintili-")
        self.a_ev, self.b_ev = os.path.join(self.kok, "a"), os.path.join(self.kok, "b")
        self.f = os.path.join(self.kok, "a-dosyalar", "Resimler")
        os.makedirs(self.f)
        self.kaynaklar = {}
        for i in range(DOSYA_SAYISI):
            yol = os.path.join(self.f, f"belge{i:02}.doc")
            with open(yol, "wb") as d:
                d.write(secrets.token_bytes(DOSYA_BOYUTU))
            self.kaynaklar[os.path.basename(yol)] = ozet(yol)
        self.token = secrets.token_hex(32)
        calistir(self.a_ev, "hazirla", "--cihaz", B_ID, "--token", self.token, "--katman", "0", "--ad", "B",
                 "--klasor", self.f, "--oto")
        calistir(self.a_ev, "tara", zaman=180)
        b_kendi = os.path.join(self.kok, "b-dosyalar")
        os.makedirs(b_kendi)
        calistir(self.b_ev, "hazirla", "--cihaz", A_ID, "--token", self.token, "--katman", "0", "--ad",
                 CIHAZ_ADI, "--klasor", b_kendi, "--oto")
        self.eslesme = os.path.join(self.kok, "b-eslesme")
        self.a = kosum_surecleri.Sunucu(KOSUCU, self.a_ev, A_IP)
        self.role = Role(Kisici(HIZ))
        # B has met A before: its passes pull only what changed since.
        calistir(self.b_ev, "cek", "--hedef", ROLE_IP, "--token", self.token, "--cihaz", A_ID, adres=B_IP)

    def tearDown(self):
        self.role.kapat()
        self.a.durdur()
        shutil.rmtree(self.kok, ignore_errors=True)

    def test_her_3_saniyede_oldurulen_gecis_biter(self):
        onceki = -1
        sayilar = []
        self.ciktilar = []
        bitti = False
        sure = OLDURME_S
        for _ in range(40):
            yerinde = len(yerindekiler(self.eslesme))
            sayilar.append(yerinde)
            ayrinti = f"yeniden başlarken yerindeki dosyalar: {sayilar}\n" + "\n---\n".join(self.ciktilar[-2:])
            # Nothing in place is ever lost. A round that put nothing in place (a loaded
            # machine's disk flush can outlast 3 s) gets one more at half as long again;
            # two in a row are a pass that does not keep what it received.
            self.assertGreaterEqual(yerinde, onceki, ayrinti)
            if yerinde == onceki:
                self.assertEqual(sure, OLDURME_S, ayrinti)
                sure = OLDURME_S * 1.5
            else:
                sure = OLDURME_S
            onceki = yerinde
            p = subprocess.Popen([KOSUCU, "yedekle", "--ev", self.b_ev, "--adres", B_IP, "--hedef", ROLE_IP,
                                  "--token", self.token, "--cihaz", A_ID, "--ad", CIHAZ_ADI, "--kok", self.eslesme],
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
            self.role.veri_akti.clear()
            basla = time.monotonic()
            while not self.role.veri_akti.wait(0.05) and p.poll() is None and time.monotonic() - basla < 60:
                pass
            try:
                cikti, _ = p.communicate(timeout=sure)
                self.assertEqual(p.returncode, 0, cikti)
                bitti = True
                break
            except subprocess.TimeoutExpired:
                p.send_signal(signal.SIGKILL)
                cikti, _ = p.communicate(timeout=10)
                self.ciktilar.append(cikti)
        self.assertTrue(bitti, f"geçiş bitmedi: {sayilar}")
        print(f"yeniden başlarken yerindeki dosyalar: {sayilar}", file=sys.stderr)
        self.assertGreater(len(sayilar), 2, f"yavaş bağlantı kesmeden bitti: {sayilar}")
        yerinde = yerindekiler(self.eslesme)
        self.assertEqual({ad: ozet(yol) for ad, yol in yerinde.items()}, self.kaynaklar)


if __name__ == "__main__":
    KOSUCU = os.path.abspath(sys.argv.pop(1))
    unittest.main()
