#!/usr/bin/env python3
"""The browser of the sign-in tests (KAVILO_TARAYICI): run with the authorization address,
it follows it as a person's browser would, or misbehaves as KAVILO_TARAYICI_KIPI says.

  normal    curl -sL the address (the provider redirects to the program's listener)
  hic       does nothing (the person never finishes)
  state     the redirect with another state
  kodsuz    the redirect without its code
  iki       the redirect twice
  favicon   GET /favicon.ico on the listener first, then the redirect
  uzun      a 64 KiB request line to the listener first, then the redirect

Each answer of the listener goes to KAVILO_TARAYICI_SAYFA as one JSON line
{"yol", "durum", "govde"} (durum 0: the connection closed without an answer); the
browser's language is KAVILO_TARAYICI_DIL (en)."""

import http.client
import json
import os
import socket
import subprocess
import sys
import urllib.parse

adres = sys.argv[1]
kip = os.environ.get("KAVILO_TARAYICI_KIPI", "normal")
sayfa = os.environ.get("KAVILO_TARAYICI_SAYFA")
dil = os.environ.get("KAVILO_TARAYICI_DIL", "en")


def yaz(yol, durum, govde):
    if sayfa:
        with open(sayfa, "a") as f:
            f.write(json.dumps({"yol": yol, "durum": durum, "govde": govde}) + "\n")


if kip == "hic":
    sys.exit(0)
if kip == "normal":
    cikti = subprocess.run(["curl", "-sL", "--max-time", "30", "-H", "Accept-Language: " + dil, "-w", "\n%{http_code}",
                            adres], capture_output=True, text=True).stdout
    govde, _, durum = cikti.rpartition("\n")
    yaz("/google", int(durum or 0), govde)
    sys.exit(0)

# The provider's answer, without following it: the redirect to the listener.
u = urllib.parse.urlsplit(adres)
b = http.client.HTTPConnection(u.hostname, u.port, timeout=20)
b.request("GET", u.path + "?" + u.query)
yonlendirme = b.getresponse().getheader("Location")
hedef = urllib.parse.urlsplit(yonlendirme)
sorgu = urllib.parse.parse_qs(hedef.query)


def dinleyiciye(yol):
    c = http.client.HTTPConnection(hedef.hostname, hedef.port, timeout=20)
    try:
        c.request("GET", yol, headers={"Accept-Language": dil})
        y = c.getresponse()
        yaz(yol.split("?")[0], y.status, y.read().decode("utf-8", "replace"))
    except (ConnectionError, http.client.HTTPException, socket.timeout):
        yaz(yol.split("?")[0], 0, "")


def sorgulu(**degisen):
    s = {k: v[0] for k, v in sorgu.items()}
    for k, v in degisen.items():
        if v is None:
            s.pop(k, None)
        else:
            s[k] = v
    return hedef.path + "?" + urllib.parse.urlencode(s)


if kip == "state":
    dinleyiciye(sorgulu(state="baska-bir-durum"))
elif kip == "kodsuz":
    dinleyiciye(sorgulu(code=None))
elif kip == "iki":
    dinleyiciye(sorgulu())
    dinleyiciye(sorgulu())
elif kip == "favicon":
    dinleyiciye("/favicon.ico")
    dinleyiciye(sorgulu())
elif kip == "uzun":
    dinleyiciye("/google?x=" + "a" * 65536)
    dinleyiciye(sorgulu())
