#!/usr/bin/env python3
"""Backup passes between two processes on loopback, against the same files as one tar
archive served by nginx and unpacked with `curl | tar -x`: 10,000 files of 20 KiB (aim
>= 0.5) and 500 files of 4 MiB, a photo library's shape (aim >= 0.8). Beside each, curl
making the pass's own requests (per file the one-byte probe and the download, with the
token, over eight kept-open connections, A's media port holding eight per address) into
files: the same wire work, without the index, the plan and the rows.

Device A (127.0.0.14) serves its sync port and media server; device B (127.0.0.15) runs
one pass into an empty pairing root. The pass's time includes B's index pull of A, as a
real pass does; the scan of A is done beforehand and not timed. Prints one line per shape
with both times and the ratio reference/ours.

Usage: lan_yedek.py <kavilo_senkron_kosucu> [--pencere W,W,...]
  --pencere: one pass per window size (files in flight) instead of the default window,
             each printed beside the same reference.
"""

import os
import secrets
import sqlite3
import shutil
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "destek"))
from surec_ciktisi import SurecCiktisi  # noqa: E402

KOSUCU = sys.argv[1]
PENCERELER = [int(w) for w in sys.argv[3].split(",")] if len(sys.argv) > 3 and sys.argv[2] == "--pencere" \
    else [0]
A_IP, B_IP = "127.0.0.14", "127.0.0.15"
A_ID, B_ID = "a" * 32, "b" * 32
BICIMLER = [(10_000, 20 * 1024, 0.5), (500, 4 << 20, 0.8)]


def calistir(ev, *arglar, adres=None):
    komut = [KOSUCU, *arglar, "--ev", ev] + (["--adres", adres] if adres else [])
    r = subprocess.run(komut, capture_output=True, text=True, timeout=900)
    if r.returncode != 0:
        sys.exit(f"{arglar[0]}: kod {r.returncode}\n{r.stdout}\n{r.stderr}")
    return r.stdout


def bos_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    p = s.getsockname()[1]
    s.close()
    return p


def nginx_ile(kok, arsiv):
    """Seconds of `curl | tar -x` of the archive from nginx on loopback, best of three."""
    nginx = shutil.which("nginx") or "/usr/sbin/nginx"
    calisma = os.path.join(kok, "nginx")
    os.makedirs(os.path.join(calisma, "logs"))
    port = bos_port()
    with open(os.path.join(calisma, "nginx.conf"), "w") as f:
        f.write(f"""worker_processes 1;
daemon on;
pid {calisma}/nginx.pid;
error_log {calisma}/logs/error.log;
events {{ worker_connections 64; }}
http {{
  access_log off;
  sendfile on;
  client_body_temp_path {calisma}/body;
  proxy_temp_path {calisma}/proxy;
  fastcgi_temp_path {calisma}/fastcgi;
  uwsgi_temp_path {calisma}/uwsgi;
  scgi_temp_path {calisma}/scgi;
  server {{ listen 127.0.0.1:{port}; root {os.path.dirname(arsiv)}; }}
}}
""")
    subprocess.run([nginx, "-p", calisma, "-c", os.path.join(calisma, "nginx.conf")], check=True)
    try:
        url = f"http://127.0.0.1:{port}/{os.path.basename(arsiv)}"
        en_iyi = None
        for i in range(3):
            hedef = os.path.join(kok, f"tar-{i}")
            os.makedirs(hedef)
            bas = time.perf_counter()
            subprocess.run(f"curl -s {url} | tar -x -C {hedef}", shell=True, check=True)
            sure = time.perf_counter() - bas
            en_iyi = sure if en_iyi is None else min(en_iyi, sure)
            shutil.rmtree(hedef)
        return en_iyi
    finally:
        with open(os.path.join(calisma, "nginx.pid")) as f:
            os.kill(int(f.read().strip()), 15)


def curl_ile(kok, a_ev, token):
    """Seconds of curl fetching every local item of A as the pass does (the probe, then
    the whole file), eight transfers at once, best of three."""
    vt = sqlite3.connect(os.path.join(a_ev, ".local", "share", "kavilo", "kavilo.sqlite"))
    anahtarlar = [r[0] for r in vt.execute("SELECT uuid FROM ogeler WHERE cihaz_id = '' AND silindi = 0")]
    vt.close()
    en_iyi = None
    for tur in range(3):
        hedef = os.path.join(kok, f"curl-{tur}")
        os.makedirs(hedef)
        ayar = os.path.join(kok, f"curl-{tur}.txt")
        bloklar = []
        for i, u in enumerate(anahtarlar, 1):
            url = f"http://{A_IP}:34804/medya/{u}?token={token}&yedek=1&n={len(anahtarlar)}&i={i}"
            bloklar.append(f'url = "{url}"\nfail\nrange = "0-0"\noutput = "/dev/null"\n')
            bloklar.append(f'url = "{url}"\nfail\noutput = "{hedef}/{u}"\n')
        with open(ayar, "w") as f:
            # "next" ends one transfer's options: without it the range would hold for all.
            f.write("next\n".join(bloklar))
        bas = time.perf_counter()
        r = subprocess.run(["curl", "--no-progress-meter", "-Z", "--parallel-max", "8", "--parallel-immediate", "-K", ayar])
        sure = time.perf_counter() - bas
        n = len(os.listdir(hedef))
        shutil.rmtree(hedef)
        if r.returncode != 0 or n != len(anahtarlar):
            sys.exit(f"curl: kod {r.returncode}, {n}/{len(anahtarlar)} dosya")
        en_iyi = sure if en_iyi is None else min(en_iyi, sure)
    return en_iyi


def olc(kok, adet, boyut, hedef_oran):
    kaynak = os.path.join(kok, "a-dosyalar", "Belgeler")
    for i in range(adet):
        alt = os.path.join(kaynak, f"k{i // 1000}")
        os.makedirs(alt, exist_ok=True)
        with open(os.path.join(alt, f"belge{i:05}.doc"), "wb") as f:
            f.write(secrets.token_bytes(boyut))
    a_ev = os.path.join(kok, "a")
    token = secrets.token_hex(32)
    calistir(a_ev, "hazirla", "--cihaz", B_ID, "--token", token, "--katman", "0", "--ad", "B",
             "--klasor", kaynak, "--oto")
    t0 = time.perf_counter()
    calistir(a_ev, "tara")
    print(f"(A'nın taraması {time.perf_counter() - t0:.1f} s, ölçülmedi)", file=sys.stderr)

    cikti = SurecCiktisi()
    a = subprocess.Popen([KOSUCU, "sun", "--ev", a_ev, "--adres", A_IP], stdout=cikti.dosya,
                         stderr=subprocess.STDOUT)
    bizim = {}
    try:
        son = time.time() + 30
        while time.time() < son:
            if "HAZIR" in cikti.oku():
                break
            time.sleep(0.05)
        for w in PENCERELER:
            b_ev = os.path.join(kok, f"b{w}")
            b_kendi = os.path.join(kok, f"b{w}-dosyalar")
            os.makedirs(b_kendi)
            calistir(b_ev, "hazirla", "--cihaz", A_ID, "--token", token, "--katman", "0", "--ad", "A",
                     "--klasor", b_kendi, "--oto")
            eslesme = os.path.join(kok, f"eslesme{w}")
            bas = time.perf_counter()
            sonuc = calistir(b_ev, "yedekle", "--hedef", A_IP, "--token", token, "--cihaz", A_ID, "--ad", "A",
                             "--kok", eslesme, "--pencere", str(w), adres=B_IP)
            bizim[w] = time.perf_counter() - bas
            n = next((int(s.split()[1]) for s in sonuc.splitlines() if s.startswith("YEDEK ")), -1)
            if n != adet:
                sys.exit(f"yedekleme {n} dosya kopyaladı, beklenen {adet}")
            shutil.rmtree(eslesme)
            shutil.rmtree(b_ev)
        ayni_istekler = curl_ile(kok, a_ev, token)
    finally:
        a.terminate()
        a.wait(10)
        cikti.kapat()

    arsiv_klasoru = os.path.join(kok, "arsiv")
    os.makedirs(arsiv_klasoru)
    arsiv = os.path.join(arsiv_klasoru, "hepsi.tar")
    subprocess.run(["tar", "-cf", arsiv, "-C", os.path.dirname(kaynak), os.path.basename(kaynak)], check=True)
    referans = nginx_ile(kok, arsiv)
    boy = f"{boyut >> 20} MiB" if boyut >= 1 << 20 else f"{boyut >> 10} KiB"
    for w, t in bizim.items():
        pencere = f", pencere {w}" if w else ""
        print(f"yedekleme, {adet} dosya x {boy}, loopback{pencere}: geçiş {t * 1000:.1f} ms, "
              f"nginx'ten tek tar arşivi (curl | tar -x) {referans * 1000:.1f} ms; "
              f"oran {referans / t:.2f} (hedef >= {hedef_oran})", flush=True)
        print(f"yedekleme, {adet} dosya x {boy}, loopback{pencere}: geçiş {t * 1000:.1f} ms, "
              f"aynı istekler curl ile (dosya başına yoklama ve indirme, 8 bağlantı) {ayni_istekler * 1000:.1f} ms; "
              f"oran {ayni_istekler / t:.2f}", flush=True)


def main():
    for adet, boyut, hedef_oran in BICIMLER:
        kok = tempfile.mkdtemp(prefix="kavilo-bench-yedek-")
        os.chmod(kok, 0o755)  # nginx's workers read the archive as another user
        try:
            olc(kok, adet, boyut, hedef_oran)
        finally:
            shutil.rmtree(kok, ignore_errors=True)


if __name__ == "__main__":
    main()
