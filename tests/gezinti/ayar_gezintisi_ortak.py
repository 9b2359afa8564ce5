"""What the settings and lock walks share: a side (a home with an account on the walk's
kavilo-sunucu and its real program) that opens the settings tab and the security screen,
types into fields and answers the password prompts, finds the copy a factory reset or an
account deletion started, reads the server's accounts and the app password's digest, and
tells over AT-SPI whether anything of the shell is in the tree while the lock stands.

Every wait is on a state (a node, a row, a log line), never a fixed sleep before a check.
On a failure `yuru` prints each side's exit status, log tail, picture and tree. Importing
it puts the walk into a network namespace and an accessibility session of its own.

The walks take: <kavilo> <kavilo-sunucu> <kavilo-ag> <kavilo_senkron_kosucu> <output folder>."""

import hashlib
import os
import re
import secrets
import signal
import sqlite3
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gezinti_ortak as kg  # noqa: E402
import ilk_saat  # noqa: E402

# A walk that imports this runs again in a network namespace of its own (its addresses
# are its alone) and in a D-Bus session with the accessibility bus: pyatspi comes after.
ilk_saat.agsiz_calis()
kg.erisim_oturumunda_calis()

import pyatspi  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "sinyal_kosum"))
from sinyal_surecleri import Ag  # noqa: E402

T = kg.METINLER
SURE = 90
SIFRE = "Guclu1sifre"
KAVILO, SUNUCU, AG, KOSUCU, CIKTI = map(os.path.abspath, sys.argv[1:6])
os.makedirs(CIKTI, exist_ok=True)


def sifre_tercihleri(sifre, tur=200_000):
    """The app password's preference values as the program stores them (PBKDF2-SHA256)."""
    tuz = secrets.token_hex(16)
    ozet = hashlib.pbkdf2_hmac("sha256", sifre.encode(), tuz.encode(), tur, 32).hex()
    return {"sifre_tuz": {"s": tuz}, "sifre_tur_sayisi": {"i": str(tur)}, "sifre_hash": {"s": ozet}}


def tercihler(t):
    """The values of `t`'s preferences file, key to value."""
    import json
    with open(os.path.join(t.destek, "tercihler.json"), encoding="utf-8") as f:
        return {k: next(iter(v.values())) for k, v in json.load(f)["degerler"].items()}


def sifre_tutar(t, sifre):
    """Whether `sifre` is the app password that `t`'s preferences hold."""
    d = tercihler(t)
    tur = int(d.get("sifre_tur_sayisi", "0"))
    if not d.get("sifre_hash") or tur <= 0:
        return False
    return hashlib.pbkdf2_hmac("sha256", sifre.encode(), d["sifre_tuz"].encode(), tur, 32).hex() == d["sifre_hash"]


def oku(db, sql, *deger):
    with sqlite3.connect(f"file:{db}?mode=ro", uri=True, timeout=10) as c:
        return c.execute(sql, deger).fetchall()


def yaz(db, sql, *deger):
    """One write into a database a running program may be using (its busy wait)."""
    c = sqlite3.connect(db, timeout=20)
    try:
        with c:
            c.execute(sql, deger)
    finally:
        c.close()


def sunucu_hesaplari(sunucu):
    """The server's accounts as (user name, phone) pairs."""
    try:
        return oku(sunucu.veri, "SELECT kullanici_adi, telefon FROM hesaplar")
    except sqlite3.Error:
        return []


def kayit_sayisi(sunucu, kimlik):
    """How often the device `kimlik` registered with the server in this run."""
    return sunucu.cikti.oku().count("kayit: " + kimlik)


def giris_dener(ag, kok, sunucu, kullanici, sifre):
    """A sign-in of a new headless device (its own home under `kok`) with `kullanici` and
    `sifre`: whether the server took it."""
    import tempfile
    ev = tempfile.mkdtemp(prefix="giris_", dir=kok)
    a = Ag(ag, ev, sunucu.url, sunucu.sertifika)
    try:
        a.komut("baslat")
        a.bekle("baslatildi")
        a.komut(f"giris {kullanici} {sifre}")
        return bool(a.bekle("girisSonuc", sure=SURE)["ok"])
    finally:
        a.bitir()


# What a factory reset and an account deletion leave empty: the thirteen tables and the
# account's keys.
TABLOLAR = ["album_ogeler", "albumler", "ogeler", "klasorler", "cihazlar", "senkron_ayarlari", "gun_etiketleri",
            "iletisim_kayitlari", "kaynak_cihazlar", "grup_uyeleri", "gruplar", "baglanti_albumleri", "baglantilar"]
HESAP_ANAHTARLARI = ["kurulum_tamam", "sifre_tuz", "sifre_hash", "kullanici_id", "kullanici_adi", "eposta",
                     "sozlesme_kabul_surum"]


def yerel_silindi(t, medya):
    """After a wipe and the new copy's start on the setup: the account's keys gone, a new
    identity (the copy chose one), every table empty, and the media files `medya` (path to
    size before the wipe) as they were."""
    d = tercihler(t)
    kalan = [k for k in HESAP_ANAHTARLARI if k in d]
    assert not kalan, f"{t.harf}: kalan anahtarlar {kalan}"
    assert d.get("cihaz_id") != t.kimlik and d.get("cihaz_adi") != t.ad, (d.get("cihaz_id"), d.get("cihaz_adi"))
    dolu = {tablo: n for tablo in TABLOLAR for (n,) in oku(t.db, f"SELECT count(*) FROM {tablo}") if n}
    assert not dolu, f"{t.harf}: boşalmayan tablolar {dolu}"
    for yol, boyut in medya.items():
        assert os.path.getsize(yol) == boyut, f"{t.harf}: {yol} değişti"


class Kopya:
    """A copy of the program that another one started (a restart after a wipe): found by
    its home among this user's processes; its output goes where its parent's went."""

    def __init__(self, pid, kayit_yolu):
        self.pid, self.kayit_yolu = pid, kayit_yolu

    def poll(self):
        try:
            with open(f"/proc/{self.pid}/stat") as f:
                durum = f.read().rsplit(")", 1)[1].split()[0]
            return None if durum != "Z" else 0
        except FileNotFoundError:
            return 0

    def bitir(self):
        try:
            os.kill(self.pid, signal.SIGTERM)
        except ProcessLookupError:
            return
        son = time.time() + 10
        while time.time() < son and self.poll() is None:
            time.sleep(0.1)
        if self.poll() is None:
            os.kill(self.pid, signal.SIGKILL)


def ev_surecleri(program, ev):
    """The pids of `program` running with HOME `ev`."""
    gercek = os.path.realpath(program)
    bulunan = []
    for ad in os.listdir("/proc"):
        if not ad.isdigit():
            continue
        try:
            if os.path.realpath(f"/proc/{ad}/exe") != gercek:
                continue
            with open(f"/proc/{ad}/environ", "rb") as f:
                ortam = f.read().split(b"\0")
        except OSError:
            continue
        if ("HOME=" + ev).encode() in ortam:
            bulunan.append(int(ad))
    return bulunan


class Taraf(kg.EslesmeTarafi):
    """A side of the settings walks: `kg.EslesmeTarafi` (a finished home, an account on the
    server, the program side by side at `yer`) with the app password `SIFRE` stored, plus
    the settings tab, the security screen, fields, prompts and the program's restarts."""

    def __init__(self, kavilo, kosucu, ag, cikti, harf, cihaz, kok, sunucu, onek, yer, hazirla=None, ortam=None):
        super().__init__(kavilo, kosucu, ag, cikti, harf, cihaz, kok, sunucu, "acik", "", onek, yer, sure=SURE,
                         hazirla=hazirla, sifre=SIFRE)
        for anahtar, deger in sifre_tercihleri(SIFRE).items():
            kg.tercih_yaz(os.path.join(self.destek, "tercihler.json"), anahtar, deger)
        # The phone dialog starts on the country of the locale: Turkey, whatever the machine's.
        self.ortam.update({"LANG": "tr_TR.UTF-8", "LC_ALL": "", **(ortam or {})})
        self.sunucu = sunucu
        self.kopya = None

    # ---- the process -------------------------------------------------------------

    def surec(self):
        return self.kopya or (self.program.p if self.program else None)

    def pid(self):
        s = self.surec()
        return s.pid if s else None

    def baslat(self, ek_ortam=None):
        if ek_ortam:
            self.ortam.update(ek_ortam)
        self.kopya = None
        super().baslat()

    def yeni_kopyaya_gec(self):
        """The wipe ended this program (exit 0) and started a new copy on the same home:
        its window and its tree from now on."""
        eski = self.program.p
        kg.bekle(lambda: eski.poll() is not None, SURE, f"{self.harf}: eski kopya bitti")
        assert eski.returncode == 0, f"{self.harf}: eski kopyanın çıkış kodu {eski.returncode}"
        pid = kg.bekle_deger(lambda: next(iter(ev_surecleri(self.kavilo, self.ev)), None), SURE,
                             f"{self.harf}: yeni kopya")
        self.kopya = Kopya(pid, self.kayit)
        self.program.pencere = kg.Pencere(pid, self.cikti, self.program.pencere.onek, SURE)
        self.erisim = kg.Erisim(pid, SURE)

    def bitir(self):
        if self.kopya:
            self.kopya.bitir()
            self.kopya = None
        super().bitir()
        # A copy left by a restart the walk did not follow.
        for pid in ev_surecleri(self.kavilo, self.ev):
            Kopya(pid, self.kayit).bitir()

    def satirlar(self):
        with open(self.kayit, encoding="utf-8", errors="replace") as f:
            return f.read().splitlines()

    # ---- the tree ----------------------------------------------------------------

    def bul(self, aciklama, sure=SURE, **kosul):
        """The first showing node that meets `kosul` within `sure` seconds. The program's
        root in the registry is looked up again while nothing is found: a tree that went
        away with its window comes back under the same process."""
        son = time.time() + sure
        tazeleme = time.time() + 3
        while time.time() < son:
            a = self.erisim.bul(**kosul)
            if a is not None:
                return a
            if time.time() > tazeleme:
                self.erisim._bul()
                tazeleme = time.time() + 3
            time.sleep(0.1)
        raise SystemExit(f"zaman aşımı: {self.harf}: {aciklama}")

    def var(self, **kosul):
        return self.erisim.bul(**kosul) is not None

    def dialog_yok(self, baslik):
        return self.erisim.bul(ad=baslik, rol=pyatspi.ROLE_DIALOG) is None

    def dialogda_var(self, ad):
        """Is a node named `ad` showing in one of the program's dialogs. Only the dialogs are
        searched, not the main window's tree, so that a note shown for two seconds is seen
        on a busy machine too."""
        e = self.erisim
        try:
            pencereler = [e.uygulama.get_child_at_index(i) for i in range(e.uygulama.get_child_count())]
        except e.GLib.GError:
            return False
        for p in pencereler:
            try:
                if p is None or p.get_role() != pyatspi.ROLE_DIALOG:
                    continue
            except e.GLib.GError:
                continue
            if e.bul(ad=ad, kok=p) is not None:
                return True
        return False

    def uzunluk(self, alan):
        """How many characters `alan` holds (a password field shows them masked)."""
        try:
            return self.erisim.Atspi.Text.get_character_count(alan)
        except (TypeError, self.erisim.GLib.GError):
            return len(self.erisim.metin(alan))

    def yaz(self, alan, metin, gizli=False):
        """Replaces the text of `alan` by `metin` with real keys, sent only once the field has
        the keyboard, and waits until the field holds it (a password field: as many
        characters)."""
        son = time.time() + SURE
        while time.time() < son:
            self.erisim.klavye_ver(alan)
            if not kg.bekle_deger(lambda: alan.get_state_set().contains(pyatspi.STATE_FOCUSED) or None, 5, "odak",
                                  hata=False):
                continue
            kg.xdo("key", "--clearmodifiers", "ctrl+a", "BackSpace")
            kg.xdo("type", "--delay", "30", metin)

            def tuttu():
                if gizli:
                    return self.uzunluk(alan) == len(metin) or None
                return self.erisim.metin(alan) == metin or None

            if kg.bekle_deger(tuttu, 3, "metin", hata=False):
                return
        raise SystemExit(f"zaman aşımı: {self.harf}: yazılamadı ({'gizli' if gizli else metin!r})")

    def ana_pencere(self):
        """The program's main window again (its largest visible one: a dialog is a window
        of its own), for pictures and clicks after a dialog came and went."""
        p = self.program.pencere
        try:
            ids = kg.xdo("search", "--onlyvisible", "--pid", self.pid()).split()
        except subprocess.CalledProcessError:
            ids = []
        alanlar = []
        for i in ids:
            try:
                d = dict(x.split("=") for x in kg.xdo("getwindowgeometry", "--shell", i).split())
                alanlar.append((int(d["WIDTH"]) * int(d["HEIGHT"]), i))
            except subprocess.CalledProcessError:
                continue
        if alanlar:
            p.id = max(alanlar)[1]
        p.geometri()
        return p

    def resim(self, ad, pencere=None):
        try:
            self.ana_pencere()
            super().resim(ad, pencere)
        except subprocess.CalledProcessError as e:
            print(f"--- {self.harf}: resim alınamadı ({ad}): {e.stderr.strip()}")

    # ---- the shell, the settings tab and the security screen -------------------------

    def sekme(self, anahtar, beklenen):
        """The rail's entry `anahtar` (the rail opened from the profile button): its page,
        known by a node named `beklenen`."""
        r = pyatspi
        ad = T[anahtar]

        def giris():
            return self.erisim.bul(ad=ad, rol=r.ROLE_FILLER)

        son = time.time() + SURE
        while not self.var(ad=beklenen):
            if time.time() > son:
                raise SystemExit(f"zaman aşımı: {self.harf}: {anahtar} sayfası\n" + self.erisim.dokum())
            if giris() is None:
                profil = self.bul("profil düğmesi", desen=r"^@", rol=r.ROLE_LABEL)
                self.tikla_bekle(profil, lambda: giris() is not None, "ray")
            self.tikla_bekle(giris(), lambda: self.var(ad=beklenen), f"{anahtar} sayfası")

    def geri(self):
        """The mouse's back button over the window: the top screen closes."""
        p = self.ana_pencere()
        kg.xdo("mousemove", p.x + p.w // 2, p.y + 40, "click", 8)

    def geri_bekle(self, sonra, aciklama):
        """The back button until `sonra()` holds: a press that came while a modal note still
        held the window is made again, never more than needed."""
        kg.yinele_bekle(self.geri, sonra, SURE, 5, f"{self.harf}: {aciklama}")

    def ayarlar(self):
        self.sekme("sekme_ayarlar", T["ayar_bildirim_sesi"])

    def satir(self, anahtar):
        """The showing settings row titled `anahtar`'s text."""
        return self.bul("satır " + anahtar, ad=T[anahtar], rol=pyatspi.ROLE_FILLER)

    def sifre_sor(self, baslik, alan_adi, onay_adi, sifre, beklenen=None):
        """Answers the showing password prompt titled `baslik`: types `sifre` into its field
        `alan_adi` and presses `onay_adi`. With `beklenen` the prompt stays and shows that
        text; without, it closes. Returns the prompt's node (or None once closed)."""
        d = self.dialog(baslik)
        alan = self.bul("şifre alanı", ad=alan_adi, rol=pyatspi.ROLE_PASSWORD_TEXT, kok=d)
        self.yaz(alan, sifre, gizli=True)
        onay = self.dugme(onay_adi, kok=d)
        if beklenen is None:
            self.tikla_bekle(onay, lambda: self.dialog_yok(baslik), f"{baslik} kapandı")
            return None
        self.tikla_bekle(onay, lambda: self.erisim.bul(ad=beklenen, kok=d) is not None, f"{baslik}: {beklenen}")
        return d

    def guvenlige_gir(self, sifre=SIFRE):
        """The settings' security row, its entry check answered with `sifre`: the security
        screen."""
        self.ayarlar()
        baslik = T["ayarlar_guvenlik"]
        self.tikla_bekle(self.satir("ayarlar_guvenlik"), lambda: not self.dialog_yok(baslik), "giriş denetimi")
        self.sifre_sor(baslik, T["ayar_uygulama_sifresi"], T["kurulum_devam"], sifre)
        self.bul("güvenlik ekranı", ad=T["ayarlar_sifre_degistir"], rol=pyatspi.ROLE_FILLER)

    def kurulumda_mi(self):
        """Whether the program shows the first-run setup (its first page's language row)."""
        return self.var(ad=T["kurulum_dil"])

    # ---- the lock --------------------------------------------------------------------

    def kilit_alani(self):
        return self.erisim.bul(ad=T["kilit_sifre"], rol=pyatspi.ROLE_PASSWORD_TEXT)

    def kabuk_dugumleri(self):
        """Nodes of the program's tree, hidden ones too, that are neither the lock screen
        and what it holds, nor the title bar and its window buttons, nor a container on the
        way to them: what of the shell a screen reader could reach while the lock stands
        (empty is right). Read over AT-SPI itself."""
        e = self.erisim
        alan = self.kilit_alani()
        if alan is None:
            return ["(kilit ekranı yok)"]
        ekran = alan
        while ekran is not None and not (ekran.get_name() == T["kilit_ac"] and
                                         ekran.get_role() != pyatspi.ROLE_PUSH_BUTTON):
            ekran = ekran.get_parent()
        if ekran is None:
            return ["(kilit ekranının düğümü bulunamadı)"]
        kok = ekran.get_parent()  # the root view
        yol = []
        a = kok
        while a is not None:
            yol.append(a)
            a = a.get_parent()
        kapat = None
        for i in range(kok.get_child_count()):
            c = kok.get_child_at_index(i)
            if c is not None and c is not ekran and any(
                    d.get_role() == pyatspi.ROLE_PUSH_BUTTON for d in self._hepsi(c, 2)):
                kapat = c  # the title bar: the root view's child with the window buttons
        izinli_altlar = [ekran] + ([kapat] if kapat is not None else [])
        fazla = []

        def izinli(d):
            x = d
            while x is not None:
                if any(x == i for i in izinli_altlar):
                    return True
                x = x.get_parent()
            return any(d == y for y in yol)

        sayi = 0
        for d in self._hepsi(e.uygulama, 60):
            sayi += 1
            try:
                if not izinli(d):
                    fazla.append(f"{d.get_role_name()} {d.get_name()!r}")
            except e.GLib.GError:
                continue
        self.son_agac_boyu = sayi
        return fazla

    def _hepsi(self, kok, derinlik):
        """Every node under `kok` down to `derinlik` levels, hidden ones too."""
        yigin = [(kok, 0)]
        sayi = 0
        while yigin and sayi < 20000:
            a, d = yigin.pop()
            sayi += 1
            if a is not kok:
                yield a
            if d >= derinlik:
                continue
            try:
                n = a.get_child_count()
                for i in range(n):
                    c = a.get_child_at_index(i)
                    if c is not None:
                        yigin.append((c, d + 1))
            except self.erisim.GLib.GError:
                continue


BASLANGIC = time.time()


def adim(metin):
    """One line of the walk's progress, with the seconds since its start."""
    print(f"[{time.time() - BASLANGIC:6.1f} s] {metin}", flush=True)


def kare(pencere_kutusu, olcek=(64, 40)):
    """That part of the X screen scaled down to grey levels (bytes)."""
    x, y, w, h = pencere_kutusu
    ekran = os.environ.get("DISPLAY", ":99")
    r = subprocess.run(["ffmpeg", "-loglevel", "error", "-f", "x11grab", "-draw_mouse", "0", "-video_size", f"{w}x{h}",
                        "-i", f"{ekran}+{x},{y}", "-frames:v", "1", "-vf",
                        f"scale={olcek[0]}:{olcek[1]}:flags=area,format=gray", "-f", "rawvideo", "-"],
                       capture_output=True, check=False)
    return r.stdout


def fark(bir, iki):
    """The mean difference of two grey frames of one size (0 to 255)."""
    if not bir or len(bir) != len(iki):
        return 255.0
    return sum(abs(p - q) for p, q in zip(bir, iki)) / len(bir)


def dolu(k):
    """Whether a grey frame shows something drawn (more than a flat colour)."""
    return bool(k) and max(k) - min(k) > 24


def yuru(taraflar, yuruyus, *arg):
    """Runs `yuruyus(*taraflar, *arg)`; on a failure each side's exit status, log tail,
    picture and tree go to the output. The programs end and their homes go in any case."""
    import shutil
    import traceback
    try:
        yuruyus(*taraflar, *arg)
    except BaseException:
        # First, so that a log cut in its middle still shows what failed.
        print("--- hata:\n" + traceback.format_exc(limit=-3), flush=True)
        for t in taraflar:
            s = t.surec()
            print(f"--- {t.harf}: süreç {t.pid()} çıkış durumu: {None if s is None else s.poll()}")
            try:
                print(f"--- {t.harf}: günlük (son satırlar)\n" + "\n".join(t.satirlar()[-60:]))
            except OSError:
                pass
            if s is not None and s.poll() is None and getattr(t, "erisim", None):
                t.resim("hata")
                try:
                    t.erisim._bul()
                    print(f"--- {t.harf}: erişilebilirlik ağacı\n" + t.erisim.dokum())
                except Exception as e:  # noqa: BLE001 (the tree is for the reader only)
                    print(f"--- {t.harf}: ağaç okunamadı: {e}")
        raise
    finally:
        for t in taraflar:
            t.bitir()
            shutil.rmtree(t.ev, ignore_errors=True)


def kayit_izle(t, desen):
    """The last line of `t`'s output that matches `desen`, or None."""
    bulunan = None
    for s in t.satirlar():
        if re.search(desen, s):
            bulunan = s
    return bulunan
