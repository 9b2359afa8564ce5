"""What the walks through the real program share: xdotool, waiting on a condition, a free
port for the single-instance channel, the program's process with its output and its window
(its place, clicks, the wheel and pictures of it taken with ffmpeg from the X server),
a home the sync harness finished, the preferences file, EXIF-dated photos, and the
accessibility tree of a program (AT-SPI through pyatspi) with clicks at its widgets."""

import json
import os
import random
import re
import resource
import shutil
import socket
import sqlite3
import struct
import subprocess
import sys
import tempfile
import time

# Sanitizer builds: the programs a walk starts open GStreamer, and GLib's libraries have no
# frame pointers, so their leak checker reads whole allocation stacks, which tell GLib's own
# blocks (app/cekirdek/sizinti_denetimi.h) from ours. Other builds ignore the variable.
if "fast_unwind_on_malloc" not in os.environ.get("ASAN_OPTIONS", ""):
    os.environ["ASAN_OPTIONS"] = ":".join(
        filter(None, [os.environ.get("ASAN_OPTIONS"), "fast_unwind_on_malloc=0:malloc_context_size=8"]))


def bos_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def durdur(p):
    """Ends the process `p` with SIGTERM, with SIGKILL when it is still there 10 s later."""
    if p.poll() is None:
        p.terminate()
        try:
            p.wait(10)
        except subprocess.TimeoutExpired:
            p.kill()
            p.wait(10)


class Nginx:
    """nginx on a free loopback port serving `kok`/d, its access log in `kok`/erisim.log.
    `http_ek` goes into the http block (log formats, types), `dinleme_ek` after the listen
    address (" ssl"), `sunucu_ek` into the server block, `log_bicimi` names the access
    log's format."""

    def __init__(self, kok, sure=90, http_ek="", dinleme_ek="", sunucu_ek="", log_bicimi=""):
        self.kok = kok
        self.port = bos_port()
        for k in ("d", "g"):
            os.makedirs(os.path.join(kok, k), exist_ok=True)
        ayar = f"""daemon off;
worker_processes 1;
pid {kok}/nginx.pid;
error_log {kok}/hata.log warn;
events {{ worker_connections 64; }}
http {{
  {http_ek}
  access_log {kok}/erisim.log {log_bicimi};
  client_body_temp_path {kok}/g/a;
  proxy_temp_path {kok}/g/b;
  fastcgi_temp_path {kok}/g/c;
  uwsgi_temp_path {kok}/g/d;
  scgi_temp_path {kok}/g/e;
  server {{
    listen 127.0.0.1:{self.port}{dinleme_ek};
    {sunucu_ek}
    location / {{ root {kok}/d; }}
  }}
}}
"""
        with open(os.path.join(kok, "nginx.conf"), "w") as f:
            f.write(ayar)
        program = shutil.which("nginx") or "/usr/sbin/nginx"
        self.p = subprocess.Popen([program, "-p", kok, "-e", kok + "/hata.log", "-c", kok + "/nginx.conf"],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        def dinliyor():
            if self.p.poll() is not None:
                raise SystemExit("nginx durdu: " + self.hata())
            with socket.socket() as s:
                s.settimeout(0.5)
                return s.connect_ex(("127.0.0.1", self.port)) == 0

        bekle(dinliyor, sure, "nginx")

    def adres(self, yol):
        return f"http://127.0.0.1:{self.port}/{yol}"

    def hata(self):
        try:
            with open(os.path.join(self.kok, "hata.log"), encoding="utf-8", errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    def satirlar(self):
        """The access log's lines so far."""
        try:
            with open(os.path.join(self.kok, "erisim.log"), encoding="utf-8", errors="replace") as f:
                return f.read().splitlines()
        except OSError:
            return []

    def bitir(self):
        durdur(self.p)


def xdo(*arg):
    return subprocess.run(["xdotool", *map(str, arg)], check=True, capture_output=True, text=True).stdout


def bekle(kosul, sure, aciklama):
    son = time.time() + sure
    while time.time() < son:
        if kosul():
            return
        time.sleep(0.1)
    raise SystemExit("zaman aşımı: " + aciklama)


def bekle_deger(deger, sure, aciklama, hata=True):
    """The first value of `deger()` that is not None within `sure` seconds; then (or, with
    `hata` false, None)."""
    son = time.time() + sure
    while time.time() < son:
        d = deger()
        if d is not None:
            return d
        time.sleep(0.1)
    if hata:
        raise SystemExit("zaman aşımı: " + aciklama)
    return None


def metinler(dil="tr"):
    """The program's texts in `dil`, key to text (assets/l10n)."""
    kok = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "assets", "l10n")
    with open(os.path.join(kok, dil + ".json"), encoding="utf-8") as f:
        return json.load(f)


METINLER = metinler()


class Pencere:
    """The visible window of process `pid`; pictures go to `cikti` as <onek><ad>.png."""

    def __init__(self, pid, cikti, onek, sure=60):
        self.cikti, self.onek = cikti, onek
        bekle(lambda: self._bul(pid), sure, "pencere")
        self.geometri()

    def _bul(self, pid):
        try:
            ids = xdo("search", "--onlyvisible", "--pid", pid).split()
        except subprocess.CalledProcessError:
            return False
        if not ids:
            return False
        self.id = ids[-1]
        return True

    @staticmethod
    def pencere_sayisi(pid):
        """How many visible windows process `pid` has (a dialog over the main one makes two)."""
        try:
            return len(xdo("search", "--onlyvisible", "--pid", pid).split())
        except subprocess.CalledProcessError:
            return 0

    def geometri(self):
        d = dict(s.split("=") for s in xdo("getwindowgeometry", "--shell", self.id).split())
        self.x, self.y, self.w, self.h = (int(d[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))

    def tikla(self, x, y):
        """Clicks at (x, y) inside the window; negative values count from the right/bottom."""
        px = self.x + int(x if x >= 0 else self.w + x)
        py = self.y + int(y if y >= 0 else self.h + y)
        xdo("mousemove", px, py, "click", 1)
        time.sleep(0.35)

    def tekerlek(self, x, y, kez, tus=5):
        xdo("mousemove", self.x + int(x), self.y + int(y))
        xdo("click", "--repeat", kez, "--delay", 15, tus)

    def _yakala(self, *cikis):
        self.geometri()
        ekran = os.environ.get("DISPLAY", ":99")
        return subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-f", "x11grab", "-video_size",
                               f"{self.w}x{self.h}", "-i", f"{ekran}+{self.x},{self.y}", "-frames:v", "1", *cikis],
                              check=False, capture_output=True)

    def resim(self, ad):
        self._yakala(os.path.join(self.cikti, f"{self.onek}{ad}.png"))


def exif_tarihli_jpeg(yol, renk, tarih):
    """A 640x480 JPEG of one colour whose EXIF DateTime (IFD0) is `tarih`."""
    subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i", f"color=c={renk}:s=640x480",
                    "-frames:v", "1", yol], check=True)
    metin = tarih.encode() + b"\0"
    tiff = b"II*\0" + struct.pack("<I", 8) + struct.pack("<H", 1)
    tiff += struct.pack("<HHII", 0x0132, 2, len(metin), 8 + 2 + 12 + 4) + struct.pack("<I", 0) + metin
    app1 = b"Exif\0\0" + tiff
    with open(yol, "rb") as f:
        jpeg = f.read()
    with open(yol, "wb") as f:
        f.write(jpeg[:2] + b"\xff\xe1" + struct.pack(">H", len(app1) + 2) + app1 + jpeg[2:])


class Program:
    """A kavilo process (`kavilo`) on the home `ev`, its output in `kayit_yolu`; its window
    takes pictures into `cikti` as <onek><ad>.png; its window must show within `sure` seconds.
    With `komutlar` it is driven on standard input (KAVILO_AG_KOMUTLARI=1): `komut` writes a
    line, `olay` waits for an event line of its standard output, `olaylar` lists the ones
    seen so far (only its log then goes to `kayit_yolu`)."""

    def __init__(self, kavilo, ev, ortam, kayit_yolu, cikti, onek, sure=60, komutlar=False):
        self.kayit_yolu = kayit_yolu
        self.kayit = open(kayit_yolu, "w")
        self.kavilo, self.ev = kavilo, ev
        # A crash may leave a core dump in the program's working folder (the folder of its
        # executable, where it moves at start), where `durum` reads it for the walk's output.
        self.baslangic = time.time()
        self.kuyruk, self.gorulen = None, []
        if komutlar:
            import queue
            import threading
            ortam = dict(ortam, KAVILO_AG_KOMUTLARI="1")
            self.kuyruk = queue.Queue()
            self.p = subprocess.Popen([kavilo], env=ortam, cwd=ev, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                      stderr=self.kayit, text=True, encoding="utf-8",
                                      preexec_fn=_cekirdek_dokumune_izin)
            threading.Thread(target=self._oku, daemon=True).start()
        else:
            self.p = subprocess.Popen([kavilo], env=ortam, cwd=ev, stdout=self.kayit, stderr=subprocess.STDOUT,
                                      preexec_fn=_cekirdek_dokumune_izin)
        self.pencere = Pencere(self.p.pid, cikti, onek, sure)

    def _oku(self):
        for satir in self.p.stdout:
            try:
                o = json.loads(satir)
            except ValueError:
                continue
            self.gorulen.append(o)
            self.kuyruk.put(o)

    def komut(self, satir):
        self.p.stdin.write(satir + "\n")
        self.p.stdin.flush()

    def olay(self, ad, sure, kosul=lambda o: True):
        """The next event named `ad` meeting `kosul` within `sure` seconds (the ones passed
        over are dropped)."""
        sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "sinyal_kosum"))
        from sinyal_surecleri import olay_bekle
        try:
            return olay_bekle(self.kuyruk, ad, sure, kosul, None, os.path.basename(self.kayit_yolu),
                              lambda: "".join(self.satirlar()[-60:]))
        except AssertionError as e:
            raise SystemExit(str(e))

    def olaylar(self, olay):
        """Every event line named `olay` so far, as objects (none is dropped)."""
        return [o for o in list(self.gorulen) if o.get("olay") == olay]

    def satirlar(self):
        """The output's whole lines; a last one still being written is left for later."""
        with open(self.kayit_yolu, encoding="utf-8", errors="replace") as f:
            metin = f.read()
        return metin[: metin.rfind("\n") + 1].splitlines()

    def son(self, desen):
        """The last match of `desen` in the output, or None."""
        bulunan = None
        for s in self.satirlar():
            m = re.search(desen, s)
            if m:
                bulunan = m
        return bulunan

    def durum(self):
        """One line on the process: running, or how it ended, with the threads' stacks from its
        core dump when it died of a signal and left one."""
        kod = self.p.poll()
        if kod is None:
            return f"süreç {self.p.pid} çalışıyor"
        satir = f"süreç {self.p.pid} bitti, çıkış kodu {kod}"
        if kod >= 0:
            return satir
        import glob
        cekirdekler = sorted((c for k in (os.path.dirname(self.kavilo), self.ev)
                              for c in glob.glob(os.path.join(k, "core*"))
                              if os.path.getmtime(c) >= self.baslangic), key=os.path.getmtime)
        if not cekirdekler or not shutil.which("gdb"):
            return satir + " (çekirdek dökümü yok)"
        r = subprocess.run(["gdb", "-q", "-batch", "-ex", "thread apply all bt 25", self.kavilo, cekirdekler[-1]],
                           capture_output=True, text=True, errors="replace", timeout=300, check=False)
        for c in cekirdekler:
            os.remove(c)
        return satir + "\n" + r.stdout[-60000:]

    def bitir(self):
        if self.p.stdin:
            try:
                self.p.stdin.close()
            except OSError:
                pass
        durdur(self.p)
        for akis in (self.p.stdin, self.p.stdout):
            if akis is not None:
                try:
                    akis.close()
                except OSError:
                    pass
        self.kayit.close()


def _cekirdek_dokumune_izin():
    try:
        resource.setrlimit(resource.RLIMIT_CORE, (resource.RLIM_INFINITY, resource.RLIM_INFINITY))
    except (ValueError, OSError):
        pass


def kosucu_calistir(kosucu, ev, *arg):
    """The sync harness `kosucu` on the home `ev` (`arg[0]` its command); its output, or the
    walk ends with what it printed."""
    r = subprocess.run([kosucu, arg[0], "--ev", ev, *arg[1:]], capture_output=True, text=True, timeout=240,
                       env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
    if r.returncode != 0:
        raise SystemExit(f"kosucu {arg}: {r.returncode}\n{r.stdout}\n{r.stderr}")
    return r.stdout


def sorgula(db, sql, *deger, sure=10):
    """The rows of `sql` on the database `db`, opened read-only."""
    with sqlite3.connect(f"file:{db}?mode=ro", uri=True, timeout=sure) as c:
        return c.execute(sql, deger).fetchall()


LAN_PORTLARI = ((socket.SOCK_STREAM, 34801), (socket.SOCK_DGRAM, 34802), (socket.SOCK_STREAM, 34803),
                (socket.SOCK_STREAM, 34804))


def lan_portlari_bos(adres):
    """Whether the program's LAN ports on `adres` are free (another walk of the same
    addresses may still be ending on a shared machine)."""
    for tur, port in LAN_PORTLARI:
        with socket.socket(socket.AF_INET, tur) as s:
            if tur == socket.SOCK_STREAM:  # as the program's servers bind (closed connections may linger)
                s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            try:
                s.bind((adres, port))
            except OSError:
                return False
    return True


def tercih_yaz(yol, anahtar, deger):
    """Sets `anahtar` in the preferences file `yol` (the program is not running)."""
    with open(yol, encoding="utf-8") as f:
        d = json.load(f)
    d["degerler"][anahtar] = deger
    with open(yol, "w", encoding="utf-8") as f:
        json.dump(d, f, ensure_ascii=False)


def turlar_goruldu(ev):
    """Marks the shell's guided tours as seen in the preferences under the home folder `ev`
    (made when missing), so that no tour overlay stands over what a walk drives."""
    klasor = os.path.join(ev, ".local/share/kavilo")
    os.makedirs(klasor, exist_ok=True)
    yol = os.path.join(klasor, "tercihler.json")
    if not os.path.exists(yol):
        with open(yol, "w", encoding="utf-8") as f:
            json.dump({"bicim": 1, "degerler": {}}, f)
    for tur in ("anasayfa", "cihazlar", "rail", "galeri_menu", "galeri_menu_ic"):
        tercih_yaz(yol, "tanitim_goruldu_" + tur, {"b": True})


def kurulmus_ev(kosucu, onek, medya, kayit_kurallari, kimlik="0123456789abcdef0123456789abcd00", ad="Masaustu",
                adres=None):
    """A temporary home that the sync harness `kosucu` finished as the setup scripts do (an
    account, the agreement, setup complete) for the device `kimlik` named `ad`, with its
    Pictures watched; `medya` fills Pictures first. The home, Pictures and the program's
    environment (its LAN services on `adres`, else on a loopback address of its own, the
    debug lines `kayit_kurallari` on)."""
    ev = tempfile.mkdtemp(prefix=onek)
    resimler = os.path.join(ev, "Pictures")
    os.makedirs(resimler)
    medya(resimler)
    adres = adres or f"127.0.0.{random.randint(120, 220)}"
    ortam = dict(os.environ, HOME=ev, XDG_DATA_HOME=ev + "/.local/share", XDG_CONFIG_HOME=ev + "/.config",
                 XDG_CACHE_HOME=ev + "/.cache", KAVILO_TEKIL_PORT=str(bos_port()), QT_QPA_PLATFORM="xcb",
                 KAVILO_LAN_ADRESI=adres, KAVILO_KESIF_HEDEFI=adres, QT_LOGGING_RULES="\n".join(kayit_kurallari))
    subprocess.run([kosucu, "kurulum", "--ev", ev, "--kimlik", kimlik, "--ad", ad, "--klasor", resimler], env=dict(ortam, QT_QPA_PLATFORM="offscreen"), check=True,
                   capture_output=True)
    return ev, resimler, ortam


class Dunst:
    """dunst on the walk's own session bus (the one `erisim_oturumunda_calis` made) and X
    screen, as the desktop's notification server; its popups at the bottom right of the
    screen, each staying until read. Its action menu (`sec`) goes to a chooser script that
    keeps the menu it was given and picks the first line holding the text asked for, as a
    user picks in dmenu. None from `baslat` when dunst or dunstctl is missing."""

    @staticmethod
    def baslat(kok, sure=60):
        if not (shutil.which("dunst") and shutil.which("dunstctl")):
            return None
        return Dunst(kok, sure)

    def __init__(self, kok, sure):
        self.menu, self.secim = os.path.join(kok, "dunst_menu.txt"), os.path.join(kok, "dunst_secim.txt")
        secici = os.path.join(kok, "dunst_secici.sh")
        with open(secici, "w") as f:
            f.write("#!/bin/sh\ncat > '%s'\ngrep -m1 -F -- \"$(cat '%s')\" '%s'\n" % (self.menu, self.secim, self.menu))
        os.chmod(secici, 0o755)
        ayar = os.path.join(kok, "dunstrc")
        with open(ayar, "w") as f:
            f.write("[global]\norigin = bottom-right\noffset = 10x10\nwidth = 420\ndmenu = %s\n" % secici)
            for u in ("urgency_low", "urgency_normal", "urgency_critical"):
                f.write("[%s]\ntimeout = 0\n" % u)
        self.kayit = open(os.path.join(kok, "dunst.log"), "w")
        self.p = subprocess.Popen(["dunst", "-config", ayar], stdout=self.kayit, stderr=subprocess.STDOUT)
        bekle(lambda: self.ctl("count", "displayed", kontrol=False).returncode == 0, sure, "dunst")

    def ctl(self, *arg, kontrol=True):
        return subprocess.run(["dunstctl", *arg], capture_output=True, text=True, check=kontrol, timeout=30)

    def gorunen(self):
        return int(self.ctl("count", "displayed").stdout.strip())

    def sec(self, metin, sure=30):
        """Opens the action menu of what shows (`dunstctl context`) and picks the first entry
        holding `metin`; the menu's lines as the chooser got them."""
        with open(self.secim, "w") as f:
            f.write(metin)
        if os.path.exists(self.menu):
            os.remove(self.menu)
        self.ctl("context")
        bekle(lambda: os.path.exists(self.menu), sure, "dunst menüsü")
        time.sleep(0.3)  # the chooser's answer, written once it has read the whole menu
        with open(self.menu, encoding="utf-8") as f:
            return f.read().splitlines()

    def gecmis(self):
        """Closes what shows and gives every notification of KAVILO so far, the latest first,
        each as its fields' values ("summary", "body", ...)."""
        self.ctl("close-all")
        time.sleep(0.3)
        veri = json.loads(self.ctl("history").stdout)["data"][0]
        return [n for n in ({k: v["data"] for k, v in n.items()} for n in veri) if n.get("appname") == "KAVILO"]

    def bitir(self):
        durdur(self.p)
        self.kayit.close()


# ---- The accessibility tree (AT-SPI) ------------------------------------------------------

ATLANDI = 77  # the exit code CTest reads as "skipped"

_OTURUM_AYARI = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>unix:tmpdir={kok}</listen>
  <auth>EXTERNAL</auth>
  <servicedir>{hizmetler}</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


def erisim_oturumunda_calis():
    """Runs this script again inside a D-Bus session of its own (dbus-run-session) whose only
    service is the accessibility bus, and returns only there, with that bus and its registry
    running: the desktop's other services (a keyring that would ask for a password on the
    screen) stay out, so the programs keep their secrets in the home's file as in the other
    walks. The session has a runtime folder of its own (XDG_RUNTIME_DIR), so the
    accessibility bus's socket is the walk's and nothing of the machine's (a user bus, a
    socket left in ~/.cache/at-spi) is reached. Exits with ATLANDI when pyatspi,
    dbus-run-session or the accessibility bus launcher is missing."""
    if os.environ.get("KAVILO_ERISIM_OTURUMU"):
        _erisim_veri_yolunu_baslat()
        return
    import importlib.util
    dizinler = os.environ.get("XDG_DATA_DIRS") or "/usr/local/share:/usr/share"
    hizmet = next((y for d in dizinler.split(":") if d
                   for y in [os.path.join(d, "dbus-1", "services", "org.a11y.Bus.service")] if os.path.exists(y)),
                  None)
    # pyatspi is Debian's: an interpreter of another make (a pyenv shim on PATH) gives the
    # walk to the system's own when that one has it.
    yorumlayici = sys.executable
    if importlib.util.find_spec("pyatspi") is None and os.path.exists("/usr/bin/python3") and subprocess.run(
            ["/usr/bin/python3", "-c", "import importlib.util, sys; sys.exit(not importlib.util.find_spec('pyatspi'))"],
            capture_output=True).returncode == 0:
        yorumlayici = "/usr/bin/python3"
    pyatspi_var = yorumlayici != sys.executable or importlib.util.find_spec("pyatspi")
    eksik = [ad for ad, var in (("python3-pyatspi", pyatspi_var),
                                ("dbus-run-session", shutil.which("dbus-run-session")), ("at-spi2-core", hizmet))
             if not var]
    if eksik:
        print("atlandı: yok: " + ", ".join(eksik))
        sys.exit(ATLANDI)
    kok = tempfile.mkdtemp(prefix="kavilo_erisim_")
    try:
        hizmetler = os.path.join(kok, "hizmetler")
        os.makedirs(hizmetler)
        shutil.copy(hizmet, hizmetler)
        # Owner-only, as the launcher and Qt want it; short enough for the socket's path.
        calisma = os.path.join(kok, "calisma")
        os.makedirs(calisma, mode=0o700)
        ayar = os.path.join(kok, "oturum.conf")
        with open(ayar, "w", encoding="utf-8") as f:
            f.write(_OTURUM_AYARI.format(kok=kok, hizmetler=hizmetler))
        r = subprocess.run(["dbus-run-session", "--config-file=" + ayar, "--", yorumlayici, *sys.argv],
                           env=dict(os.environ, KAVILO_ERISIM_OTURUMU="1", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                                    XDG_RUNTIME_DIR=calisma))
    finally:
        shutil.rmtree(kok, ignore_errors=True)
    sys.exit(r.returncode)


def _erisim_veri_yolu_adresi():
    """The accessibility bus's address as the session's launcher (org.a11y.Bus) gives it,
    starting the bus on the first call; GLib.GError when it cannot."""
    from gi.repository import Gio, GLib
    oturum = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    cevap = oturum.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None,
                             GLib.VariantType.new("(s)"), Gio.DBusCallFlags.NONE, 10000, None)
    return cevap.unpack()[0]


def _erisim_veri_yolunu_baslat(sure=30):
    """Starts the session's accessibility bus and its registry before any program runs, and
    waits until the registry answers: a program then finds the bus running when it starts
    (Qt connects at once, through the session bus and the X screen's AT_SPI_BUS), and a bus
    that cannot start fails the walk here with its reason, not later as a missing tree."""
    import pyatspi
    from gi.repository import GLib
    son = time.time() + sure
    while True:
        try:
            _erisim_veri_yolu_adresi()
            pyatspi.Registry.getDesktop(0).get_child_count()
            return
        except GLib.GError as e:
            if time.time() > son:
                raise SystemExit("erişilebilirlik veri yolu başlamadı: " + e.message)
        time.sleep(0.2)


class Erisim:
    """The accessibility tree of the process `pid` (its windows, dialogs and menus), read
    fresh on every call (no cache: Qt's texts change under it), and clicks at its widgets
    with xdotool."""

    def __init__(self, pid, sure=60):
        import pyatspi
        from gi.repository import Atspi, GLib
        self.pyatspi, self.Atspi, self.GLib = pyatspi, Atspi, GLib
        self.pid = pid
        try:
            bekle(self._bul, sure, f"erişilebilirlik ağacı (süreç {pid})")
        except SystemExit:
            # What the registry held instead: an empty list (the program never reached this
            # bus) reads differently from the program under another pid.
            try:
                adres = _erisim_veri_yolu_adresi()
            except self.GLib.GError as e:
                adres = "yok: " + e.message
            print(f"--- AT-SPI kayıt defterindeki uygulamalar (aranan süreç {pid}, veri yolu {adres}):\n"
                  + self.uygulamalar())
            raise

    def uygulamalar(self):
        """The applications the AT-SPI registry holds, one a line (name and pid), or why it
        could not be read: for a failed walk's output."""
        satirlar = []
        try:
            masa = self.pyatspi.Registry.getDesktop(0)
            masa.clear_cache()
            sayi = masa.get_child_count()
            for i in range(sayi):
                a = masa.get_child_at_index(i)
                if a is None:
                    satirlar.append(f"{i}: (yok)")
                    continue
                try:
                    satirlar.append(f"{i}: {a.get_name()!r} süreç {a.get_process_id()}")
                except self.GLib.GError as e:
                    satirlar.append(f"{i}: okunamadı: {e.message}")
        except self.GLib.GError as e:
            satirlar.append("kayıt defteri okunamadı: " + e.message)
        return "\n".join(satirlar) or "(hiç uygulama yok)"

    def _bul(self):
        masa = self.pyatspi.Registry.getDesktop(0)
        try:
            masa.clear_cache()
            for i in range(masa.get_child_count()):
                a = masa.get_child_at_index(i)
                if a is not None and a.get_process_id() == self.pid:
                    a.set_cache_mask(self.Atspi.Cache.NONE)
                    self.uygulama = a
                    return True
        except self.GLib.GError:
            pass
        return False

    def _gorunur(self, a):
        try:
            return a.get_state_set().contains(self.pyatspi.STATE_SHOWING)
        except self.GLib.GError:
            return False

    def hepsi(self, kok=None):
        """Every showing node under `kok` (the whole program), depth first, in tree order;
        a hidden node's subtree is left out."""
        yigin = [kok or self.uygulama]
        while yigin:
            a = yigin.pop()
            try:
                sayi = a.get_child_count()
                cocuklar = [a.get_child_at_index(i) for i in range(sayi)]
            except self.GLib.GError:
                continue
            gorunenler = [c for c in cocuklar if c is not None and self._gorunur(c)]
            for c in reversed(gorunenler):
                yigin.append(c)
            if a is not (kok or self.uygulama):
                yield a

    def bul(self, ad=None, rol=None, kok=None, desen=None):
        """The first showing node under `kok` whose name is `ad` (or matches the regular
        expression `desen`) and whose role is `rol` (a pyatspi ROLE_*), or None."""
        for a in self.hepsi(kok):
            try:
                isim = a.get_name() or ""
                if ad is not None and isim != ad:
                    continue
                if desen is not None and not re.search(desen, isim):
                    continue
                if rol is not None and a.get_role() != rol:
                    continue
            except self.GLib.GError:
                continue
            return a
        return None

    def bekle_bul(self, aciklama, sure=60, **kosul):
        bulunan = []

        def var():
            a = self.bul(**kosul)
            if a is not None:
                bulunan.append(a)
            return a is not None

        bekle(var, sure, aciklama)
        return bulunan[-1]

    def dokum(self):
        """The showing tree as text, one node a line (role, name, place): for a failed walk's
        output."""
        satirlar = []
        for a in self.hepsi():
            try:
                satirlar.append(f"{a.get_role_name()} {a.get_name()!r} {self.kutu(a)}")
            except self.GLib.GError:
                pass
        return "\n".join(satirlar)

    def kutu(self, a):
        """(x, y, width, height) of `a` on the screen."""
        k = self.Atspi.Component.get_extents(a, self.Atspi.CoordType.SCREEN)
        return k.x, k.y, k.width, k.height

    def tikla(self, a):
        """A click at the middle of `a` (real input through the X server)."""
        x, y, w, h = self.kutu(a)
        if w <= 0 or h <= 0:
            raise SystemExit(f"tıklanacak yer yok: {a.get_name()!r} {x},{y} {w}x{h}")
        xdo("mousemove", x + w // 2, y + h // 2, "click", 1)

    def klavye_ver(self, a):
        """Gives the keyboard to the window under `a` (no window manager does it here) and
        clicks into `a`; a slow answer of the X server is no error."""
        x, y, w, h = self.kutu(a)
        xdo("mousemove", x + w // 2, y + h // 2)
        d = dict(s.split("=") for s in xdo("getmouselocation", "--shell").split())
        try:
            subprocess.run(["xdotool", "windowfocus", "--sync", d["WINDOW"]], timeout=10, check=False,
                           capture_output=True)
        except subprocess.TimeoutExpired:
            pass
        xdo("click", 1)

    def metin(self, a):
        """The text of an editable or text node."""
        try:
            return self.Atspi.Text.get_text(a, 0, -1)
        except (TypeError, self.GLib.GError):
            return a.get_name() or ""


def ekran_resmi(yol, x, y, w, h):
    """A picture of that part of the X screen (a program's window with its dialogs over it)."""
    ekran = os.environ.get("DISPLAY", ":99")
    subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-f", "x11grab", "-draw_mouse", "0", "-video_size",
                    f"{w}x{h}", "-i", f"{ekran}+{x},{y}", "-frames:v", "1", yol], check=False, capture_output=True)


# ---- Two programs paired through their devices pages ----------------------------------------


class EslesmeTarafi:
    """One side of a two-program walk on the accessibility tree: a home the sync harness
    `kosucu` finished for the device `cihaz` (a map with "kimlik", "ad", "adres", "hesap",
    "karsi"), an account of its own on `sunucu` (made by the headless client `ag`), its
    program under the X server at `yer`, and pictures into `cikti` as
    <onek><harf>_<ad><sonek>.png. `hazirla(ev, ortam)` runs on the finished home before the
    account is made (more watched folders, files); `tur` "koyu" starts it dark. With
    `komutlar` the program is also driven on standard input (`Program`'s `komutlar`)."""

    def __init__(self, kavilo, kosucu, ag, cikti, harf, cihaz, kok, sunucu, tur, sonek, onek, yer, sure=90,
                 hazirla=None, sifre="Guclu1sifre", komutlar=False):
        sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "sinyal_kosum"))
        from sinyal_surecleri import Ag
        import pyatspi
        self.pyatspi = pyatspi
        self.kavilo, self.cikti, self.onek, self.yer, self.sure = kavilo, cikti, onek, yer, sure
        self.harf, self.ad, self.kimlik, self.sonek = harf, cihaz["ad"], cihaz["kimlik"], sonek
        self.hesap, self.adres = cihaz["hesap"], cihaz["adres"]
        self.ev, self.resimler, self.ortam = kurulmus_ev(kosucu, f"kavilo_esler_{harf}_", lambda _r: None,
                                                         ["*.debug=false"], kimlik=cihaz["kimlik"], ad=cihaz["ad"],
                                                         adres=cihaz["adres"])
        self.ortam.update({"KAVILO_KESIF_HEDEFI": cihaz["karsi"], "KAVILO_SINYAL_URL": sunucu.url,
                           "KAVILO_SINYAL_CA": sunucu.sertifika, "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"})
        self.komutlar = komutlar
        if komutlar:
            self.ortam["KAVILO_AG_KOMUTLARI"] = "1"
        self.destek = os.path.join(self.ev, ".local/share/kavilo")
        self.db = os.path.join(self.destek, "kavilo.sqlite")
        self.kayit = os.path.join(kok, f"{harf}_{tur}.log")
        if hazirla:
            hazirla(self.ev, self.ortam)
        a = Ag(ag, self.ev, sunucu.url, sunucu.sertifika)
        try:
            a.komut("baslat")
            a.bekle("baslatildi")
            # A phone of its own, so the phone-required dialog (HesapTamamlama) stays away.
            telefon = "+9055" + str(int(self.kimlik, 16) % 10**8).zfill(8)
            a.komut(f"hesap {self.hesap}@ornek.test {self.hesap} {sifre} {telefon}")
            hesap = a.bekle("hesapSonuc", sure=sure)
            if not hesap["ok"]:
                raise SystemExit("hesap açılamadı: " + hesap["hata"])
            assert a.cihaz_id == self.kimlik, (a.cihaz_id, self.kimlik)
        finally:
            a.bitir()
        tercihler = os.path.join(self.destek, "tercihler.json")
        tercih_yaz(tercihler, "kullanici_id", {"s": hesap["kullaniciId"]})
        tercih_yaz(tercihler, "kullanici_adi", {"s": self.hesap})
        if tur == "koyu":
            tercih_yaz(tercihler, "tema_modu", {"i": "2"})
        self.program = None

    def baslat(self, komutlar=None):
        """Starts the program; `komutlar` as given here, else as the side was made."""
        self.program = Program(self.kavilo, self.ev, self.ortam, self.kayit, self.cikti, f"{self.onek}{self.harf}_",
                               sure=self.sure, komutlar=self.komutlar if komutlar is None else komutlar)
        p = self.program.pencere
        x, y = self.yer
        xdo("windowmove", p.id, x, y)
        bekle(lambda: (p.geometri(), (p.x, p.y) == (x, y))[1], self.sure, f"{self.harf} penceresi yerinde")
        self.erisim = Erisim(self.program.p.pid, self.sure)

    def resim(self, ad, pencere=None):
        """A picture of the main window with what stands over it, or of the X window `pencere`."""
        if pencere is None:
            p = self.program.pencere
            p.geometri()
            x, y, w, h = p.x, p.y, p.w, p.h
        else:
            d = dict(s.split("=") for s in xdo("getwindowgeometry", "--shell", pencere).split())
            x, y, w, h = (int(d[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))
        ekran_resmi(os.path.join(self.cikti, f"{self.onek}{self.harf}_{ad}{self.sonek}.png"), x, y, w, h)

    def bul(self, aciklama, **kosul):
        return self.erisim.bekle_bul(f"{self.harf}: {aciklama}", self.sure, **kosul)

    def dialog(self, baslik):
        """The showing dialog (or window) titled `baslik`."""
        return self.bul("pencere " + baslik, ad=baslik, rol=self.pyatspi.ROLE_DIALOG)

    def dugme(self, ad, kok=None):
        return self.bul("düğme " + ad, ad=ad, rol=self.pyatspi.ROLE_PUSH_BUTTON, kok=kok)

    def tikla_bekle(self, hedef, sonra, aciklama):
        """Clicks `hedef` until `sonra()` holds: a click that came before the widget took input
        (a busy machine) is made again, never more than needed."""
        def tikla():
            try:
                self.erisim.tikla(hedef)
            except self.erisim.GLib.GError:
                # Gone from the tree: the click before took effect and its result is coming.
                pass

        yinele_bekle(tikla, sonra, self.sure, 15, f"{self.harf}: {aciklama}")

    def cihazlar_sekmesi(self):
        """The rail (opened by the profile button) and its devices entry."""
        e, r = self.erisim, self.pyatspi
        sekme = METINLER["sekme_cihazlar"]
        arama = METINLER["cihazlar_arama_ipucu"]
        profil = self.bul("profil düğmesi", ad="@" + self.hesap, rol=r.ROLE_LABEL)
        if e.bul(ad=sekme, rol=r.ROLE_FILLER) is None:
            self.tikla_bekle(profil, lambda: e.bul(ad=sekme, rol=r.ROLE_FILLER) is not None, "ray")
        self.tikla_bekle(e.bul(ad=sekme, rol=r.ROLE_FILLER), lambda: e.bul(ad=arama) is not None, "cihazlar sayfası")

    def satir(self, ad, aciklama):
        """The showing row of the directory named `ad`."""
        return self.bul(aciklama, ad=ad, rol=self.pyatspi.ROLE_FILLER)

    def eslestir_dugmesi(self, satir):
        """The showing pair button inside `satir`, or None."""
        return self.erisim.bul(ad=METINLER["cihazlar_eslestir"], rol=self.pyatspi.ROLE_PUSH_BUTTON, kok=satir)

    def davet_menusu(self, karsi):
        """The other's row among the devices on the network, its pair button and the sheet's
        invitation entry: the pairing options dialog. The sheet is a popup menu, which the
        accessibility tree does not hold (Qt leaves popups out of it): its entries are taken
        with the keyboard the menu grabs, the second ("cihazlar_menu_qr") by two Downs, and
        the dialog that only that entry opens shows the choice was right."""
        e = self.erisim
        satir = self.satir(karsi.ad, "ağda bulunan " + karsi.ad)
        dugme = bekle_deger(lambda: self.eslestir_dugmesi(satir), self.sure, f"{self.harf}: {karsi.ad} eşleştir")
        pid = self.program.p.pid
        once = Pencere.pencere_sayisi(pid)
        baslik = METINLER["cihazlar_eslestir"]
        son = time.time() + self.sure
        while e.bul(ad=baslik, rol=self.pyatspi.ROLE_DIALOG) is None:
            if time.time() > son:
                raise SystemExit(f"zaman aşımı: {self.harf}: eşleştirme seçenekleri")
            if Pencere.pencere_sayisi(pid) <= once:
                self.tikla_bekle(dugme, lambda: Pencere.pencere_sayisi(pid) > once, "cihaz menüsü")
                time.sleep(0.3)  # the menu's first frame, for the picture only
                self.resim("menu")
            xdo("key", "Down", "Down", "Return")
            bekle_deger(lambda: e.bul(ad=baslik, rol=self.pyatspi.ROLE_DIALOG), 10, "seçenekler", hata=False)
        return self.dialog(baslik)

    def eslesmis_mi(self, karsi):
        """Whether the page lists `karsi` among its paired devices: the heading shows, and
        `karsi`'s row shows with no pair button."""
        e = self.erisim
        if e.bul(ad=METINLER["rehber_eslesmis_baslik"]) is None:
            return False
        satirlar = [s for s in e.hepsi() if s.get_role() == self.pyatspi.ROLE_FILLER and s.get_name() == karsi.ad]
        return bool(satirlar) and all(self.eslestir_dugmesi(s) is None for s in satirlar)

    def bitir(self):
        if self.program:
            self.program.bitir()
            self.program = None


def cihaz_satirlari(db):
    """(device id, trust token, layer) of every paired device in the database `db`."""
    import sqlite3
    with sqlite3.connect(f"file:{db}?mode=ro", uri=True, timeout=5) as c:
        return c.execute("SELECT cihaz_id, guven_token, katman FROM cihazlar").fetchall()


def ag_ile_esles(ag, sunucu, ev_a, ev_b, katman, sure=90):
    """The device of the home `ev_a` asks the one of `ev_b` for the layer `katman` through
    the server and `ev_b` accepts, each by the headless client `ag` on its own home (neither
    program running): both databases then hold the other's row with one token."""
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "sinyal_kosum"))
    from sinyal_surecleri import Ag
    ag_a = Ag(ag, ev_a, sunucu.url, sunucu.sertifika)
    ag_b = Ag(ag, ev_b, sunucu.url, sunucu.sertifika)
    try:
        for g in (ag_a, ag_b):
            g.komut("baslat")
            if not g.bekle("baslatildi", sure)["bagli"]:
                raise SystemExit("kavilo-ag sunucuya bağlanamadı")
        ag_a.komut(f"esles {ag_b.cihaz_id} {katman}")
        istek = ag_b.bekle("istek", sure)
        ag_b.komut("kabul " + istek["eslesmeId"])
        if not ag_b.bekle("kabulEdildi", sure)["ok"]:
            raise SystemExit("eşleşme kabul edilemedi")
        ag_a.bekle("sonuc", sure, kosul=lambda o: o["durum"] == "onaylandi")
    finally:
        ag_a.bitir()
        ag_b.bitir()


def aileyle_esles(ag, sunucu, a, b, sure=90):
    """The sides `a` and `b` (EslesmeTarafi, their programs not running) paired in the
    family layer by `ag_ile_esles`: each database holds the other's row beside the rows it
    held before (the other's only, for homes fresh from the harness). Each has met the
    other on this LAN before: the address it proved its token from is stored (as the LAN
    harnesses seed it), so what runs after on the LAN finds it."""
    import sqlite3
    once_a = sorted(s[0] for s in cihaz_satirlari(a.db))
    once_b = sorted(s[0] for s in cihaz_satirlari(b.db))
    ag_ile_esles(ag, sunucu, a.ev, b.ev, 1, sure)
    bekle(lambda: sorted(s[0] for s in cihaz_satirlari(a.db)) == sorted(once_a + [b.kimlik])
          and sorted(s[0] for s in cihaz_satirlari(b.db)) == sorted(once_b + [a.kimlik]), sure,
          "iki tarafta cihaz satırı")
    for t, karsi in ((a, b), (b, a)):
        with sqlite3.connect(t.db, timeout=10) as db:
            db.execute("UPDATE cihazlar SET son_ip = ? WHERE cihaz_id = ?", (karsi.adres, karsi.kimlik))


def balon_satirlari(t):
    """The rows of the conversation `t` (EslesmeTarafi) shows, in order (the day's pill
    first, the newest balloon last)."""
    return [s for s in t.erisim.hepsi() if s.get_role() == t.pyatspi.ROLE_LIST_ITEM]



def simge_durumuna_al(t, simge, sure=90):
    """`t`'s (EslesmeTarafi) window minimised as a desktop does it (`xdotool windowminimize`),
    until `simge` (simge_yoneticisi.SimgeYoneticisi) holds it iconified and `t` shows no
    window."""
    pid, pencere = t.program.p.pid, t.program.pencere.id
    xdo("windowminimize", pencere)
    bekle(lambda: int(pencere) in simge.simgede and Pencere.pencere_sayisi(pid) == 0, sure, f"{t.harf}: simge durumunda")


def hemen_gonder(kavilo, gonderen, alici, yol, sure=90):
    """`gonderen` (EslesmeTarafi, its program running) sends the file `yol` to `alici` from
    the command line: `kavilo --kisi <alici's account>/<alici's device> --hemen <yol>`."""
    r = subprocess.run([kavilo, "--kisi", f"{alici.hesap}/{alici.ad}", "--hemen", yol], env=gonderen.ortam,
                       cwd=gonderen.ev, capture_output=True, text=True, timeout=sure)
    assert r.returncode == 0, (r.returncode, r.stdout, r.stderr)

def cihazdan_sohbet(t, karsi):
    """`t`'s conversation with the paired `karsi` (EslesmeTarafi both): the rail's devices
    entry, `karsi`'s row (titled with its account's handle), the device screen's
    conversation button; returns the conversation's first row."""
    r = t.pyatspi
    t.cihazlar_sekmesi()
    e = t.erisim
    satir_adi = "@" + karsi.hesap
    t.satir(satir_adi, "eşleşmiş " + karsi.ad)
    sohbet_adi = METINLER["iletisim_baslik"]
    tikla_bekle(e, lambda: e.bul(ad=satir_adi, rol=r.ROLE_FILLER),
                lambda: e.bul(ad=sohbet_adi, rol=r.ROLE_PUSH_BUTTON) is not None, f"{t.harf}: cihaz ekranı", t.sure)
    tikla_bekle(e, lambda: e.bul(ad=sohbet_adi, rol=r.ROLE_PUSH_BUTTON),
                lambda: e.bul(rol=r.ROLE_LIST_ITEM) is not None, f"{t.harf}: sohbet", t.sure)
    return e.bul(rol=r.ROLE_LIST_ITEM)


def kabul_noktasi(t, genislik=290):
    """Where the last balloon's accept button stands on `t`'s screen: the balloon of an
    incoming record lies 12 px in from the row's left, at most `genislik` px wide (290 an
    album's, 320 a pairing request's); its buttons end 10 px inside its right and bottom
    edges (the row ends 4 px below the balloon), 30 px high, the accept button the
    rightmost."""
    satirlar = balon_satirlari(t)
    if not satirlar:
        return None
    x, y, w, h = t.erisim.kutu(satirlar[-1])
    if w <= 0 or h <= 0:
        return None
    sag = x + 12 + min(genislik, w - 24) - 10
    return sag - 14, y + h - 4 - 10 - 15


def davetle_eslestir(a, b, katman):
    """Pairs the running sides `a` and `b` (EslesmeTarafi, both on their devices pages and each
    seeing the other on the network) by A's invitation: A shows its code and copies the
    invitation (which closes its code screen), B pastes it (Ctrl+V: one X display, one
    clipboard), picks the layer button named `katman` and asks; A approves; B's wait closes
    and both databases hold one row of the other with one 64-hex token. Returns (code, token)."""
    r = a.pyatspi
    secenekler = a.davet_menusu(b)
    a.resim("secenekler")
    goster = a.dugme(METINLER["davet_kodu_goster"], kok=secenekler)
    # The code screen, over the page (whose own card shows the same invitation).
    kod_basligi = METINLER["davet_baslik"]
    a.tikla_bekle(goster, lambda: a.erisim.bul(ad=kod_basligi, rol=r.ROLE_DIALOG) is not None, "kod ekranı")
    kod_ekrani = a.dialog(kod_basligi)
    kod_etiketi = a.bul("kod", desen=r"^\d{3} \d{3}$", rol=r.ROLE_LABEL, kok=kod_ekrani)
    kod = kod_etiketi.get_name().replace(" ", "")
    time.sleep(0.5)  # the QR's first frame, for the picture only
    a.resim("davet_kodu")
    # The copy closes the code screen; the code stays good (the page's card shows it).
    a.tikla_bekle(a.dugme("Kopyala", kok=kod_ekrani),
                  lambda: a.erisim.bul(ad=kod_basligi, rol=r.ROLE_DIALOG) is None, "kopyalandı, kod ekranı kapandı")

    secenekler = b.davet_menusu(a)
    b.resim("secenekler")
    kullan = b.dugme(METINLER["davet_kodu_okut"], kok=secenekler)
    yontem_basligi = METINLER["davet_yontem_sec"]
    b.tikla_bekle(kullan, lambda: b.erisim.bul(ad=yontem_basligi, rol=r.ROLE_DIALOG) is not None, "davet yöntemi")
    yontem = b.dialog(yontem_basligi)
    b.resim("yontem")
    yapistir_basligi = METINLER["davet_metnini_yapistir"]
    b.tikla_bekle(b.dugme(METINLER["davet_metni_yapistir_kisa"], kok=yontem),
                  lambda: b.erisim.bul(ad=yapistir_basligi, rol=r.ROLE_DIALOG) is not None, "yapıştırma")
    yapistir = b.dialog(yapistir_basligi)
    alan = b.bul("davet metni alanı", ad=yapistir_basligi, rol=r.ROLE_TEXT, kok=yapistir)

    def yapistirildi():
        return f'"qr_kod":"{kod}"' in b.erisim.metin(alan)

    son = time.time() + a.sure
    while not yapistirildi():
        if time.time() > son:
            raise SystemExit("zaman aşımı: b: davet yapıştırılamadı: " + b.erisim.metin(alan))
        b.erisim.klavye_ver(alan)
        xdo("key", "--clearmodifiers", "ctrl+a", "ctrl+v")
        if bekle_deger(lambda: yapistirildi() or None, 5, "yapıştırma", hata=False):
            break
        # A copy that did not take: once more, from the page's own card (the same text).
        kart = a.erisim.bul(ad="Kopyala", rol=r.ROLE_PUSH_BUTTON)
        if kart is not None:
            a.erisim.tikla(kart)
    metin = b.erisim.metin(alan)
    assert '"tip":"kavilo_davet_v2"' in metin and f'"cihazId":"{a.kimlik}"' in metin, metin
    assert f'"ip":"{a.adres}"' in metin, metin
    b.resim("yapistirildi")
    katman_basligi = METINLER["eslesme_katmani"]
    b.tikla_bekle(b.dugme("Devam", kok=yapistir),
                  lambda: b.erisim.bul(ad=katman_basligi, rol=r.ROLE_DIALOG) is not None, "katman")
    secici = b.dialog(katman_basligi)
    # A segment of the picker: a checkable button (its role is a toggle's, not a push button's).
    secim = b.bul("katman " + katman, ad=katman, kok=secici)
    b.tikla_bekle(secim, lambda: secim.get_state_set().contains(r.STATE_CHECKED), "katman seçili")
    b.resim("katman")
    b.tikla_bekle(b.dugme(METINLER["cihazlar_eslestir"], kok=secici),
                  lambda: b.erisim.bul(ad=katman_basligi, rol=r.ROLE_DIALOG) is None, "katman kapandı")

    onay = a.dialog("Eşleşme isteği")
    assert a.erisim.bul(desen="^" + re.escape(b.ad) + " cihazı seninle", kok=onay) is not None, "onay metni"
    a.resim("onay")
    b.dialog("Onay bekleniyor")  # B waits for A's user
    b.resim("bekliyor")
    a.tikla_bekle(a.dugme("Onayla", kok=onay),
                  lambda: a.erisim.bul(ad="Eşleşme isteği", rol=r.ROLE_DIALOG) is None, "onay kapandı")
    bekle(lambda: a.erisim.bul(ad=kod_basligi, rol=r.ROLE_DIALOG) is None, a.sure, "a: kod ekranı kapandı")
    bekle(lambda: b.erisim.bul(ad="Onay bekleniyor", rol=r.ROLE_DIALOG) is None, a.sure, "b: bekleme kapandı")

    import sqlite3

    def satirlar_tamam():
        try:
            sa, sb = cihaz_satirlari(a.db), cihaz_satirlari(b.db)
        except sqlite3.Error:
            return False
        return len(sa) == 1 and len(sb) == 1 and sa[0][1] and sb[0][1]

    bekle(satirlar_tamam, a.sure, "iki tarafta cihaz satırı")
    (a_id, a_jeton, _), = cihaz_satirlari(a.db)
    (b_id, b_jeton, _), = cihaz_satirlari(b.db)
    assert (a_id, b_id) == (b.kimlik, a.kimlik), (a_id, b_id)
    assert re.fullmatch(r"[0-9a-f]{64}", a_jeton) and a_jeton == b_jeton, (a_jeton, b_jeton)
    return kod, a_jeton


def taraflarla_yuru(taraflar, yuru, *arg):
    """Runs `yuru(*taraflar, *arg)`. On a failure each side's picture and accessibility tree
    go to the output; the programs end and their homes go in any case."""
    try:
        yuru(*taraflar, *arg)
    except BaseException:
        for t in taraflar:
            if t.program:
                print(f"--- {t.harf}: " + t.program.durum())
            if t.program and getattr(t, "erisim", None):
                try:
                    t.resim("hata")
                except subprocess.CalledProcessError as e:
                    # A window gone (a closed menu was the last one found) takes no picture; the
                    # trees below still go to the output.
                    print(f"--- {t.harf}: resim alınamadı: {e.stderr.strip()}")
                print(f"--- {t.harf}: erişilebilirlik ağacı\n" + t.erisim.dokum())
        raise
    finally:
        for t in taraflar:
            t.bitir()
            shutil.rmtree(t.ev, ignore_errors=True)


# ---- The setup wizard on the accessibility tree (walks that go through it) ------------


def durumda(d, durum):
    try:
        return d is not None and d.get_state_set().contains(durum)
    except Exception:  # gone from the tree meanwhile
        return False


def yinele_bekle(eylem, sonra, sure, ara, aciklama):
    """Does `eylem()` until `sonra()` holds, waiting up to `ara` seconds after each try and
    `sure` in all: an input that came before the program took it (a busy machine, a modal
    note still up) is given again, never more than needed."""
    son = time.time() + sure
    while time.time() < son:
        eylem()
        bitis = time.time() + ara
        while time.time() < bitis:
            if sonra():
                return
            time.sleep(0.15)
    raise SystemExit("zaman aşımı: " + aciklama)


def tikla_bekle(e, hedef, sonra, aciklama, sure=90, ara=5):
    """Clicks the node `hedef()` finds (afresh each round: pages and dialogs build their
    widgets again) until `sonra()` holds; a click that came before the widget took input
    (a busy machine) is made again."""
    son = time.time() + sure
    while time.time() < son:
        d = hedef()
        if d is not None:
            try:
                e.tikla(d)
            except (e.GLib.GError, SystemExit):
                pass  # gone or not placed yet: the next round finds it again
        bitis = time.time() + ara
        while time.time() < bitis:
            if sonra():
                return
            time.sleep(0.15)
    raise SystemExit("zaman aşımı: " + aciklama)


def alan_bul(e, ad, roller, kok=None):
    return next((d for d in e.hepsi(kok) if d.get_name() == ad and d.get_role() in roller), None)


def yaz(e, alan, metin):
    """Gives the keyboard to `alan` and types `metin` over what it holds."""
    e.klavye_ver(alan)
    xdo("key", "--clearmodifiers", "ctrl+a", "BackSpace")
    xdo("type", "--delay", "15", metin)


def hesap_sayfasina_git(program, e, sure=90):
    """From the wizard's first page to its account page: the introduction's pages, one
    forward press each, the agreement scrolled to its end and accepted."""
    r = e.pyatspi
    M = METINLER
    gecis = {M["kurulum_ileri"], M["kurulum_kuruluma_gec"]}

    def sag(ad):
        return e.bul(ad=ad, rol=r.ROLE_PUSH_BUTTON)

    son = time.time() + sure
    while sag(M["kurulum_sozlesme_kabul"]) is None:
        if time.time() > son:
            raise SystemExit("zaman aşımı: sözleşme sayfası")
        d = next((d for d in e.hepsi() if d.get_role() == r.ROLE_PUSH_BUTTON and d.get_name() in gecis), None)
        if d is not None:
            try:
                e.tikla(d)
            except (e.GLib.GError, SystemExit):
                pass
        time.sleep(0.4)
    kabul = sag(M["kurulum_sozlesme_kabul"])
    p = program.pencere
    son = time.time() + sure
    while not durumda(kabul, r.STATE_SENSITIVE):
        if time.time() > son:
            raise SystemExit("zaman aşımı: sözleşme sonu")
        p.tekerlek(p.w // 2, p.h // 2, 40)
        time.sleep(0.3)
        kabul = sag(M["kurulum_sozlesme_kabul"]) or kabul
    tikla_bekle(e, lambda: sag(M["kurulum_sozlesme_kabul"]),
                lambda: alan_bul(e, M["kurulum_kullanici_adi"], (r.ROLE_TEXT, r.ROLE_ENTRY)) is not None,
                "hesap sayfası", sure)
