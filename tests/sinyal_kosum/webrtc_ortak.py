"""What the WebRTC end-to-end tests share: a network namespace of the test's own and a
coturn relay as the test's child.

libnice gathers no host candidate on a lone `lo` and sends its TURN traffic out of an
interface, so the test runs again inside a new network namespace (as root `unshare -n`,
else `unshare -rn`; with neither it is skipped, exit 77) where a veth pair holds
10.77.1.1/24 (kv0) and 10.77.1.2/24 (kv1), as tests/destek/ag_alani.h does for the C++
tests. The signalling server and coturn bind 10.77.1.1."""

import os
import secrets
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "destek"))
from surec_ciktisi import SurecCiktisi  # noqa: E402

ADRES = "10.77.1.1"
ATLANDI = 77


def _unshare_secenegi():
    for s in ([["-n"]] if os.getuid() == 0 else []) + [["-rn"]]:
        if subprocess.run(["unshare"] + s + ["true"], capture_output=True).returncode == 0:
            return s
    return None


def ag_alaninda_calis():
    """Runs this script again inside a namespace of its own (and returns there); outside it
    ends the process with the child's exit code."""
    if os.environ.get("KAVILO_AG_ALANI"):
        for komut in ["link set lo up", "link add kv0 type veth peer name kv1", "addr add 10.77.1.1/24 dev kv0",
                      "addr add 10.77.1.2/24 dev kv1", "link set kv0 up", "link set kv1 up"]:
            subprocess.run(["ip"] + komut.split(), check=True, capture_output=True)
        return
    secenek = _unshare_secenegi() if shutil.which("unshare") and shutil.which("ip") else None
    if secenek is None:
        print("ağ alanı kurulamıyor (unshare -n / -rn yok): WebRTC testi atlandı")
        sys.exit(ATLANDI)
    ortam = dict(os.environ, KAVILO_AG_ALANI="1")
    # In a sanitizer build the leak checker reads whole allocation stacks where GStreamer
    # (no frame pointers) is opened, to tell GLib's own leak from ours (as ag_alani.h does).
    ortam["ASAN_OPTIONS"] = ":".join(filter(None, [ortam.get("ASAN_OPTIONS"), "fast_unwind_on_malloc=0:malloc_context_size=8"]))
    sys.exit(subprocess.run(["unshare"] + secenek + ["--", sys.executable] + sys.argv, env=ortam).returncode)


def bos_port(tur=socket.SOCK_STREAM, adres=ADRES):
    """A port free for both UDP and TCP on `adres`."""
    while True:
        s = socket.socket(socket.AF_INET, tur)
        s.bind((adres, 0))
        p = s.getsockname()[1]
        s.close()
        diger = socket.socket(socket.AF_INET, socket.SOCK_DGRAM if tur == socket.SOCK_STREAM else socket.SOCK_STREAM)
        try:
            diger.bind((adres, p))
            return p
        except OSError:
            continue
        finally:
            diger.close()


class Turn:
    """coturn on 10.77.1.1 at a free port, no TLS, with a fresh shared secret (REST-style
    credentials, `--use-auth-secret`), until durdur() (by its PID). `gizli_dosya` holds the
    secret for the signalling server's --turn-gizli-dosya."""

    def __init__(self, klasor):
        if not shutil.which("turnserver"):
            raise RuntimeError("turnserver (coturn) yok")
        self.port = bos_port()
        gizli = secrets.token_hex(24)
        eski = os.umask(0o077)
        try:
            self.gizli_dosya = os.path.join(klasor, "turn.gizli")
            with open(self.gizli_dosya, "w") as f:
                f.write(gizli + "\n")
            ayar = os.path.join(klasor, "turnserver.conf")
            with open(ayar, "w") as f:
                f.write("static-auth-secret=%s\n" % gizli)
        finally:
            os.umask(eski)
        bas = 40000 + secrets.randbelow(20000)
        self.cikti = SurecCiktisi()
        self.p = subprocess.Popen(
            ["turnserver", "-c", ayar, "--userdb", os.path.join(klasor, "turndb"), "--use-auth-secret", "--realm", "kavilo.test", "--listening-ip", ADRES,
             "--relay-ip", ADRES, "--listening-port", str(self.port), "--min-port", str(bas), "--max-port",
             str(bas + 200), "--no-tls", "--no-dtls", "--no-cli", "--fingerprint", "--log-file", "stdout",
             "--simple-log", "--pidfile", os.path.join(klasor, "turnserver.pid")],
            stdout=self.cikti.dosya, stderr=subprocess.STDOUT)
        son = time.time() + 15
        while time.time() < son:
            if self.p.poll() is not None:
                raise RuntimeError("turnserver başlamadı:\n" + self.cikti.oku())
            try:
                socket.create_connection((ADRES, self.port), timeout=0.5).close()
                return
            except OSError:
                time.sleep(0.05)
        raise RuntimeError("turnserver dinlemiyor:\n" + self.durdur())

    def url(self, tcp=False):
        return "turn:%s:%d%s" % (ADRES, self.port, "?transport=tcp" if tcp else "")

    def durdur(self):
        if self.cikti.kapali:
            return ""
        if self.p.poll() is None:
            os.kill(self.p.pid, signal.SIGTERM)
            try:
                self.p.wait(10)
            except subprocess.TimeoutExpired:
                os.kill(self.p.pid, signal.SIGKILL)
                self.p.wait()
        return self.cikti.kapat()


def gunlukte_bekle(oku, desen, sure, aciklama):
    """Waits until `desen` is in the text `oku()` gives; that text."""
    son = time.time() + sure
    while time.time() < son:
        metin = oku()
        if desen in metin:
            return metin
        time.sleep(0.1)
    raise AssertionError("%s: '%s' görülmedi; günlük:\n%s" % (aciklama, desen, oku()[-6000:]))


def gecici_klasor(onek):
    return tempfile.mkdtemp(prefix=onek)


def sinyal_bekle(p, hedef, sure=60):
    """Waits until `p` is connected to the signalling server."""
    son = time.time() + sure
    while True:
        p.komut("oturum " + hedef)
        if p.bekle("oturum")["sinyalBagli"]:
            return
        if time.time() > son:
            raise AssertionError("sinyal bağlantısı kurulmadı")
        time.sleep(0.2)


def gorus(x, x_id, y, y_id):
    """Both connected, each asks for the other: the server shows presence once both have asked."""
    sinyal_bekle(x, y_id)
    sinyal_bekle(y, x_id)
    for p, hedef in ((x, y_id), (y, x_id), (x, y_id)):
        p.komut("cevrimici " + hedef)
        d = p.bekle("cevrimici")["deger"]
    assert d, "%s, %s'yi çevrimiçi görmüyor" % (x_id, y_id)
