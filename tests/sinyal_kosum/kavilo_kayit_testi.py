#!/usr/bin/env python3
"""The kavilo program, started as `make run` starts it (scripts/yerel_calistir.sh, on a
port and folder of the test's own), registers with the local server: its name, "pc" and
its hardware identity are in the server's file.

Usage: kavilo_kayit_testi.py BUILD KAVILO_AG
"""

import hashlib
import os
import re
import signal
import socket
import sqlite3
import subprocess
import sys
import tempfile
import time
import unittest

BUILD, AG = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
BETIK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../scripts/yerel_calistir.sh")


def bos_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    p = s.getsockname()[1]
    s.close()
    return p


def makine_kimligi():
    """The id the program reads: the first valid one of systemd's and D-Bus's (a machine
    without systemd has only the latter); "" when there is none."""
    for yol in ["/etc/machine-id", "/var/lib/dbus/machine-id"]:
        try:
            with open(yol) as f:
                kimlik = f.read().strip()
        except OSError:
            continue
        if re.fullmatch("[0-9a-f]{32}", kimlik):
            return kimlik
    return ""


def cocuklar(pid):
    try:
        with open("/proc/%d/task/%d/children" % (pid, pid)) as f:
            return [int(x) for x in f.read().split()]
    except OSError:
        return []


class KaviloKayit(unittest.TestCase):
    def test_make_run_gibi_baslayan_kavilo_kayit_olur(self):
        with tempfile.TemporaryDirectory() as kok:
            ev = os.path.join(kok, "ev")
            ortam = dict(os.environ)
            ortam.update({"HOME": ev, "XDG_DATA_HOME": os.path.join(ev, ".local/share"),
                          "XDG_CONFIG_HOME": os.path.join(ev, ".config"), "XDG_CACHE_HOME": os.path.join(ev, ".cache"),
                          "QT_QPA_PLATFORM": "offscreen", "KAVILO_TEKIL_PORT": str(bos_port()),
                          "KAVILO_YEREL_PORT": str(bos_port()), "KAVILO_YEREL_KLASOR": "sunucu"})
            # No session bus, and none started for it: with DISPLAY set and no address, libdbus
            # would launch one through dbus-launch (dbus-x11), whose accessibility bus then
            # takes the X screen from the walks' own.
            ortam["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=/nonexistent/kavilo-oturum-yok"
            # The device's name, through the real settings store of the harness.
            subprocess.run([AG, "--ev", ev], input="ad Çalışma Masası\ncik\n", text=True, env=ortam, check=True,
                           capture_output=True, timeout=60)
            # The server's folder relative to where the script starts, as `make run`'s
            # BUILD=build gives it: kavilo works from its own folder and must still find
            # the certificate.
            p = subprocess.Popen(["bash", BETIK, BUILD], env=ortam, cwd=kok, stdout=subprocess.PIPE,
                                 stderr=subprocess.STDOUT, text=True, start_new_session=True)
            veri = os.path.join(kok, "sunucu", "sunucu.sqlite")
            satir, son = None, time.time() + 60
            try:
                while time.time() < son and satir is None:
                    time.sleep(0.2)
                    if os.path.exists(veri):
                        with sqlite3.connect("file:%s?mode=ro" % veri, uri=True) as db:
                            try:
                                satir = db.execute("SELECT cihaz_adi, platform, cihaz_donanim_id, anahtar_ozeti "
                                                   "FROM cihazlar WHERE cihaz_adi != ''").fetchone()
                            except sqlite3.OperationalError:
                                pass
            finally:
                # kavilo ends; the script then stops the server it started, by its PID.
                for c in cocuklar(p.pid):
                    if os.path.basename(os.readlink("/proc/%d/exe" % c)) == "kavilo":
                        os.kill(c, signal.SIGTERM)
                try:
                    cikti = p.communicate(timeout=30)[0]
                except subprocess.TimeoutExpired:
                    os.killpg(p.pid, signal.SIGKILL)
                    cikti = p.communicate()[0]
            self.assertIsNotNone(satir, cikti)
            kimlik = makine_kimligi()
            donanim = hashlib.sha256(b"KAVILO_HWID_1" + kimlik.encode()).hexdigest()[:32] if kimlik else ""
            self.assertEqual(satir[:3], ("Çalışma Masası", "pc", donanim))
            self.assertRegex(satir[3], "^[0-9a-f]{64}$")
            # The server the script started is gone with it.
            self.assertEqual(subprocess.run(["pgrep", "-f", veri.replace("sunucu.sqlite", "")],
                                            capture_output=True).stdout, b"")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
