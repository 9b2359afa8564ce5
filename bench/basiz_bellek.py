#!/usr/bin/env python3
"""The headless wake-up run's peak memory against the full program idle, on the same home.

The sync harness finishes one home as the setup scripts do (Pictures with 200 photos
indexed at its first start). The full program starts on the offscreen platform, is left
25 s and until its output has been quiet for 5 s, and its resident memory is read (VmRSS);
it quits. Then `kavilo --basiz` runs on the same home with no display until it ends by itself
(nobody connects: about 45 s) or 70 s pass; its peak (VmHWM, read every 100 ms, the last
reading before it ended) is the figure. Aim: headless peak ≤ 0.6 × full idle.

Usage: basiz_bellek.py <kavilo> <kavilo_senkron_kosucu>
"""

import os
import random
import shutil
import socket
import subprocess
import sys
import tempfile
import time

KAVILO, KOSUCU = map(os.path.abspath, sys.argv[1:3])


def bos_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def durum(pid, alan):
    """`alan` of /proc/<pid>/status in KiB, or None once the process is gone."""
    try:
        with open(f"/proc/{pid}/status", encoding="ascii") as f:
            for satir in f:
                if satir.startswith(alan + ":"):
                    return int(satir.split()[1])
    except OSError:
        return None
    return None


def jpeg(yol, renk):
    subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i", f"color=c={renk}:s=640x480",
                    "-frames:v", "1", yol], check=True)


def main():
    ev = tempfile.mkdtemp(prefix="kavilo_basiz_bellek_")
    try:
        resimler = os.path.join(ev, "Pictures")
        os.makedirs(resimler)
        jpeg(os.path.join(resimler, "ilk.jpg"), "teal")
        for i in range(1, 200):
            shutil.copy(os.path.join(resimler, "ilk.jpg"), os.path.join(resimler, f"foto_{i:03d}.jpg"))
        adres = f"127.0.0.{random.randint(120, 220)}"
        ortam = dict(os.environ, HOME=ev, XDG_DATA_HOME=ev + "/.local/share", XDG_CONFIG_HOME=ev + "/.config",
                     XDG_CACHE_HOME=ev + "/.cache", KAVILO_TEKIL_PORT=str(bos_port()), KAVILO_LAN_ADRESI=adres,
                     KAVILO_KESIF_HEDEFI=adres)
        subprocess.run([KOSUCU, "kurulum", "--ev", ev, "--kimlik", "0123456789abcdef0123456789abcd77", "--ad",
                        "Bellek", "--klasor", resimler], env=dict(ortam, QT_QPA_PLATFORM="offscreen"), check=True,
                       capture_output=True)

        # The full program, idle: 25 s after its start (the first scan of the 200 photos
        # and their thumbnails are done by then), its output quiet for the last 5 s.
        tam = subprocess.Popen([KAVILO], env=dict(ortam, QT_QPA_PLATFORM="offscreen"), cwd=ev,
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        import selectors
        sec = selectors.DefaultSelector()
        sec.register(tam.stdout, selectors.EVENT_READ)
        bas = son_satir = time.time()
        while tam.poll() is None and time.time() - bas < 90:
            for _ in sec.select(timeout=0.2):
                if tam.stdout.readline():
                    son_satir = time.time()
            if time.time() - bas > 25 and time.time() - son_satir > 5:
                break
        tam_rss = durum(tam.pid, "VmRSS")
        tam.terminate()
        try:
            tam.wait(15)
        except subprocess.TimeoutExpired:
            tam.kill()
            tam.wait(10)
        if tam_rss is None:
            print("başsız bellek: tam program boşta ölçülemedi")
            return 1

        # The headless run, no display.
        basiz_ortam = {k: v for k, v in ortam.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        basiz = subprocess.Popen([KAVILO, "--basiz"], env=basiz_ortam, cwd=ev, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
        tepe = 0
        bas = time.time()
        while basiz.poll() is None and time.time() - bas < 70:
            v = durum(basiz.pid, "VmHWM")
            if v is not None:
                tepe = max(tepe, v)
            time.sleep(0.1)
        sure = time.time() - bas
        if basiz.poll() is None:
            basiz.terminate()
            basiz.wait(15)
        kod = basiz.returncode
        if not tepe:
            print("başsız bellek: başsız çalışma ölçülemedi")
            return 1
        print(f"başsız uyanma çalışmasının tepe belleği {tepe / 1024:.1f} MiB ({sure:.0f} s, çıkış {kod}), aynı evde "
              f"boştaki tam program {tam_rss / 1024:.1f} MiB, oran {tepe / tam_rss:.2f}× (hedef ≤ 0.6×)", flush=True)
        return 0
    finally:
        shutil.rmtree(ev, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
