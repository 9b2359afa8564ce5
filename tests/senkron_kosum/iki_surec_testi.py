#!/usr/bin/env python3
"""Two instances of the LAN sync port in separate processes and homes.

Device A serves on 127.0.0.2, device B pulls from 127.0.0.3; they share one seeded trust
token and B is A's own device. A plain python3 client (the standard library's sockets,
no code of ours) checks the limits before authentication on A's server, and curl asks
A's media HTTP port from B's address.

Usage: iki_surec_testi.py <kavilo_senkron_kosucu>
"""

import json
import os
import secrets
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest

import kosum_surecleri

KOSUCU = None
A_IP, B_IP = "127.0.0.2", "127.0.0.3"
PORT = 34803
MEDYA_PORT = 34804
A_ID, B_ID = "a" * 32, "b" * 32


def calistir(ev, *arglar, adres=None):
    komut = [KOSUCU, *arglar, "--ev", ev]
    if adres:
        komut += ["--adres", adres]
    r = subprocess.run(komut, capture_output=True, text=True, timeout=60)
    if r.returncode != 0:
        raise AssertionError(f"{arglar[0]}: kod {r.returncode}\n{r.stdout}\n{r.stderr}")
    return r.stdout


def satirlar(ev, cihaz=None):
    arglar = ["satirlar"] + (["--cihaz", cihaz] if cihaz is not None else [])
    l = []
    for s in calistir(ev, *arglar).splitlines():
        if s.startswith("SATIR "):
            p = s.split(" ")
            l.append({"uuid": p[1], "cihaz": p[2], "silindi": p[3] == "1", "dosya": p[4]})
    return l


def Sunucu(ev, komut="sun", adres=A_IP, ek=()):
    """A running `sun` (or `dusman`) of A; its output is read after it ends."""
    return kosum_surecleri.Sunucu(KOSUCU, ev, adres, komut, ek)


def curl(url, *ek):
    """(HTTP status, body) of one curl run from B's address; status 0 when none came."""
    with tempfile.NamedTemporaryFile() as govde:
        r = subprocess.run(["curl", "-s", "--max-time", "15", "--interface", B_IP, "-o", govde.name,
                            "-w", "%{http_code}", *ek, url], capture_output=True, text=True, timeout=30)
        return int(r.stdout.strip() or 0), govde.read()


def baglan(kaynak=B_IP, zaman=5.0):
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.settimeout(zaman)
    s.bind((kaynak, 0))
    s.connect((A_IP, PORT))
    return s


def satir_oku(s):
    """One line, or None when the server closes without one."""
    b = b""
    while not b.endswith(b"\n"):
        try:
            p = s.recv(65536)
        except ConnectionResetError:
            return None
        if not p:
            return None
        b += p
    return json.loads(b)


def kapandi_mi(s, zaman=3.0):
    """True when the server closed without sending a byte."""
    s.settimeout(zaman)
    try:
        return s.recv(1) == b""
    except ConnectionResetError:
        return True
    except socket.timeout:
        return False


class IkiSurec(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.kok = tempfile.mkdtemp(prefix="kavilo-iki-surec-")
        cls.a_ev = os.path.join(cls.kok, "a")
        cls.b_ev = os.path.join(cls.kok, "b")
        cls.f = os.path.join(cls.kok, "a-dosyalar", "F")
        os.makedirs(cls.f)
        for i in range(3):
            with open(os.path.join(cls.f, f"not{i}.txt"), "w") as d:
                d.write(f"içerik {i}\n" * (i + 1))
        cls.token = secrets.token_hex(32)
        calistir(cls.a_ev, "hazirla", "--cihaz", B_ID, "--token", cls.token, "--katman", "0",
                 "--ad", "B", "--klasor", cls.f, "--izin", "tumu")
        calistir(cls.a_ev, "tara")
        calistir(cls.b_ev, "hazirla", "--cihaz", A_ID, "--token", cls.token, "--katman", "0", "--ad", "A")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.kok, ignore_errors=True)

    def cek(self, *ek):
        return calistir(self.b_ev, "cek", "--hedef", A_IP, "--token", self.token, "--cihaz", A_ID, *ek,
                        adres=B_IP)

    def test_1_cekme_silme_ve_gorunurluk(self):
        a_satirlari = satirlar(self.a_ev)
        self.assertEqual(len(a_satirlari), 3)

        sunucu = Sunucu(self.a_ev)
        try:
            cikti = self.cek()
        finally:
            a_log = sunucu.durdur()
        self.assertIn("YENI 3", cikti)
        self.assertIn("INDEKS_BITTI " + A_ID + " 3 tamam", cikti)
        b_icin_a = satirlar(self.b_ev, A_ID)
        self.assertEqual(sorted(r["uuid"] for r in b_icin_a), sorted(r["uuid"] for r in a_satirlari))
        self.assertTrue(all(r["cihaz"] == A_ID and not r["silindi"] for r in b_icin_a))
        # A recorded the pull: an outgoing information row and a whole-index access.
        self.assertIn("GIDEN_BASLADI " + B_ID + " bilgi", a_log)
        self.assertIn("ERISIM meta " + B_ID, a_log)
        # ... and the program's queue holds that outgoing row.
        self.assertIn("KUYRUK 1", a_log)

        # A deletes one file and rescans; B's pull of the changes marks it deleted.
        os.remove(os.path.join(self.f, "not1.txt"))
        calistir(self.a_ev, "tara")
        silinen = [r["uuid"] for r in satirlar(self.a_ev) if r["silindi"]]
        self.assertEqual(len(silinen), 1)
        sunucu = Sunucu(self.a_ev)
        try:
            cikti = self.cek()
        finally:
            sunucu.durdur()
        self.assertIn("YENI 0", cikti)
        durum = {r["uuid"]: r["silindi"] for r in satirlar(self.b_ev, A_ID)}
        self.assertEqual(sorted(u for u, s in durum.items() if s), silinen)
        self.assertEqual(sum(1 for s in durum.values() if not s), 2)

        # B becomes family with "yok" on F: a whole pull leaves nothing of A visible.
        calistir(self.a_ev, "izin", "--cihaz", B_ID, "--katman", "1", "--izin", "yok")
        sunucu = Sunucu(self.a_ev)
        try:
            self.cek("--tam")
        finally:
            sunucu.durdur()
        self.assertTrue(all(r["silindi"] for r in satirlar(self.b_ev, A_ID)))
        self.assertEqual(len(satirlar(self.b_ev, A_ID)), 3)
        calistir(self.a_ev, "izin", "--cihaz", B_ID, "--katman", "0", "--izin", "tumu")

    def test_2_dusmanca_yanit_kendi_satirlarina_dokunmaz(self):
        g = os.path.join(self.kok, "b-dosyalar", "G")
        os.makedirs(g, exist_ok=True)
        for i in range(2):
            with open(os.path.join(g, f"kendi{i}.txt"), "w") as d:
                d.write("B'nin dosyası\n")
        calistir(self.b_ev, "hazirla", "--cihaz", A_ID, "--token", self.token, "--katman", "0", "--ad", "A",
                 "--klasor", g)
        calistir(self.b_ev, "tara")
        once = satirlar(self.b_ev)
        self.assertEqual(len(once), 2)
        anahtarlar = [a for r in once for a in ("--anahtar", r["uuid"])]
        a_once = satirlar(self.b_ev, A_ID)
        dusman = Sunucu(self.a_ev, "dusman", ek=anahtarlar)
        try:
            cikti = self.cek()
        finally:
            dusman.durdur()
        self.assertIn("YENI 0", cikti)
        self.assertEqual(satirlar(self.b_ev), once)
        self.assertEqual(satirlar(self.b_ev, A_ID), a_once)


    def test_3_medya_portu_curl_ile(self):
        canli = [r for r in satirlar(self.a_ev) if not r["silindi"]]
        self.assertTrue(canli)
        kok = f"http://{A_IP}:{MEDYA_PORT}"
        sunucu = Sunucu(self.a_ev)
        try:
            for r in canli:
                with open(os.path.join(self.f, r["dosya"]), "rb") as d:
                    icerik = d.read()
                url = f"{kok}/medya/{r['uuid']}?token={self.token}"
                self.assertEqual(curl(url), (200, icerik))
                self.assertEqual(curl(url, "-r", "1-3"), (206, icerik[1:4]))
            self.assertEqual(curl(f"{kok}/medya/{canli[0]['uuid']}?token={'0' * 64}")[0], 403)
            # The relay routes serve this device's own viewer only.
            self.assertEqual(curl(f"{kok}/video_akis/{canli[0]['uuid']}?token={self.token}")[0], 403)
        finally:
            a_log = sunucu.durdur()
        self.assertIn(f"MEDYA_HAZIR {MEDYA_PORT}", a_log)
        # Each whole download is recorded once; the later range is not.
        self.assertEqual(a_log.count("ERISIM karsiErisim " + B_ID), len(canli))


class DogrulamaOncesi(unittest.TestCase):
    """The limits before authentication, spoken by a plain socket client."""

    @classmethod
    def setUpClass(cls):
        cls.kok = tempfile.mkdtemp(prefix="kavilo-on-dogrulama-")
        cls.a_ev = os.path.join(cls.kok, "a")
        cls.token = secrets.token_hex(32)
        calistir(cls.a_ev, "hazirla", "--cihaz", B_ID, "--token", cls.token, "--katman", "0")
        cls.sunucu = Sunucu(cls.a_ev)

    @classmethod
    def tearDownClass(cls):
        cls.sunucu.durdur()
        shutil.rmtree(cls.kok, ignore_errors=True)

    def test_ilk_satirlar(self):
        durumlar = [
            ("JSON değil", b"merhaba\n"),
            ("nesne değil", b"[1,2]\n"),
            ("başka tür", b'{"tip":"index_request"}\n'),
            ("64 KiB üstü", b'{"tip":"sync_auth","guven_token":"' + b"a" * 70000 + b'"}\n'),
            ("satır sonu yok, 64 KiB üstü", b"x" * 70000),
        ]
        for ad, veri in durumlar:
            with self.subTest(ad):
                s = baglan()
                try:
                    s.sendall(veri)
                except (BrokenPipeError, ConnectionResetError):
                    pass
                self.assertTrue(kapandi_mi(s), ad)
                s.close()

    def test_yanlis_token_ve_dogru_token(self):
        s = baglan()
        s.sendall(json.dumps({"tip": "sync_auth", "guven_token": "0" * 64}).encode() + b"\n")
        self.assertEqual(satir_oku(s)["tip"], "sync_rejected")
        self.assertTrue(kapandi_mi(s))
        s.close()

        s = baglan()
        s.sendall(json.dumps({"tip": "sync_auth", "guven_token": self.token}).encode() + b"\n")
        self.assertEqual(satir_oku(s), {"tip": "sync_approved"})
        # After it: a line that is not an object is skipped, an unknown kind ignored.
        s.sendall(b'[1]\n{"tip":"bilinmeyen"}\n{"tip":"kayitli_sayisi_istek"}\n')
        self.assertEqual(satir_oku(s), {"tip": "kayitli_sayisi_data", "adet": 0})
        s.sendall(b'{"tip":"baglanti_liste_istek"}\n')
        self.assertEqual(satir_oku(s), {"tip": "baglanti_liste_data", "red": True})
        # A field of the wrong type ends the connection.
        s.sendall(b'{"tip":"oge_var_mi","uuidler":"a"}\n')
        self.assertTrue(kapandi_mi(s))
        s.close()

        s = baglan()
        s.sendall(json.dumps({"tip": "sync_auth", "guven_token": self.token}).encode() + b"\n")
        self.assertEqual(satir_oku(s)["tip"], "sync_approved")
        s.sendall(b'{"tip": \n')
        self.assertTrue(kapandi_mi(s))
        s.close()

    def test_baglanti_sinirlari(self):
        acik = []
        try:
            for _ in range(8):
                acik.append(baglan("127.0.0.3"))
            time.sleep(0.3)
            fazla = baglan("127.0.0.3")
            self.assertTrue(kapandi_mi(fazla, 3.0), "kaynak başına 9. bağlantı")
            fazla.close()
            for _ in range(8):
                acik.append(baglan("127.0.0.4"))
            time.sleep(0.3)
            fazla = baglan("127.0.0.5")
            self.assertTrue(kapandi_mi(fazla, 3.0), "17. doğrulanmamış bağlantı")
            fazla.close()
            # The 16 waiting ones are still open.
            self.assertFalse(any(kapandi_mi(s, 0.05) for s in acik))
        finally:
            for s in acik:
                s.close()
        # Closed ones free their places: an authentication goes through again.
        time.sleep(0.3)
        s = baglan("127.0.0.3")
        s.sendall(json.dumps({"tip": "sync_auth", "guven_token": self.token}).encode() + b"\n")
        self.assertEqual(satir_oku(s)["tip"], "sync_approved")
        s.close()


if __name__ == "__main__":
    KOSUCU = sys.argv.pop(1)
    unittest.main(verbosity=2)
