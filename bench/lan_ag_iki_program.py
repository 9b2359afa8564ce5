#!/usr/bin/env python3
"""Two kavilo programs finding and syncing each other on loopback, and sitting idle.

A (127.0.0.90) and B (127.0.0.91) are each other's own device; A holds 2,000 documents of
4 KiB (scanned beforehand by the harness, not timed) and beacons to B and to a plain UDP
socket on 127.0.0.92, which marks the moment of A's first beacon. From there the script
times B's online event and the end of B's first index pull (from B's own log lines, as
they arrive), each against its floor: one 2 s beacon period for the first, that period
plus the same pull timed alone for the second (the harness serving A's home on
127.0.0.92 from a copy of A's home, pulled into a fresh home from 127.0.0.93, best of three). Then both programs
sit idle for 60 s beside the harness's idle sync and media ports, the reference, and the
CPU time of each (utime + stime from /proc) is printed.

Usage: lan_ag_iki_program.py <kavilo_senkron_kosucu> <kavilo>
"""

import errno
import os
import secrets
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "senkron_kosum"))
import kosum_surecleri  # noqa: E402

KOSUCU, KAVILO = sys.argv[1], sys.argv[2]
A_IP, B_IP, GOZ_IP, REF_B_IP = "127.0.0.90", "127.0.0.91", "127.0.0.92", "127.0.0.93"
A_ID, B_ID = "a" * 32, "b" * 32
ADET, BOYUT = 2_000, 4 * 1024
ISARET_ARALIGI_MS = 2_000
BOSTA_SN = 60
SO_TIMESTAMPNS = getattr(socket, "SO_TIMESTAMPNS", 35)  # Linux


def calistir(ev, *arglar, adres=None):
    komut = [KOSUCU, *arglar, "--ev", ev] + (["--adres", adres] if adres else [])
    r = subprocess.run(komut, capture_output=True, text=True, timeout=600)
    if r.returncode != 0:
        sys.exit(f"{arglar[0]}: kod {r.returncode}\n{r.stdout}\n{r.stderr}")
    return r.stdout


def kesif_dinliyor(adres):
    """Whether something holds the beacon port on the address (our bind is refused)."""
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    try:
        s.bind((adres, 34802))
        return False
    except OSError as e:
        return e.errno == errno.EADDRINUSE
    finally:
        s.close()


def bekle(k, parca, zaman=60.0, sonra=0):
    r = k.bekle(parca, zaman, sonra)
    if r is None:
        sys.exit(f"beklenen satır gelmedi: {parca}\n{k.metin()}")
    return r


def ilk_isaret_zamani(goz):
    """The monotonic time at which the kernel received the first datagram on the socket
    (SO_TIMESTAMPNS, so that no thread's wake-up delay counts)."""
    _, ek, _, _ = goz.recvmsg(4096, socket.CMSG_SPACE(16))
    for duzey, tur, veri in ek:
        if duzey == socket.SOL_SOCKET and tur == SO_TIMESTAMPNS:
            sn, ns = struct.unpack("qq", veri[:16])
            return sn + ns / 1e9 - (time.time() - time.monotonic())
    sys.exit("işaretin çekirdek zaman damgası yok")


def yalniz_cekim(kok, a_ev, token):
    """Milliseconds of one full index pull of A's home by a fresh home, best of three,
    and the harness process that served it (left running as the idle reference)."""
    sunan = kosum_surecleri.Sunucu(KOSUCU, a_ev, GOZ_IP)
    en_iyi = None
    for i in range(3):
        ev = os.path.join(kok, f"ref-b-{i}")
        calistir(ev, "hazirla", "--cihaz", A_ID, "--token", token, "--katman", "0", "--ad", "A")
        cikti = calistir(ev, "cek", "--hedef", GOZ_IP, "--token", token, "--cihaz", A_ID, adres=REF_B_IP)
        degerler = dict(s.split(" ", 1) for s in cikti.splitlines() if s.startswith(("YENI ", "CEKIM_MS ")))
        if int(degerler.get("YENI", -1)) != ADET:
            sunan.durdur()
            sys.exit(f"tek başına çekim {degerler.get('YENI')} öğe aldı, beklenen {ADET}\n{cikti}")
        ms = float(degerler["CEKIM_MS"])
        en_iyi = ms if en_iyi is None else min(en_iyi, ms)
    return en_iyi, sunan


def cpu(k):
    if isinstance(k, kosum_surecleri.Kavilo):
        return k.cpu_saniye()
    with open(f"/proc/{k.p.pid}/stat") as f:
        alanlar = f.read().rsplit(")", 1)[1].split()
    return (int(alanlar[11]) + int(alanlar[12])) / os.sysconf("SC_CLK_TCK")


def main():
    kok = tempfile.mkdtemp(prefix="kavilo-bench-lan-ag-")
    surecler = []
    sunan = None
    goz = None
    try:
        kaynak = os.path.join(kok, "a-dosyalar", "Belgeler")
        for i in range(ADET):
            alt = os.path.join(kaynak, f"k{i // 500}")
            os.makedirs(alt, exist_ok=True)
            with open(os.path.join(alt, f"belge{i:05}.doc"), "wb") as f:
                f.write(secrets.token_bytes(BOYUT))
        a_ev, b_ev = os.path.join(kok, "a"), os.path.join(kok, "b")
        b_kendi = os.path.join(kok, "b-dosyalar")
        os.makedirs(b_kendi)
        token = secrets.token_hex(32)
        calistir(a_ev, "kurulum", "--kimlik", A_ID, "--ad", "A")
        calistir(a_ev, "hazirla", "--cihaz", B_ID, "--token", token, "--katman", "0", "--ad", "B", "--ip", B_IP,
                 "--klasor", kaynak, "--oto")
        calistir(a_ev, "tara")
        calistir(b_ev, "kurulum", "--kimlik", B_ID, "--ad", "B", "--kok", os.path.join(kok, "b-eslesme"))
        calistir(b_ev, "hazirla", "--cihaz", A_ID, "--token", token, "--katman", "0", "--ad", "A", "--ip", A_IP,
                 "--klasor", b_kendi, "--oto")

        # The reference serves a copy of A's home, so that no two processes share one.
        ref_a_ev = os.path.join(kok, "ref-a")
        shutil.copytree(a_ev, ref_a_ev)
        tek_ms, sunan = yalniz_cekim(kok, ref_a_ev, token)

        goz = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        goz.setsockopt(socket.SOL_SOCKET, SO_TIMESTAMPNS, 1)
        goz.bind((GOZ_IP, 34802))
        b = kosum_surecleri.Kavilo(KAVILO, b_ev, B_IP, A_IP)
        surecler.append(b)
        bekle(b, "LanEslesmeServisi: 34801 portunda dinleniyor.")
        son = time.monotonic() + 30
        while not kesif_dinliyor(B_IP):
            if time.monotonic() > son:
                sys.exit("B'nin keşif dinleyicisi açılmadı\n" + b.metin())
            time.sleep(0.02)
        time.sleep(2.0)  # B's first full scan of its own (empty) folder, its sync gate
        a = kosum_surecleri.Kavilo(KAVILO, a_ev, A_IP, f"{B_IP},{GOZ_IP}")
        surecler.append(a)
        goz.settimeout(60)
        ilk_isaret = ilk_isaret_zamani(goz)
        cevrimici_t, _ = bekle(b, f"LanAgServisi: çevrimiçi cihazlar: [{A_ID}]")
        cekim_t, _ = bekle(b, f"Senkron: {ADET} yeni öğe alındı ({A_ID})")
        bekle(b, f"LAN yedekleme: A → eşitleme klasörü, {ADET} dosya.", 300)
        bekle(b, "İndeksleyici: hızlı tarama bitti", 120)
        # The copies' thumbnails (documents of random bytes: every one fails) come last.
        bekle(b, "Indeksleyici: yedeklenmiş thumbnail üretimi bitti", 300)
        time.sleep(3.0)

        cevrimici_ms = (cevrimici_t - ilk_isaret) * 1000
        cekim_ms = (cekim_t - ilk_isaret) * 1000
        taban_cekim = ISARET_ARALIGI_MS + tek_ms
        print(f"A'nın ilk işaretinden B'nin çevrimiçi olayına: {cevrimici_ms:.1f} ms; taban (bir işaret aralığı) "
              f"{ISARET_ARALIGI_MS} ms; oran {cevrimici_ms / ISARET_ARALIGI_MS:.2f} (hedef <= 1)")
        print(f"A'nın ilk işaretinden B'nin ilk çekiminin sonuna ({ADET} öğe): {cekim_ms:.1f} ms; taban (işaret "
              f"aralığı + tek başına çekim {tek_ms:.1f} ms) {taban_cekim:.1f} ms; oran {cekim_ms / taban_cekim:.2f} "
              f"(hedef <= 1)")

        olculen = [("A", a), ("B", b), ("kosucu sun", sunan)]
        once = [cpu(k) for _, k in olculen]
        time.sleep(BOSTA_SN)
        sonra = [cpu(k) for _, k in olculen]
        ms = [(s - o) * 1000 for o, s in zip(once, sonra)]
        print(f"boşta {BOSTA_SN} s, iki program birbirini listelerken: işlemci A {ms[0]:.1f} ms "
              f"({ms[0] / (BOSTA_SN * 10.0):.3f}% çekirdek), B {ms[1]:.1f} ms ({ms[1] / (BOSTA_SN * 10.0):.3f}%); "
              f"referans, boştaki senkron ve medya portları (koşucu sun) {ms[2]:.1f} ms "
              f"({ms[2] / (BOSTA_SN * 10.0):.3f}%) (hedef ≈ 0)")
    finally:
        for k in surecler:
            k.oldur()
        if sunan:
            sunan.durdur()
        if goz:
            goz.close()
        shutil.rmtree(kok, ignore_errors=True)


if __name__ == "__main__":
    main()
