#!/usr/bin/env python3
"""Camera captures that survive the program, walked in the real program with the test camera.

Runs the real kavilo under an X server (run under xvfb-run) in a home the sync harness
finished, Pictures watched, with KAVILO_TEST_KAMERA=desen and the screen commands on
standard input (KAVILO_EKRAN_KOMUTLARI=1, app/baslangic/ekran_komutlari.h):

- a photo from the home page's camera launcher, kill -9 once it was staged
  ("KameraKurtarma: bekleyen yazıldı"), the camera folder unwritable: each of three starts
  counts one more "deneme" (1, 2, 3) and keeps the staged file; the fourth logs it and
  leaves it;
- the folder writable again, two photos, kill -9: the next start saves both into
  Pictures/"KAVILO Kamera" (two rows in the database), their staged files and entries go;
- one photo, then the program told to quit (QUIT on its single-instance port): the photo
  is saved, its entry and staged file gone, the entry left after three starts still there.

Usage: kamera_gezintisi.py <kavilo> <kavilo_senkron_kosucu> <output folder>
"""

import json
import os
import queue
import shutil
import socket
import stat
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gezinti_ortak as kg  # noqa: E402

KAVILO, KOSUCU, CIKTI = sys.argv[1], sys.argv[2], sys.argv[3]
os.makedirs(CIKTI, exist_ok=True)
SURE = 90
YAZILDI = "KameraKurtarma: bekleyen yazıldı"


class Program:
    """A kavilo process reading screen commands; its answers on standard output, its log
    (standard error) in the output folder as kamera_gezinti_<n>.log."""

    sayac = 0

    def __init__(self, ortam):
        Program.sayac += 1
        self.kayit_yolu = os.path.join(CIKTI, f"kamera_gezinti_{Program.sayac}.log")
        self.kayit = open(self.kayit_yolu, "w")
        self.port = int(ortam["KAVILO_TEKIL_PORT"])
        self.p = subprocess.Popen([KAVILO], env=dict(ortam, KAVILO_EKRAN_KOMUTLARI="1"), stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE, stderr=self.kayit, text=True, bufsize=1)
        self.yanitlar = queue.Queue()
        threading.Thread(target=self._oku, daemon=True).start()
        self._bekle_olay("hazir")

    def _oku(self):
        for satir in self.p.stdout:
            if satir.startswith("{"):
                try:
                    self.yanitlar.put(json.loads(satir))
                except json.JSONDecodeError:
                    pass
        self.yanitlar.put(None)

    def _bekle_olay(self, olay):
        son = time.time() + SURE
        while time.time() < son:
            try:
                d = self.yanitlar.get(timeout=1)
            except queue.Empty:
                continue
            if d is None:
                raise SystemExit(f"program bitti ({olay} beklenirken); kayıt: {self.kayit_yolu}")
            if d.get("olay") == "hata":
                raise SystemExit(f"komut anlaşılmadı: {d.get('metin')}")
            if d.get("olay") == olay:
                return d
        raise SystemExit(f"zaman aşımı: {olay}")

    def komut(self, satir):
        self.p.stdin.write(satir + "\n")
        self.p.stdin.flush()
        d = self._bekle_olay(satir.split()[0])
        if not d.get("ok"):
            raise SystemExit(f"olmadı: {satir}: {d}")

    def satirlar(self):
        with open(self.kayit_yolu, encoding="utf-8", errors="replace") as f:
            return [s for s in f.read().splitlines()]

    def say(self, parca):
        return sum(parca in s for s in self.satirlar())

    def bekle_satir(self, parca, kez=1):
        kg.bekle(lambda: self.say(parca) >= kez, SURE, f"{kez} × '{parca}' ({self.kayit_yolu})")

    def kamerayi_ac(self):
        self.komut("bekle ana_kamera 60000")
        self.komut("tikla ana_kamera")
        self.komut("bekle deklansor 30000")
        self.bekle_satir("KameraEkrani: kamera açıldı")

    def fotograf(self):
        """One photo, waited for until it is staged and listed."""
        once = self.say(YAZILDI)
        self.komut("tikla deklansor")
        self.bekle_satir(YAZILDI, once + 1)

    def oldur(self):
        self.p.kill()
        self.p.wait(10)
        self.kayit.close()

    def cik(self):
        """Quits the way a second start does: QUIT on the single-instance port."""
        with socket.create_connection(("127.0.0.1", self.port), timeout=10) as s:
            s.sendall(b"QUIT\n")
            s.recv(16)
        try:
            kod = self.p.wait(SURE)
        finally:
            self.kayit.close()
        if kod != 0:
            raise SystemExit(f"çıkış kodu {kod} ({self.kayit_yolu})")


def bekleyen(tercihler):
    """The "kamera_bekleyen" list as the preferences file holds it ([] when the key is absent)."""
    with open(tercihler, encoding="utf-8") as f:
        d = json.load(f)["degerler"].get("kamera_bekleyen")
    if d is None:
        return []
    if isinstance(d, dict):  # the store's typed value
        d = next(iter(d.values()))
    return json.loads(d) if isinstance(d, str) else d


def sahnelenen(klasor):
    return sorted(a for a in os.listdir(klasor) if os.path.isfile(os.path.join(klasor, a))) \
        if os.path.isdir(klasor) else []


def kamera_satirlari(db):
    if not os.path.exists(db):
        return []
    return kg.sorgula(db, "SELECT klasor_yolu || '/' || goreli_yol FROM ogeler "
                          "WHERE silindi = 0 AND klasor_yolu || '/' || goreli_yol LIKE '%/KAVILO Kamera/%'")


def main():
    baslangic = time.time()
    ev, resimler, ortam = kg.kurulmus_ev(KOSUCU, "kavilo_kamera_", lambda _: None, [])
    ortam["KAVILO_TEST_KAMERA"] = "desen"
    kg.turlar_goruldu(ev)
    veri = os.path.join(ev, ".local/share/kavilo")
    db, tercihler = os.path.join(veri, "kavilo.sqlite"), os.path.join(veri, "tercihler.json")
    sahne = os.path.join(veri, "kamera_bekleyen")
    kamera_klasoru = os.path.join(resimler, "KAVILO Kamera")
    pr = None
    try:
        # one photo, the process killed, the camera folder unwritable (a file holds its
        # name, which stops root too): three starts count, the fourth leaves it
        pr = Program(ortam)
        pr.kamerayi_ac()
        pr.fotograf()
        pr.oldur()
        with open(kamera_klasoru, "w") as f:
            f.write("engel")
        for deneme in (1, 2, 3):
            pr = Program(ortam)
            kg.bekle(lambda: [e.get("deneme") for e in bekleyen(tercihler)] == [deneme], SURE, f"deneme {deneme}")
            if len(sahnelenen(sahne)) != 1:
                raise SystemExit(f"deneme {deneme}: bekleyen dosya gitti: {sahnelenen(sahne)}")
            pr.cik()
        pr = Program(ortam)
        pr.bekle_satir("açılışta kaydedilemedi, bırakıldı")
        if [e.get("deneme") for e in bekleyen(tercihler)] != [3] or kamera_satirlari(db):
            raise SystemExit(f"bırakılan kayıt: {bekleyen(tercihler)}")
        birakilan = bekleyen(tercihler)[0]["yol"]
        pr.oldur()
        os.remove(kamera_klasoru)

        # two photos, killed once the second was staged: the next start saves both
        pr = Program(ortam)
        pr.kamerayi_ac()
        pr.fotograf()
        pr.fotograf()
        pr.oldur()
        listede = [e["yol"] for e in bekleyen(tercihler)]
        if len(listede) != 3 or sorted(os.path.basename(y) for y in listede) != sahnelenen(sahne):
            raise SystemExit(f"öldürmeden önce bekleyenler: {listede}, klasör: {sahnelenen(sahne)}")
        if any(stat.S_IMODE(os.stat(y).st_mode) != 0o600 for y in listede):
            raise SystemExit("bekleyen dosyalar 0600 değil")
        kalan = [{"yol": birakilan, "tur": "resim", "deneme": 3}]
        pr = Program(ortam)
        kg.bekle(lambda: len(kamera_satirlari(db)) == 2 and bekleyen(tercihler) == kalan
                 and sahnelenen(sahne) == [os.path.basename(birakilan)], SURE, "iki çekim kurtarıldı")
        for (yol,) in kamera_satirlari(db):
            if not os.path.isfile(yol):
                raise SystemExit(f"satırın dosyası yok: {yol}")

        # quitting with a capture saves it; the entry left after three starts stays
        pr.kamerayi_ac()
        pr.fotograf()
        pr.cik()
        if len(kamera_satirlari(db)) != 3:
            raise SystemExit(f"çıkışta kaydedilmedi: {kamera_satirlari(db)}")
        if bekleyen(tercihler) != kalan or sahnelenen(sahne) != [os.path.basename(birakilan)]:
            raise SystemExit(f"çıkıştan sonra bekleyenler: {bekleyen(tercihler)}, klasör: {sahnelenen(sahne)}")
        pr = None
        print(f"TAMAM: kamera gezintisi ({time.time() - baslangic:.0f} s)")
    except BaseException:
        if pr and pr.p.poll() is None:
            print(f"--- süreç {pr.p.pid} çalışıyor; kayıt: {pr.kayit_yolu}")
        raise
    finally:
        if pr and pr.p.poll() is None:
            pr.oldur()
        shutil.rmtree(ev, ignore_errors=True)


if __name__ == "__main__":
    main()
