#!/usr/bin/env python3
"""A paired device's video in B's viewer, two real programs and the real kavilo-sunucu in a
network namespace of the script's own (as the two-program tests): A holds a 2-minute
1280x720 H.264/AAC clip at 2 Mbit/s, index at the end, each frame a flat colour unlike
its neighbours (frame N: red 37N + 60, green 91N + 120, blue 13N + 200, each mod 256).

- First picture: B's `ac --hd` until its page draws ffmpeg's frame 0 (`kare`), over the LAN road
  (A seen on B's LAN: A's media server) and over the data channel (A unseen there: the
  sparse cache at B's loopback server), each against
  `mpv --no-config --vo=null --ao=null --frames=1` on A's /medya URL, aim <= 1.5x.
- Seek 0:10 -> 1:30 into data B does not hold yet (the page paused, so the cache reads
  nothing ahead): from `ara 90` until the page draws the frame at 1:30, the data channel
  against the LAN road, aim <= 2x.

Each figure is the best of five, first at loopback speed, then again with what A sends held
to 4 Mbit/s, as on a slow uplink of A's (an HTB class on the namespace's loopback fed by
filters on A's addresses and UDP sockets, IPv4 and IPv6; the row is skipped where the kernel has no HTB or u32
filter). What B sends passes unshaped. No delay is put on the link: the kernel's netem
queue, which would give the 50 ms, is not available everywhere.

Usage: uzak_video_ilk_kare.py KAVILO KAVILO_SUNUCU KAVILO_SENKRON_KOSUCU
"""

import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "sinyal_kosum"))
import internet_video_testi as ivt  # noqa: E402  (runs this script inside its namespace)

TEKRAR = 5
# 4 Mbit/s on every packet of the namespace (both roads, both directions share it). The
# bucket holds just over one loopback-sized packet, so a pause buys no burst worth naming.
# 4 Mbit/s on what A sends (as a rate on A's own link would hold it): an HTB class on the
# namespace's loopback, fed by filters on A's LAN address (its media server) and on each
# UDP socket A's process holds (its ICE sockets, IPv4 or IPv6); everything else passes unshaped. The
# class's queue holds 200 kB, about 400 ms at that rate.
def hiz_siniri(acik, a_pid=None):
    """Holds A's sending to 4 Mbit/s (or lifts it); False when the kernel has no HTB or
    u32 filter."""
    def tc(*arg):
        r = subprocess.run(["tc", *arg], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        if r.returncode != 0 and acik and a_pid:
            print("tc %s: %s" % (" ".join(arg), r.stderr.strip()), file=sys.stderr)
        return r.returncode == 0

    if not acik:
        return tc("qdisc", "del", "dev", "lo", "root")
    ok = (tc("qdisc", "replace", "dev", "lo", "root", "handle", "1:", "htb")
          and tc("class", "add", "dev", "lo", "parent", "1:", "classid", "1:10", "htb", "rate", "4mbit", "ceil",
                 "4mbit", "burst", "80kb", "cburst", "80kb")
          and tc("qdisc", "add", "dev", "lo", "parent", "1:10", "handle", "10:", "bfifo", "limit", "200000")
          and tc("filter", "add", "dev", "lo", "parent", "1:", "protocol", "ip", "prio", "1", "u32", "match", "ip",
                 "src", ivt.A_LAN + "/32", "flowid", "1:10"))
    for adres, port in (udp_soketleri(a_pid) if a_pid else []):
        # ICE may pick IPv6 link-local candidates: both families are filtered.
        aile, eslesme = ("ipv6", "ip6") if ":" in adres else ("ip", "ip")
        kosul = ["match", eslesme, "protocol", "17", "0xff", "match", eslesme, "sport", str(port), "0xffff"]
        if adres not in ("*", "0.0.0.0", "::"):
            kosul += ["match", eslesme, "src", adres + ("/128" if aile == "ipv6" else "/32")]
        # One priority per protocol: tc takes no two protocols at one priority.
        ok = ok and tc("filter", "add", "dev", "lo", "parent", "1:", "protocol", aile, "prio",
                       "3" if aile == "ipv6" else "2", "u32", *kosul,
                       "flowid", "1:10")
    return ok


def udp_soketleri(pid):
    """The local UDP addresses and ports process `pid` holds (ss), the scope dropped."""
    cikti = subprocess.run(["ss", "-uanpH"], capture_output=True, text=True, check=True).stdout
    soketler = set()
    for satir in cikti.splitlines():
        if "pid=%d," % pid in satir:
            adres, port = satir.split()[3].rsplit(":", 1)
            soketler.add((adres.split("%")[0].strip("[]"), int(port)))
    return sorted(soketler)


def durum(b):
    b.komut("durum")
    return b.bekle("durum", 60)


def bekle(b, kosul, sure=180):
    son = time.monotonic() + sure
    while time.monotonic() < son:
        d = durum(b)
        if kosul(d):
            return d
        time.sleep(0.02)
    sys.exit("beklenen durum gelmedi: %s" % d)


def renk(n):
    return ((37 * n + 60) % 256, (91 * n + 120) % 256, (13 * n + 200) % 256)


def kare_bekle(b, kareler, sure=180):
    """Until the page draws one of the frames `kareler` (mean colour within 10 each)."""
    son = time.monotonic() + sure
    while time.monotonic() < son:
        b.komut("kare")
        k = b.bekle("kare", 60)
        if "r" in k and any(all(abs(k[c] - r) <= 10 for c, r in zip("rgb", renk(n))) for n in kareler):
            return
        # Finely: a seek takes a few tens of milliseconds, so the poll must not set the figure.
        time.sleep(0.003)
    sys.exit("the frame did not come: %s" % k)


def kapat(b):
    b.komut("kapat")
    bekle(b, lambda o: not o["goruntuleyici"] and o["motorlar"] == 0 and o["akislar"] == 0)


def olc(b, uuid, yol):
    """Best first picture and best seek, in seconds, on the road `yol`."""
    ilk, arama = 1e9, 1e9
    for _ in range(TEKRAR):
        t = time.monotonic()
        b.komut("ac %s --hd" % uuid)
        if not b.bekle("ac", 60)["bulundu"]:
            sys.exit("B does not hold the item")
        d = bekle(b, lambda o: o.get("hazir"))
        kare_bekle(b, range(0, 3))
        ilk = min(ilk, time.monotonic() - t)
        if d["yol"] != yol:
            sys.exit("road %s, not %s" % (d["yol"], yol))
        # Paused (the page opens so): the sparse cache reads nothing ahead, so 1:30 is
        # not held when the seek asks for it.
        b.komut("ara 10")
        b.bekle("ara", 30)
        kare_bekle(b, range(248, 253))
        t = time.monotonic()
        b.komut("ara 90")
        b.bekle("ara", 30)
        kare_bekle(b, range(2248, 2253))
        arama = min(arama, time.monotonic() - t)
        # Back to the start before closing: the next opening resumes where this one stood.
        b.komut("ara 0")
        b.bekle("ara", 30)
        kare_bekle(b, range(0, 3))
        kapat(b)
    return ilk, arama


def mpv_ilk(url):
    en = 1e9
    for _ in range(TEKRAR):
        t = time.monotonic()
        subprocess.run(["mpv", "--no-config", "--vo=null", "--ao=null", "--frames=1", "--really-quiet", url],
                       check=True, timeout=120)
        en = min(en, time.monotonic() - t)
    return en


class Ortam(ivt.InternetVideo):
    def runTest(self):
        pass


def main():
    o = Ortam()
    o.setUp()
    try:
        a_klasor = os.path.join(o.kok, "A-dosyalar")
        os.makedirs(a_klasor)
        kaynak = ("nullsrc=s=32x18:r=25,format=gbrp,geq=r='mod(37*N+60,256)':g='mod(91*N+120,256)':b='mod(13*N+200,256)',"
                  "scale=1280:720:flags=neighbor,format=yuv420p")
        subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", kaynak, "-f", "lavfi",
                        "-i", "sine=frequency=440", "-t", "120", "-c:v", "libx264", "-preset", "veryfast", "-b:v", "2M",
                        "-minrate", "2M", "-maxrate", "2M", "-bufsize", "2M", "-x264-params", "nal-hrd=cbr", "-c:a", "aac", "-pix_fmt", "yuv420p",
                        os.path.join(a_klasor, "uzun.mp4")], check=True, timeout=600)
        sonuc = {}
        yollar = (("lan", {"KAVILO_MPV_AO": "null", "KAVILO_KESIF_HEDEFI": ivt.A_LAN},
                   {"KAVILO_KESIF_HEDEFI": ivt.B_LAN}),
                  ("video_parca", {"KAVILO_MPV_AO": "null"}, None))
        # The limited rows on pairs of their own: B's sparse cache keeps what the first
        # rows fetched, so the same pair would seek into data it holds.
        sinir_var = hiz_siniri(True) and hiz_siniri(False)
        for ek in ("", "_4m") if sinir_var else ("",):
            for yol, b_ortam, a_ortam in yollar:
                # A pair and a server of its own: the devices' keys are new with each pair.
                o.kok = tempfile.mkdtemp(dir=o.gecici.name)
                os.mkdir(os.path.join(o.kok, "sunucu"))
                o.sunucu.durdur()
                o.sunucu = ivt.Sunucu(ivt.SUNUCU, os.path.join(o.kok, "sunucu"), adres=ivt.wo.ADRES)
                a, b = o.iki_program(a_klasor, b_ortam, a_ortam)
                uuid = ivt.sorgu(a.ev, "SELECT uuid FROM ogeler WHERE dosya_adi = 'uzun.mp4' AND cihaz_id = ''")[0][0]
                b.komut("cek %s --tam" % ivt.A_ID)
                b.bekle("cekildi", 300)
                if yol == "lan":
                    son = time.monotonic() + 120
                    while "LanAgServisi: çevrimiçi cihazlar: [%s]" % ivt.A_ID not in b.gunluk():
                        if time.monotonic() > son:
                            sys.exit("B does not see A on its LAN")
                        time.sleep(0.25)
                if ek:
                    soketler = udp_soketleri(a.p.pid)
                    if yol == "video_parca" and not soketler:
                        sys.exit("A holds no UDP port to limit")
                    if not hiz_siniri(True, a.p.pid):
                        sys.exit("tc refused the limit on A's sockets")
                try:
                    sonuc[yol + ek] = olc(b, uuid, yol)
                    if ek and udp_soketleri(a.p.pid) != soketler:
                        print("(uyarı: A'nın UDP soketleri ölçüm sırasında değişti: %s -> %s)"
                              % (soketler, udp_soketleri(a.p.pid)))
                    sonuc["mpv_" + yol + ek] = mpv_ilk("http://%s:34804/medya/%s?token=%s" % (ivt.A_LAN, uuid, ivt.TOKEN))
                finally:
                    if ek:
                        hiz_siniri(False)
                for p in (a, b):
                    p.bitir()
                    o.programlar.remove(p)
    finally:
        o.tearDown()
    for yol, ad in (("lan", "LAN"), ("video_parca", "veri kanalı")):
        ilk, ref = sonuc[yol][0], sonuc["mpv_" + yol]
        print("ilk kare (%s): B %.2f s, mpv --frames=1 /medya %.2f s, oran %.2f (hedef <= 1.5)" % (ad, ilk, ref,
                                                                                              ilk / ref))
    lan, kanal = sonuc["lan"][1], sonuc["video_parca"][1]
    print("arama 0:10 -> 1:30: veri kanalı %.2f s, LAN %.2f s, oran %.2f (hedef <= 2)" % (kanal, lan, kanal / lan))
    if "lan_4m" in sonuc and "video_parca_4m" in sonuc:
        for yol, ad in (("lan", "LAN"), ("video_parca", "veri kanalı")):
            ilk, ref = sonuc[yol + "_4m"][0], sonuc["mpv_" + yol + "_4m"]
            print("A'dan 4 Mbit/s, ilk kare (%s): B %.2f s, mpv --frames=1 /medya %.2f s, oran %.2f (hedef <= 1.5)"
                  % (ad, ilk, ref, ilk / ref))
        lan, kanal = sonuc["lan_4m"][1], sonuc["video_parca_4m"][1]
        print("A'dan 4 Mbit/s, arama 0:10 -> 1:30: veri kanalı %.2f s, LAN %.2f s, oran %.2f (hedef <= 2)"
              % (kanal, lan, kanal / lan))
    else:
        print("(4 Mbit/s satırı yok: çekirdekte HTB kuyruğu ya da u32 süzgeci yok)")
    print("(gecikme yok: netem kuyruğu bu makinede yok)")


if __name__ == "__main__":
    main()
