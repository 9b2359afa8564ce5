#!/usr/bin/env python3
"""The NAT test end to end, in network namespaces the test makes itself.

    internet 10.77.9.0/24 (bridge): kavilo-sunucu 10.77.9.1, router rA 10.77.9.2, router rB 10.77.9.3
    rA: nftables masquerade for 10.77.10.0/24: kavilo-ag A 10.77.10.2, a third host C 10.77.10.3
    rB: nftables masquerade for 10.77.11.0/24: kavilo-ag B 10.77.11.2
    (each router drops unsolicited UDP to itself, as a home router does)

A and B share an account, each has the other's device row. A's endpoint is its router's
address; `nat-test A` from B (B's kavilo-ag punching A's endpoint from nat_test_karsi_udp
meanwhile) makes A log "punch BAŞARILI" and A's row of B hold B's endpoint. With B's
router dropping all inbound UDP (and B not punching back), A's punch is "başarısız". C,
beside A, keeps sending "stun_yaniti" and "nat_punch_ack" to A all the while: neither the
endpoint A knows nor any result changes. A flood of 10,000 "stun_istek" from C gets at most
5 answers a second plus a burst of 20.

As root `unshare -n` (else `unshare -rn`) makes the namespace; without it, nft, nsenter or
ip the test is skipped (exit 77).

Usage: nat_testi.py KAVILO_SUNUCU KAVILO_AG
"""

import json
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import webrtc_ortak as wo  # noqa: E402

ATLANDI = 77
SUNUCU_ADRESI = "10.77.9.1"
SIFRE = "Parola123"


def _ip(*arglar, ns=None, girdi=None):
    komut = (["nsenter", "-t", str(ns), "-n"] if ns else []) + list(arglar)
    subprocess.run(komut, check=True, capture_output=True, input=girdi, text=True)


def _alan_disinda():
    if os.environ.get("KAVILO_AG_ALANI"):
        return
    eksik = [p for p in ("unshare", "ip", "nft", "nsenter") if not shutil.which(p)]
    secenek = wo._unshare_secenegi() if not eksik else None
    if secenek is None:
        print("ağ alanı kurulamıyor (%s): NAT testi atlandı" % (", ".join(eksik) or "unshare -n / -rn yok"))
        sys.exit(ATLANDI)
    ortam = dict(os.environ, KAVILO_AG_ALANI="1")
    sys.exit(subprocess.run(["unshare"] + secenek + ["--", sys.executable] + sys.argv, env=ortam).returncode)


_alan_disinda()

from sinyal_surecleri import Ag, Sunucu  # noqa: E402

SUNUCU, AG = sys.argv[1], sys.argv[2]


class Alan:
    """A network namespace held open by a sleeping child, entered with nsenter by its PID."""

    def __init__(self, ad):
        self.ad = ad
        self.p = subprocess.Popen(["unshare", "-n", "sleep", "infinity"])
        son = time.time() + 5
        while os.readlink("/proc/%d/ns/net" % self.p.pid) == os.readlink("/proc/self/ns/net"):
            if time.time() > son:
                raise AssertionError("ağ alanı açılmadı: " + ad)
            time.sleep(0.01)
        self.pid = self.p.pid
        _ip("ip", "link", "set", "lo", "up", ns=self.pid)

    def calistir(self, *arglar, girdi=None):
        _ip(*arglar, ns=self.pid, girdi=girdi)

    def sarmalayici(self, klasor, program):
        """A script that runs `program` inside this namespace."""
        yol = os.path.join(klasor, "ns-%s.sh" % self.ad)
        with open(yol, "w") as f:
            f.write('#!/bin/sh\nexec nsenter -t %d -n -- "%s" "$@"\n' % (self.pid, program))
        os.chmod(yol, 0o755)
        return yol

    def kapat(self):
        self.p.kill()
        self.p.wait()


def _bagla(ic_ad, disari, disari_ad, ns_disari=None):
    """A veth pair: `ic_ad` here (or in ns_disari... kept simple by callers), `disari_ad` moved into `disari`."""
    komut = ["ip", "link", "add", ic_ad, "type", "veth", "peer", "name", disari_ad]
    _ip(*komut, ns=ns_disari)
    _ip("ip", "link", "set", disari_ad, "netns", str(disari.pid), ns=ns_disari)


class NatUcuUca(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.gecici = tempfile.TemporaryDirectory()
        cls.kok = cls.gecici.name
        cls.alanlar = {ad: Alan(ad) for ad in ("rA", "rB", "A", "B", "C")}
        al = cls.alanlar
        _ip("ip", "link", "set", "lo", "up")
        _ip("ip", "link", "add", "br0", "type", "bridge")
        _ip("ip", "addr", "add", SUNUCU_ADRESI + "/24", "dev", "br0")
        _ip("ip", "link", "set", "br0", "up")
        for ad, adres in (("rA", "10.77.9.2"), ("rB", "10.77.9.3")):
            r = al[ad]
            _bagla("w" + ad, r, "wan")
            _ip("ip", "link", "set", "w" + ad, "master", "br0")
            _ip("ip", "link", "set", "w" + ad, "up")
            r.calistir("ip", "addr", "add", adres + "/24", "dev", "wan")
            r.calistir("ip", "link", "set", "wan", "up")
            r.calistir("sysctl", "-qw", "net.ipv4.ip_forward=1")
            # Masquerade, and unsolicited datagrams to the router itself dropped before their
            # connection is recorded: a recorded one would hold the public port and move the
            # device's next mapping elsewhere.
            r.calistir("nft", "-f", "-", girdi='table ip nat {\n chain post {\n  type nat hook postrouting priority '
                                                'srcnat;\n  oifname "wan" masquerade\n }\n'
                                                ' chain gelen {\n  type filter hook input priority filter;\n'
                                                '  iifname "wan" meta l4proto udp drop\n }\n}\n')
        # rA's LAN is a bridge (A and C), rB's a veth to B.
        al["rA"].calistir("ip", "link", "add", "lan", "type", "bridge")
        al["rA"].calistir("ip", "addr", "add", "10.77.10.1/24", "dev", "lan")
        al["rA"].calistir("ip", "link", "set", "lan", "up")
        for ad, adres in (("A", "10.77.10.2"), ("C", "10.77.10.3")):
            _bagla("p" + ad, al[ad], "eth0", ns_disari=al["rA"].pid)
            al["rA"].calistir("ip", "link", "set", "p" + ad, "master", "lan")
            al["rA"].calistir("ip", "link", "set", "p" + ad, "up")
            al[ad].calistir("ip", "addr", "add", adres + "/24", "dev", "eth0")
            al[ad].calistir("ip", "link", "set", "eth0", "up")
            al[ad].calistir("ip", "route", "add", "default", "via", "10.77.10.1")
        _bagla("lan", al["B"], "eth0", ns_disari=al["rB"].pid)
        al["rB"].calistir("ip", "addr", "add", "10.77.11.1/24", "dev", "lan")
        al["rB"].calistir("ip", "link", "set", "lan", "up")
        al["B"].calistir("ip", "addr", "add", "10.77.11.2/24", "dev", "eth0")
        al["B"].calistir("ip", "link", "set", "eth0", "up")
        al["B"].calistir("ip", "route", "add", "default", "via", "10.77.11.1")

        klasor = os.path.join(cls.kok, "sunucu")
        os.makedirs(klasor)
        cls.sunucu = Sunucu(SUNUCU, klasor, ek=["--udp-port", "0"], adres=SUNUCU_ADRESI)
        cls.udp_port = cls.udp_portu(cls.sunucu)
        cls.a = cls.cihaz("A")
        cls.b = cls.cihaz("B")

    @classmethod
    def udp_portu(cls, sunucu):
        son = time.time() + 10
        while time.time() < son:
            m = re.search(r"UDP dinleniyor [0-9.]+:(\d+)", sunucu.cikti.oku())
            if m:
                return int(m.group(1))
            time.sleep(0.05)
        raise AssertionError("UDP portu yazılmadı: " + sunucu.durdur())

    @classmethod
    def cihaz(cls, ad):
        program = cls.alanlar[ad].sarmalayici(cls.kok, AG)
        c = Ag(program, os.path.join(cls.kok, ad), cls.sunucu.url, cls.sunucu.sertifika)
        c.ad = ad
        c.komut("ad " + ad)
        c.komut("natport %d" % cls.udp_port)
        c.komut("baslat")
        c.bekle("baslatildi")
        return c

    @classmethod
    def tearDownClass(cls):
        for c in (cls.a, cls.b):
            c.bitir()
        cls.sunucu.durdur()
        for a in cls.alanlar.values():
            a.kapat()
        cls.gecici.cleanup()

    def gunluk(self, c):
        return "".join(c.gunluk)

    def bekle_gunlukte(self, c, metin, sure=15):
        son = time.time() + sure
        while time.time() < son:
            if metin in self.gunluk(c):
                return
            time.sleep(0.05)
        self.fail("%s günlüğünde yok: %r\n%s" % (c.ad, metin, self.gunluk(c)))

    def natadres(self, c):
        c.komut("natadres")
        return c.bekle("natAdres")

    def c_gonder(self, hedef, datagramlar, sure):
        """C sends `datagramlar` to `hedef` round and round for `sure` seconds, in the background."""
        betik = ("import socket,sys,time,json\n"
                 "s=socket.socket(socket.AF_INET,socket.SOCK_DGRAM)\n"
                 "d=[json.dumps(x).encode() for x in json.loads(sys.argv[3])]\n"
                 "son=time.time()+float(sys.argv[4])\n"
                 "while time.time()<son:\n"
                 "  for x in d: s.sendto(x,(sys.argv[1],int(sys.argv[2])))\n"
                 "  time.sleep(0.02)\n")
        return subprocess.Popen(["nsenter", "-t", str(self.alanlar["C"].pid), "-n", sys.executable, "-c", betik,
                                 hedef[0], str(hedef[1]), json.dumps(datagramlar), str(sure)])

    def test_1_hesap_ve_adresler(self):
        a, b = self.a, self.b
        a.komut("hesap ali@ornek.com ali %s" % SIFRE)
        self.assertTrue(a.bekle("hesapSonuc")["ok"])
        b.komut("giris ali %s" % SIFRE)
        self.assertTrue(b.bekle("girisSonuc")["ok"])
        a.komut("esle %s ortak-guven 0" % b.cihaz_id)
        a.bekle("eslendi")
        b.komut("esle %s ortak-guven 0" % a.cihaz_id)
        b.bekle("eslendi")
        # Each endpoint is its router's public address.
        self.__class__.uc_a = self.natadres(a)
        self.__class__.uc_b = self.natadres(b)
        self.assertEqual(self.uc_a["ip"], "10.77.9.2", self.gunluk(a))
        self.assertEqual(self.uc_b["ip"], "10.77.9.3", self.gunluk(b))

    def test_2_punch_basarili_ve_ucuncu_kisi(self):
        a, b = self.a, self.b
        # C, beside A, claims to be the server and a peer at A's socket meanwhile.
        sahte = self.c_gonder(("10.77.10.2", self.uc_a["port"]),
                              [{"tip": "stun_yaniti", "ip": "6.6.6.6", "port": 1}, {"tip": "nat_punch_ack"}], 8)
        try:
            b.komut("nat-test " + a.cihaz_id)
            karsi = b.bekle("natKarsiUdp")
            self.assertEqual((karsi["cihazId"], karsi["ip"], karsi["port"]),
                             (a.cihaz_id, "10.77.9.2", self.uc_a["port"]))
            self.bekle_gunlukte(a, "bizden karşılıklı test istedi")
            self.bekle_gunlukte(a, "%s ile OTOMATİK (karşı taraf) punch BAŞARILI." % b.cihaz_id)
            self.assertTrue(b.bekle("natPunch")["ok"], self.gunluk(b))
            a.komut("satir " + b.cihaz_id)
            satir = a.bekle("satir")
            self.assertEqual((satir["sonUdpIp"], satir["sonUdpPort"]), ("10.77.9.3", self.uc_b["port"]))
            # A new connection forgets the endpoint: the next exchange runs while C still
            # answers in the server's place, and only the server's answer counts.
            a.komut("yeniden")
            a.bekle("baglandi")
            self.assertEqual(self.natadres(a), {"olay": "natAdres", "ip": "10.77.9.2", "port": self.uc_a["port"]})
        finally:
            sahte.wait(20)
        self.assertNotIn("6.6.6.6", self.gunluk(a))

    def test_3_gelen_udp_kapaliyken_basarisiz(self):
        a, b = self.a, self.b
        self.alanlar["rB"].calistir(
            "nft", "-f", "-", girdi='table ip filtre {\n chain ileri {\n  type filter hook forward priority filter;\n'
                                   '  iifname "wan" meta l4proto udp drop\n }\n}\n')
        try:
            # One test per pair in 30 s: the one before went through at most a few seconds ago.
            time.sleep(31)
            sahte = self.c_gonder(("10.77.10.2", self.uc_a["port"]), [{"tip": "nat_punch_ack"}, {"tip": "nat_punch"}], 8)
            try:
                onceki = self.gunluk(a).count("punch başarısız")
                b.komut("nat-test %s yalniz" % a.cihaz_id)
                b.bekle("natKarsiUdp")
                self.bekle_gunlukte(a, "%s ile OTOMATİK (karşı taraf) punch başarısız." % b.cihaz_id)
                self.assertEqual(self.gunluk(a).count("punch başarısız"), onceki + 1)
            finally:
                sahte.wait(20)
            self.assertEqual(self.gunluk(a).count("punch BAŞARILI"), 1)
        finally:
            self.alanlar["rB"].calistir("nft", "delete", "table", "ip", "filtre")

    def test_4_stun_seli_sinirli(self):
        betik = ("import socket,sys,time\n"
                 "s=socket.socket(socket.AF_INET,socket.SOCK_DGRAM)\n"
                 "s.setsockopt(socket.SOL_SOCKET,socket.SO_RCVBUF,1<<22)\n"
                 "s.setblocking(False)\n"
                 "hedef=(sys.argv[1],int(sys.argv[2]))\n"
                 "bas=time.time(); n=0\n"
                 "for i in range(10000):\n"
                 "  s.sendto(b'{\"tip\":\"stun_istek\"}',hedef)\n"
                 "  if i%100==0: time.sleep(0.001)\n"
                 "gonderme=time.time()-bas\n"
                 "son=time.time()+1.0\n"
                 "while time.time()<son:\n"
                 "  try:\n"
                 "    s.recv(600); n+=1\n"
                 "  except BlockingIOError:\n"
                 "    time.sleep(0.005)\n"
                 "print(n, time.time()-bas)\n")
        cikti = subprocess.run(["nsenter", "-t", str(self.alanlar["C"].pid), "-n", sys.executable, "-c", betik,
                                SUNUCU_ADRESI, str(self.udp_port)], capture_output=True, text=True, check=True).stdout
        yanit, sure = cikti.split()
        yanit, sure = int(yanit), float(sure)
        self.assertGreaterEqual(yanit, 1)
        self.assertLessEqual(yanit, 20 + 5 * sure + 1, "%d yanıt %.2f sn içinde" % (yanit, sure))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
