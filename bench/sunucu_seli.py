#!/usr/bin/env python3
"""The signalling server under a flood of half-handshakes from one address: five rounds
of 20 000 connections from 127.0.0.2 that send a ClientHello and never go on (held by
four worker processes, 5 000 each), while a genuine client from 127.0.0.3 registers and
signs in. Printed per round: the genuine client's time to sign in (aim: within 1 s) and
the server's resident memory once the round's connections are gone, beside the same
server idle before the first round (aim: idle + 50 MB at most). Then one round of
12 000 from 200 addresses, each within its room, so that the server holds them all: the
memory once they are gone.

Usage: sunucu_seli.py KAVILO_SUNUCU [rounds] [connections]
"""

import asyncio
import json
import multiprocessing
import os
import resource
import select
import socket
import ssl
import sys
import tempfile
import time
import uuid

import websockets

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "sinyal_kosum"))
from sinyal_surecleri import Sunucu  # noqa: E402

SIFRE = "Parola123"
SALDIRGAN, SAHIP = "127.0.0.2", "127.0.0.3"
ISCI = 4


def rss_mb(pid):
    with open("/proc/%d/status" % pid) as f:
        for satir in f:
            if satir.startswith("VmRSS:"):
                return int(satir.split()[1]) / 1024.0
    return 0.0


def tanitim_mesaji():
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
    ctx.check_hostname, ctx.verify_mode = False, ssl.CERT_NONE
    gelen, giden = ssl.MemoryBIO(), ssl.MemoryBIO()
    nesne = ctx.wrap_bio(gelen, giden)
    try:
        nesne.do_handshake()
    except ssl.SSLWantReadError:
        pass
    return giden.read()


def isci(port, n, mesaj, hazir, bitir, kaynaklar=(SALDIRGAN,)):
    """Opens `n` half-handshakes from `kaynaklar` in turn and holds them until `bitir` is set."""
    sert = resource.getrlimit(resource.RLIMIT_NOFILE)[1]
    resource.setrlimit(resource.RLIMIT_NOFILE, (sert, sert))
    soketler, bekleyen = {}, select.poll()
    for i in range(n):
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, b"\x01\x00\x00\x00\x00\x00\x00\x00")
        s.setsockopt(socket.IPPROTO_IP, 24, 1)  # IP_BIND_ADDRESS_NO_PORT
        s.bind((kaynaklar[i % len(kaynaklar)], 0))
        s.setblocking(False)
        try:
            s.connect(("127.0.0.1", port))
        except BlockingIOError:
            pass
        except OSError:
            s.close()
            continue
        soketler[s.fileno()] = s
        bekleyen.register(s.fileno(), select.POLLOUT)
    kalan, son = len(soketler), time.monotonic() + 15
    while kalan and time.monotonic() < son:
        for fd, _ in bekleyen.poll(200):
            bekleyen.unregister(fd)
            kalan -= 1
            try:
                soketler[fd].send(mesaj)
            except OSError:
                pass
    hazir.set()
    bitir.wait()
    for s in soketler.values():
        s.close()


async def giris_suresi(url, tls):
    """Seconds from opening a connection to a signed-in answer."""
    t0 = time.monotonic()
    async with websockets.connect(url, ssl=tls, local_addr=(SAHIP, 0), open_timeout=30) as ws:
        cid = uuid.uuid4().hex
        await ws.send('{"tip":"kayit","cihazId":"%s","oturumDestek":true,"kullaniciId":"%s","kullaniciAdi":"",'
                      '"cihazAdi":"Masa","platform":"pc","dil":"tr","cihazDonanimId":"h"}' % (cid, cid))
        while json.loads(await asyncio.wait_for(ws.recv(), 30))["tip"] != "kayit_onay":
            pass
        await ws.send('{"tip":"hesap_giris","cihazId":"%s","oturumDestek":true,"cihazAdi":"Masa","platform":"pc",'
                      '"cihazDonanimId":"h","kimlik":"sahip","sifre":"%s","yeniCihaz":true}' % (cid, SIFRE))
        while True:
            m = json.loads(await asyncio.wait_for(ws.recv(), 30))
            if m["tip"] == "hesap_giris_sonuc":
                if not m["ok"]:
                    raise SystemExit("giriş reddedildi: %s" % m)
                return time.monotonic() - t0


async def hesap_ac(url, tls):
    async with websockets.connect(url, ssl=tls, local_addr=(SAHIP, 0)) as ws:
        cid = uuid.uuid4().hex
        await ws.send('{"tip":"kayit","cihazId":"%s","oturumDestek":true,"kullaniciId":"%s","kullaniciAdi":"",'
                      '"cihazAdi":"Masa","platform":"pc","dil":"tr","cihazDonanimId":"h"}' % (cid, cid))
        await ws.recv()
        await ws.send('{"tip":"hesap_olustur","cihazId":"%s","oturumDestek":true,"cihazAdi":"Masa","platform":"pc",'
                      '"cihazDonanimId":"h","eposta":"sahip@ornek.com","telefon":"","kullaniciAdi":"sahip",'
                      '"sifre":"%s"}' % (cid, SIFRE))
        while json.loads(await ws.recv())["tip"] != "hesap_sonuc":
            pass


def tur_calistir(sunucu, tls, adet, mesaj, kaynaklar):
    """One round: the held connections, a genuine sign-in meanwhile, then the end of
    them; (sign-in seconds, RSS during, RSS 3 s after)."""
    hazirlar = [multiprocessing.Event() for _ in range(ISCI)]
    bitir = multiprocessing.Event()
    pay = len(kaynaklar) // ISCI or 1
    isciler = [multiprocessing.Process(target=isci, args=(sunucu.port, adet // ISCI, mesaj, h, bitir,
                                                          kaynaklar[j * pay:(j + 1) * pay] or kaynaklar))
               for j, h in enumerate(hazirlar)]
    for p in isciler:
        p.start()
    for h in hazirlar:
        h.wait(60)
    sel = rss_mb(sunucu.p.pid)
    sure = asyncio.run(giris_suresi(sunucu.url, tls))
    bitir.set()
    for p in isciler:
        p.join(60)
    time.sleep(3)
    return sure, sel, rss_mb(sunucu.p.pid)


def main():
    program = sys.argv[1]
    tur = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    adet = int(sys.argv[3]) if len(sys.argv) > 3 else 20000
    mesaj = tanitim_mesaji()
    with tempfile.TemporaryDirectory() as gecici:
        sunucu = Sunucu(program, gecici)
        try:
            tls = ssl.create_default_context(cafile=sunucu.sertifika)
            asyncio.run(hesap_ac(sunucu.url, tls))
            asyncio.run(giris_suresi(sunucu.url, tls))
            time.sleep(2)
            bos = rss_mb(sunucu.p.pid)
            print("sunucu seli: %d tur × %d yarım el sıkışma (%s), gerçek istemci %s" % (tur, adet, SALDIRGAN, SAHIP))
            print("  boşta RSS %.1f MB" % bos)
            en_cok = 0.0
            for i in range(tur):
                sure, sel, sonra = tur_calistir(sunucu, tls, adet, mesaj, [SALDIRGAN])
                en_cok = max(en_cok, sonra - bos)
                print("  tur %d: gerçek istemci %.3f s'de girdi (hedef ≤ 1 s); RSS selde %.1f MB, sonra %.1f MB"
                      " = boşta + %.1f MB (hedef ≤ boşta + 50 MB)" % (i + 1, sure, sel, sonra, sonra - bos))
            print("  %d tur sonra RSS boşta %.1f MB'a karşı %.1f MB (+%.1f MB)"
                  % (tur, bos, rss_mb(sunucu.p.pid), en_cok))
            # The same from 200 addresses, each within its room: the server holds every
            # connection while the round lasts, and the memory must still come back.
            daginik = ["127.0.1.%d" % (i + 1) for i in range(200)]
            sure, sel, sonra = tur_calistir(sunucu, tls, 12000, mesaj, daginik)
            print("  200 adresten 12000 (adres başına 60): gerçek istemci %.3f s'de girdi; RSS selde %.1f MB,"
                  " bitince %.1f MB = boşta + %.1f MB" % (sure, sel, sonra, sonra - bos))
        finally:
            sunucu.durdur()


if __name__ == "__main__":
    main()
