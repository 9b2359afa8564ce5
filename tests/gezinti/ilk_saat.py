"""A new user's first hour after the setup: the shell's rail, once open, painting its entries
(pixels, not only the tree); every entry of the rail opened in turn
through the accessibility tree and real clicks, each page checked for what it must show
(read from the tree, right of the rail, and painted: its part of the window holds more
than a few colours), a picture of each; and the walk's own network namespace with `lo`
alone, where the program meets no network at all."""

import os
import shutil
import subprocess
import sys
import time

import gezinti_ortak as kg

T = kg.METINLER

# The rail's entries in their order, and what the page each opens shows (each text must
# show right of the rail, or anywhere while it is closed; a list inside the list: one of
# them is enough). The devices page shows its empty states and this device's invitation
# without any network.
RAIL = [
    ("sekme_galeri", ["ana_medyalar", "anasayfa_dokumanlar", "anasayfa_ses_kayitlari", "baglantilar"]),
    ("sekme_cihazlar", ["cihazlar_arama_ipucu", "rehber_eslesmis_baslik", "cihazlar_eslesmis_yok",
                        "cihazlar_agda_bulunan", "cihazlar_ag_yok", "davet_baslik", "davet_qr", "davet_ip_yok",
                        "davet_metnini_yapistir", "cihazlar_eslestir", "cihazlar_kisiler_ipucu"]),
    ("anasayfa_tooltip_tum_dosyalar", ["gezgin_tum_dosyalar_baslik", "gezgin_kk_resimler"]),
    ("anasayfa_albumler", ["genel_oge_yok"]),
    ("baglantilar", ["baglantilar"]),
    ("sekme_ayarlar", ["ayarlar_guvenlik", "ayar_bildirim_sesi"]),
    ("rail_erisim_gecmisi", ["rail_erisim_gecmisi", "erisim_mobil_veri"]),
]
# Entries that push a screen over the shell: the mouse's back button closes it.
ITILENLER = {"anasayfa_albumler", "baglantilar", "rail_erisim_gecmisi"}


def agsiz_calis():
    """Runs this script again inside a network namespace of its own where only `lo` is up
    (the X server stays reachable through its socket file), and returns only there. Exits
    with ATLANDI when no namespace can be made."""
    if os.environ.get("KAVILO_AGSIZ"):
        subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
        return
    secenek = ["-n"] if os.getuid() == 0 else ["-rn"]
    if not shutil.which("unshare") or subprocess.run(["unshare", *secenek, "true"]).returncode != 0:
        print("atlandı: ağ ad alanı kurulamıyor")
        sys.exit(kg.ATLANDI)
    r = subprocess.run(["unshare", *secenek, "--", sys.executable, *sys.argv], env=dict(os.environ, KAVILO_AGSIZ="1"))
    sys.exit(r.returncode)


def renk_sayisi(p, x, y, w, h):
    """How many colours the window's part (x, y, w, h) shows (sampled every 4th pixel)."""
    r = p._yakala("-vf", f"crop={w}:{h}:{x}:{y}", "-f", "rawvideo", "-pix_fmt", "rgb24", "-")
    veri = r.stdout
    renkler = set()
    for i in range(0, len(veri) - 2, 12):
        renkler.add(veri[i:i + 3])
    return len(renkler)


class RailYuruyusu:
    def __init__(self, erisim, pencere, onek, pid=None):
        self.e, self.p, self.onek, self.pid = erisim, pencere, onek, pid
        import pyatspi
        self.r = pyatspi

    def oge(self, anahtar):
        return self.e.bul(ad=T[anahtar], rol=self.r.ROLE_FILLER)

    def rail_ac(self, anahtar):
        """The entry `anahtar` of the rail, opening the rail from the profile button when it
        is closed."""
        son = time.time() + 60
        while time.time() < son:
            o = self.oge(anahtar)
            if o is not None and self.e.kutu(o)[2] > 0:
                return o
            profil = self.e.bul(desen=r"^@", rol=self.r.ROLE_LABEL)
            if profil is not None:
                self.e.tikla(profil)
                time.sleep(0.8)  # the rail's slide
            else:
                time.sleep(0.3)
        raise SystemExit(f"zaman aşımı: ray ({anahtar})\n" + self.e.dokum())

    def rail_boyali(self):
        """Waits until the open rail paints its entries: the part of the window from its first
        entry down over six more shows the many colours of their icons and texts (some 350
        here; an unpainted rail shows its panel alone with the few shades of its inner
        shadow, though its entries are in the tree with a size)."""
        o = self.oge("sekme_galeri")
        x, y, w, h = self.e.kutu(o)
        self.p.geometri()
        sol, ust = max(0, x - self.p.x), max(0, y - self.p.y)
        genislik, yukseklik = min(w, self.p.w - sol), min(7 * h, self.p.h - ust)
        renk = [0]

        def boyali():
            renk[0] = renk_sayisi(self.p, sol, ust, genislik, yukseklik)
            return renk[0] >= 100

        try:
            kg.bekle(boyali, 10, "rayın girdileri çizildi")
        except SystemExit:
            self.p.resim("ray_bos")
            raise SystemExit(f"{self.onek}ray boş çizilmiş ({renk[0]} renk)")
        print(f"{self.onek}ray: {renk[0]} renk")

    def sag_kenar(self):
        """The right edge of the rail on the screen (0 when it is closed)."""
        o = self.oge("sekme_galeri")
        if o is None:
            return 0
        x, _, w, _ = self.e.kutu(o)
        return x + w if w > 0 else 0

    def gorunuyor(self, metin, kenar):
        """Whether a node named `metin` shows right of `kenar`, with a size."""
        for a in self.e.hepsi():
            try:
                if a.get_name() != metin:
                    continue
                x, _, w, h = self.e.kutu(a)
            except self.e.GLib.GError:
                continue
            if w > 0 and h > 0 and x >= kenar:
                return True
        return False

    def telefon_sor(self):
        """An account made in the setup has no phone: a few seconds after the shell the
        program asks for one in a dialog no click outside closes. The user types one and
        saves, as a person would."""
        d = self.e.bekle_bul("telefon numarası dialogu", sure=30, ad=T["hesap_telefon_baslik"],
                             rol=self.r.ROLE_DIALOG)
        alan = self.e.bul(rol=self.r.ROLE_TEXT, kok=d)
        if alan is None:
            raise SystemExit("telefon alanı yok\n" + self.e.dokum())
        self.e.klavye_ver(alan)
        kg.xdo("type", "--delay", "40", "5321234567")
        self.e.tikla(self.e.bekle_bul("kaydet düğmesi", ad=T["kaydet"], rol=self.r.ROLE_PUSH_BUTTON, kok=d))
        kg.bekle(lambda: self.e.bul(ad=T["hesap_telefon_baslik"], rol=self.r.ROLE_DIALOG) is None, 30,
                 "telefon kaydedildi")
        # The picture window may have been the dialog's: the main window again.
        kg.bekle(lambda: kg.Pencere.pencere_sayisi(self.pid) == 1, 30, "dialog penceresi kapandı")
        self.p._bul(self.pid)
        self.p.geometri()

    def yuru(self, telefon=False):
        if telefon:
            self.telefon_sor()
        for sira, (anahtar, beklenen) in enumerate(RAIL):
            o = self.rail_ac(anahtar)
            if sira == 0:
                self.rail_boyali()
            self.e.tikla(o)
            time.sleep(1.0)  # the page's slide
            kenar = self.sag_kenar()
            eksik = []

            def tamam():
                eksik.clear()
                for b in beklenen:
                    secenekler = b if isinstance(b, list) else [b]
                    if not any(k in T and self.gorunuyor(T[k], kenar) for k in secenekler):
                        eksik.append(secenekler[0])
                return not eksik

            try:
                kg.bekle(tamam, 30, f"{anahtar} sayfası")
            except SystemExit:
                raise SystemExit(f"{self.onek}{anahtar}: görünmeyen: {eksik}\n" + self.e.dokum())
            time.sleep(0.5)
            self.p.resim(anahtar)
            self.p.geometri()
            sol = max(0, kenar - self.p.x)
            renk = renk_sayisi(self.p, sol, 60, self.p.w - sol, self.p.h - 60)
            print(f"{self.onek}{anahtar}: {renk} renk")
            if renk < 8:
                raise SystemExit(f"{self.onek}{anahtar}: sayfa boş çizilmiş ({renk} renk)")
            if anahtar in ITILENLER:
                kg.xdo("mousemove", self.p.x + self.p.w // 2, self.p.y + self.p.h // 2, "click", 8)
                time.sleep(0.8)
