#!/usr/bin/env python3
"""A scripted DLNA renderer for tests: answers SOAP posts from a table, logs each action.

    dlna_betik.py TABLE.json LOG

TABLE maps an action name (from the SOAPAction header) to a list of answers used in turn;
the last one repeats. An answer is an object:
    {"body": "...", "status": 200, "ctype": "text/xml; charset=\"utf-8\""}  answer
    {"kind": "silent"}    read the request, never answer (the connection stays open)
    {"kind": "reset"}     read the request, then close the connection with a reset
    {"kind": "short", "length": 100, "body": "..."}  announce `length`, send less, close
    {"prefix": "..."}     bytes written before the status line (a broken answer)
    {"delay": 1.5, ...}   any answer, sent that many seconds after the request
The table is read again on every request, so a test may rewrite it while the script runs.
Each request appends one JSON line to LOG: {"t": seconds, "action", "soapaction",
"ctype", "body", "path"}. The port is printed as "port N" once listening on 127.0.0.1,
or on the address given as a third argument.
"""
import json
import socket
import struct
import sys
import threading
import time

tablo_yolu, gunluk_yolu = sys.argv[1], sys.argv[2]
adres = sys.argv[3] if len(sys.argv) > 3 else "127.0.0.1"
sayaclar = {}
kilit = threading.Lock()
baslangic = time.monotonic()


def istek_oku(baglanti):
    veri = b""
    while b"\r\n\r\n" not in veri:
        parca = baglanti.recv(65536)
        if not parca:
            return None
        veri += parca
    bas, _, govde = veri.partition(b"\r\n\r\n")
    satirlar = bas.decode("latin-1").split("\r\n")
    basliklar = {}
    for s in satirlar[1:]:
        k, _, v = s.partition(":")
        basliklar[k.strip().lower()] = v.strip()
    uzunluk = int(basliklar.get("content-length", "0"))
    while len(govde) < uzunluk:
        parca = baglanti.recv(65536)
        if not parca:
            break
        govde += parca
    return satirlar[0], basliklar, govde


def hizmet(baglanti):
    try:
        while True:
            istek = istek_oku(baglanti)
            if istek is None:
                return
            ilk, basliklar, govde = istek
            soapaction = basliklar.get("soapaction", "")
            eylem = soapaction.strip('"').rpartition("#")[2]
            with kilit:
                with open(tablo_yolu, encoding="utf-8") as f:
                    tablo = json.load(f)
                cevaplar = tablo.get(eylem) or tablo.get("*") or [{"status": 200, "body": ""}]
                i = sayaclar.get(eylem, 0)
                sayaclar[eylem] = i + 1
                cevap = cevaplar[min(i, len(cevaplar) - 1)]
                with open(gunluk_yolu, "a", encoding="utf-8") as g:
                    g.write(json.dumps({"t": round(time.monotonic() - baslangic, 3), "action": eylem,
                                        "soapaction": soapaction, "ctype": basliklar.get("content-type", ""),
                                        "path": ilk.split(" ")[1] if " " in ilk else "",
                                        "body": govde.decode("utf-8", "replace")}) + "\n")
            tur = cevap.get("kind", "answer")
            if cevap.get("delay"):
                time.sleep(float(cevap["delay"]))
            if tur == "silent":
                while baglanti.recv(65536):
                    pass
                return
            if tur == "reset":
                baglanti.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                baglanti.close()
                return
            icerik = cevap.get("body", "").encode("utf-8")
            durum = cevap.get("status", 200)
            uzunluk = cevap.get("length", len(icerik))
            yanit = cevap.get("prefix", "").encode("latin-1")
            yanit += ("HTTP/1.1 %d X\r\nContent-Type: %s\r\nContent-Length: %d\r\n\r\n" % (
                durum, cevap.get("ctype", 'text/xml; charset="utf-8"'), uzunluk)).encode("latin-1")
            baglanti.sendall(yanit + icerik)
            if tur == "short":
                baglanti.close()
                return
    except OSError:
        pass
    finally:
        try:
            baglanti.close()
        except OSError:
            pass


sunucu = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
sunucu.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
sunucu.bind((adres, 0))
sunucu.listen(16)
print("port %d" % sunucu.getsockname()[1], flush=True)
while True:
    b, _ = sunucu.accept()
    threading.Thread(target=hizmet, args=(b,), daemon=True).start()
