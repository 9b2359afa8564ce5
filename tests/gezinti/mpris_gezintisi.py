#!/usr/bin/env python3
"""The media keys of the desktop reach a playing song of the real program over MPRIS.

A session bus of the walk's own (dbus-daemon on a socket in its folder, no service to start
on demand, stopped by its PID) and a temporary home the sync harness finished as the setup
scripts do, its Pictures holding a 60 s song made by ffmpeg. The real kavilo runs under an
X server (run under xvfb-run) on that bus, its audio to mpv's "null" output (timed as a
device would be). xdotool gives the real input:

- the home's "tumu" card, then the song's tile: the viewer opens and the song plays; the
  bus lists "org.mpris.MediaPlayer2.kavilo" and `playerctl -p kavilo status` says
  "Playing";
- `playerctl -p kavilo play-pause`: "Paused"; once more: "Playing";
- Escape closes the viewer, which stops the song: the name leaves the bus
  (`dbus-send … ListNames`) and playerctl finds no player;
- the position the player saved for the song (sqlite3) counts the played stretches, not the
  8 s it stood paused: the pause reached the player, not only the status.

Pictures of the playing and the paused song go to the output folder.

Usage: mpris_gezintisi.py <kavilo> <kavilo_senkron_kosucu> <output folder>
"""

import os
import select
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gezinti_ortak as kg  # noqa: E402
import gorsel_gezinti_ortak as go  # noqa: E402

KAVILO, KOSUCU, CIKTI = map(os.path.abspath, sys.argv[1:4])
os.makedirs(CIKTI, exist_ok=True)
SURE = 90
AD = "org.mpris.MediaPlayer2.kavilo"
BASLANGIC = time.time()

# A session bus with no activatable services: nothing of the machine (a keyring, the
# accessibility bus) starts on it.
VERIYOLU_AYARI = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>unix:path={soket}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


def adim(metin):
    print(f"[{time.time() - BASLANGIC:6.1f} s] {metin}", flush=True)


class Veriyolu:
    """dbus-daemon on a socket in `klasor`; `adres` once it printed it."""

    def __init__(self, klasor):
        ayar = os.path.join(klasor, "veriyolu.conf")
        with open(ayar, "w", encoding="utf-8") as f:
            f.write(VERIYOLU_AYARI.format(soket=os.path.join(klasor, "veriyolu")))
        self.p = subprocess.Popen(["dbus-daemon", "--config-file=" + ayar, "--nofork", "--nopidfile",
                                   "--print-address=1"], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        son = time.time() + 30
        satir = b""
        while not satir.endswith(b"\n"):
            if self.p.poll() is not None:
                raise SystemExit("dbus-daemon bitti: " + self.p.stderr.read().decode(errors="replace"))
            if time.time() > son:
                raise SystemExit("zaman aşımı: dbus-daemon adresi")
            if select.select([self.p.stdout], [], [], 0.5)[0]:
                b = os.read(self.p.stdout.fileno(), 1)
                if not b:
                    continue
                satir += b
        self.adres = satir.decode().strip()
        self.ortam = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=self.adres)

    def adlar(self):
        """The names on the bus, as the bus itself lists them."""
        r = subprocess.run(["dbus-send", "--bus=" + self.adres, "--print-reply", "--dest=org.freedesktop.DBus",
                            "/org/freedesktop/DBus", "org.freedesktop.DBus.ListNames"], capture_output=True,
                           text=True, timeout=20, check=True)
        return {s.split('"')[1] for s in r.stdout.splitlines() if s.strip().startswith("string ")}

    def playerctl(self, *arg):
        """playerctl's output (stripped) and exit code."""
        r = subprocess.run(["playerctl", *arg], capture_output=True, text=True, timeout=20, env=self.ortam)
        return (r.stdout.strip() or r.stderr.strip()), r.returncode

    def durum(self):
        return self.playerctl("-p", "kavilo", "status")

    def bekle_durum(self, beklenen, aciklama):
        son = [None]

        def uyar():
            son[0] = self.durum()
            return son[0] == (beklenen, 0)

        try:
            kg.bekle(uyar, SURE, aciklama)
        except SystemExit:
            print("son playerctl durumu:", son[0], "adlar:", sorted(self.adlar()))
            raise

    def bitir(self):
        kg.durdur(self.p)


class Program(kg.Program):
    galeri_yeri = go.Program.galeri_yeri
    pencerede = go.Program.pencerede


def sarki(klasor):
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=60",
                    "-c:a", "libmp3lame", "-b:a", "64k", os.path.join(klasor, "sarki.mp3")], check=True, timeout=120)


def play_pause(veriyolu):
    cikti, kod = veriyolu.playerctl("-p", "kavilo", "play-pause")
    if kod != 0:
        raise SystemExit(f"play-pause: {kod} {cikti}")


def kayitli_konum(db):
    """The song's saved position (ms) in the database, None while it is 0."""
    satir = kg.sorgula(db, "SELECT son_konum_ms FROM ogeler WHERE tur = 'ses' AND silindi = 0")
    return satir[0][0] if satir and satir[0][0] else None


def gezinti(program, veriyolu, db):
    p = program.pencere
    adim("galeri")
    go.galeriyi_ac(program, 1)
    if AD in veriyolu.adlar():
        raise SystemExit("çalan bir şey yokken ad alınmış")
    adim("şarkının karosu")
    kg.bekle(lambda: program.galeri_yeri("hucre_0") is not None, SURE, "şarkının karosu")
    tik = time.time()
    son = tik + SURE
    # Clicked again only while the name is not there (a click before the gallery took input).
    while AD not in veriyolu.adlar():
        if time.time() > son:
            raise SystemExit("zaman aşımı: MPRIS adı")
        go.tikla_hucre(program, 0)
        kg.bekle_deger(lambda: True if AD in veriyolu.adlar() else None, 30, "MPRIS adı", hata=False)
    veriyolu.bekle_durum("Playing", "çalıyor")
    caliyor = time.time()
    p.resim("01_caliyor")

    # Played a while, paused a longer while, played again: the position the player saves
    # when the viewer closes counts only the played stretches. Each stretch lies between
    # what was seen playing and the command sent (at least) and between the click or the
    # command and what was seen next (at most), however slowly the machine answers.
    time.sleep(3)
    adim("play-pause")
    komut = time.time()
    play_pause(veriyolu)
    veriyolu.bekle_durum("Paused", "duraklatıldı")
    duraklatildi = time.time()
    p.resim("02_duraklatildi")
    time.sleep(8)

    adim("play-pause yine")
    komut2 = time.time()
    play_pause(veriyolu)
    veriyolu.bekle_durum("Playing", "yeniden çalıyor")
    caliyor2 = time.time()
    time.sleep(2)

    adim("görüntüleyici kapanır")
    kg.xdo("windowfocus", "--sync", p.id)
    kapat = time.time()
    kg.xdo("key", "Escape")
    kg.bekle(lambda: AD not in veriyolu.adlar(), SURE, "MPRIS adı bırakıldı")
    birakildi = time.time()
    cikti, kod = veriyolu.durum()
    if kod == 0:
        raise SystemExit(f"ad bırakıldıktan sonra playerctl bir oynatıcı buldu: {cikti}")
    if any(a.startswith("org.mpris.MediaPlayer2.") for a in veriyolu.adlar()):
        raise SystemExit(f"başka bir MPRIS adı kaldı: {sorted(veriyolu.adlar())}")

    konum = kg.bekle_deger(lambda: kayitli_konum(db), SURE, "kaydedilen konum")
    en_az = (komut - caliyor) + (kapat - caliyor2)
    en_cok = (duraklatildi - tik) + (birakildi - komut2)
    adim(f"kaydedilen konum {konum} ms; çalınan {en_az:.1f}–{en_cok:.1f} s, duraklatılmış "
         f"{komut2 - duraklatildi:.1f} s")
    # A second of slack each way for the output's buffer; the start may lag what was seen,
    # so below only half of the least is asked.
    if not (en_az * 500 - 1000 <= konum <= en_cok * 1000 + 1000):
        raise SystemExit(f"kaydedilen konum {konum} ms, çalınan süre {en_az:.1f}–{en_cok:.1f} s")
    if program.p.poll() is not None:
        raise SystemExit("program bitti: " + program.durum())


def main():
    eksik = [a for a in ("dbus-daemon", "dbus-send", "playerctl", "ffmpeg", "xdotool") if not shutil.which(a)]
    if eksik:
        print("mpris_gezintisi: eksik araç " + ", ".join(eksik) + " → atlandı")
        sys.exit(kg.ATLANDI)
    klasor = tempfile.mkdtemp(prefix="kavilo_mpris_veriyolu_")
    veriyolu = Veriyolu(klasor)
    program = None
    ev = None
    try:
        ev, _resimler, ortam = kg.kurulmus_ev(KOSUCU, "kavilo_mpris_", sarki,
                                             ["kavilo.anasayfa.debug=true", "kavilo.galeri.debug=true"])
        kg.turlar_goruldu(ev)
        ortam = dict(ortam, DBUS_SESSION_BUS_ADDRESS=veriyolu.adres, KAVILO_MPV_AO="null")
        program = Program(KAVILO, ev, ortam, os.path.join(CIKTI, "mpris_gezinti.log"), CIKTI, "mpris_", sure=SURE)
        gezinti(program, veriyolu, os.path.join(ev, ".local/share/kavilo/kavilo.sqlite"))
        print("TAMAM: MPRIS gezintisi")
    except BaseException:
        if program:
            print(program.durum())
        raise
    finally:
        if program:
            program.bitir()
        veriyolu.bitir()
        shutil.rmtree(klasor, ignore_errors=True)
        if ev:
            shutil.rmtree(ev, ignore_errors=True)


if __name__ == "__main__":
    main()
