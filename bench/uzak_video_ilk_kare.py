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
filters on A's addresses and its ICE sockets, UDP and TCP, IPv4 and IPv6; the row is skipped where the kernel
has no HTB or u32 filter), then with what A sends delayed 50 ms one way: the first picture at 50 ms (B and
mpv under the same delay), the seek at 50 ms and 4 Mbit/s together. What B sends passes
unshaped and undelayed. The delay is ours, as the kernel here has no netem queue:
iptables/ip6tables rules in the raw PREROUTING chain send the packets from A's LAN address
and from each ICE socket A's process holds (UDP, and TCP: the agents also offer ICE over TCP,
and a pair over TCP may win when the UDP checks are the ones delayed) to an NFQUEUE queue (`--queue-bypass`), and
bench_gecikme_kuyrugu (bench/gecikme_kuyrugu.cpp, built with the benchmarks where
libnetfilter-queue is found) gives each its verdict 50 ms after it came. The packets are
held where they arrive on the loopback, after the HTB class, as on a link after A's uplink:
held where A sends them (OUTPUT), they would still count against the sending TCP socket's
small-queue limit, which lets about two segments wait there, and would cap a 50 ms TCP
road far below the link. The one-way delay is measured once (UDP datagrams between A's and
B's LAN addresses, both ways, and a TCP connect to A's media server) and printed; every
delayed row checks that the rules caught packets (on the data channel, at least as many
of A's socket packets as the first picture's bytes need). Without the program, iptables or the kernel's NFQUEUE the delayed rows are left
out and the line says why.

Usage: uzak_video_ilk_kare.py KAVILO KAVILO_SUNUCU KAVILO_SENKRON_KOSUCU
"""

import os
import select
import signal
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "sinyal_kosum"))
import internet_video_testi as ivt  # noqa: E402  (runs this script inside its namespace)

TEKRAR = 5
# 4 Mbit/s on what A sends (as a rate on A's own link would hold it): an HTB class on the
# namespace's loopback, fed by filters on A's LAN address (its media server) and on each
# ICE socket A's process holds (UDP or TCP, IPv4 or IPv6); everything else passes unshaped. The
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
    for proto, adres, port in (ice_soketleri(a_pid) if a_pid else []):
        # ICE may pick IPv6 link-local candidates: both families are filtered.
        for surum in aileler(adres):
            aile, eslesme = ("ipv6", "ip6") if surum == 6 else ("ip", "ip")
            kosul = ["match", eslesme, "protocol", PROTO[proto], "0xff", "match", eslesme, "sport", str(port), "0xffff"]
            if adres not in ("*", "0.0.0.0", "::"):
                kosul += ["match", eslesme, "src", adres + ("/128" if aile == "ipv6" else "/32")]
            # One priority per protocol: tc takes no two protocols at one priority.
            ok = ok and tc("filter", "add", "dev", "lo", "parent", "1:", "protocol", aile, "prio",
                           "3" if aile == "ipv6" else "2", "u32", *kosul,
                           "flowid", "1:10")
    return ok


def sinir_paketleri():
    """Packets the 4 Mbit/s class has carried (tc's statistics)."""
    cikti = subprocess.run(["tc", "-s", "class", "show", "dev", "lo"], capture_output=True, text=True).stdout
    # "class htb 1:10 ... \n Sent <bytes> bytes <packets> pkt (dropped ...)"
    bizim = False
    for satir in cikti.splitlines():
        alan = satir.split()
        if alan[:1] == ["class"]:
            bizim = len(alan) > 2 and alan[2] == "1:10"
        elif bizim and alan[:1] == ["Sent"] and len(alan) > 4 and alan[4] == "pkt":
            return int(alan[3])
    return 0


def aileler(adres):
    """The IP versions a socket bound to `adres` sends in (ss writes `*` for a socket of
    both)."""
    if adres == "*":
        return (4, 6)
    return (6,) if ":" in adres else (4,)


GECIKME_MS = 50
KUYRUK = 7
EN_AZ_PAKET = 100


def gecikme_programi():
    """bench_gecikme_kuyrugu beside the build's host/ folder."""
    return os.path.join(os.path.dirname(os.path.dirname(ivt.KAVILO)), "bench", "bench_gecikme_kuyrugu")


class Gecikme:
    """The delay program bound to queue KUYRUK, and the rules that send A's packets to it."""

    def __init__(self):
        self.p = subprocess.Popen([gecikme_programi(), str(KUYRUK), str(GECIKME_MS)], stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, text=True)
        hazir, _, _ = select.select([self.p.stdout], [], [], 10)
        satir = self.p.stdout.readline().strip() if hazir else ""
        if satir != "hazir":
            self.p.kill()
            _, hata = self.p.communicate()
            raise RuntimeError("bench_gecikme_kuyrugu başlamadı: %s" % (hata.strip() or satir or "yanıt yok"))

    @staticmethod
    def _kural(aile, *kosul):
        r = subprocess.run(["ip6tables" if aile == 6 else "iptables", "-w", "-t", "raw", "-A", "PREROUTING", *kosul,
                            "-j", "NFQUEUE", "--queue-num", str(KUYRUK), "--queue-bypass"],
                           capture_output=True, text=True)
        if r.returncode != 0:
            raise RuntimeError("%s: %s" % (" ".join(r.args), r.stderr.strip()))

    def ac(self, a_pid=None):
        """A's packets delayed: those from its LAN address and, with `a_pid`, from each UDP
        socket A's process holds (the same ones the HTB filters take)."""
        self._kural(4, "-s", ivt.A_LAN + "/32")
        for proto, adres, port in (ice_soketleri(a_pid) if a_pid else []):
            for aile in aileler(adres):
                kosul = ["-p", proto, "--sport", str(port)]
                if adres not in ("*", "0.0.0.0", "::"):
                    kosul += ["-s", adres + ("/128" if aile == 6 else "/32")]
                self._kural(aile, *kosul)

    @staticmethod
    def sayaclar():
        """Packets the rules sent to the queue: (from A's LAN address, from A's ICE sockets)."""
        lan = udp = 0
        for komut in ("iptables", "ip6tables"):
            cikti = subprocess.run([komut, "-w", "-t", "raw", "-nvxL", "PREROUTING"], capture_output=True,
                                   text=True).stdout
            for satir in cikti.splitlines():
                alan = satir.split()
                if "NFQUEUE" not in alan or not alan[0].isdigit():
                    continue
                if "spt:" in satir:
                    udp += int(alan[0])
                else:
                    lan += int(alan[0])
        return lan, udp

    @staticmethod
    def kapat():
        for komut in ("iptables", "ip6tables"):
            subprocess.run([komut, "-w", "-t", "raw", "-F", "PREROUTING"], capture_output=True)

    def canli(self):
        return self.p.poll() is None

    def bitir(self):
        """Ends the program (SIGTERM); its last line: what it delayed and what was dropped."""
        self.kapat()
        if self.p.poll() is None:
            self.p.send_signal(signal.SIGTERM)
        try:
            cikti, hata = self.p.communicate(timeout=30)
        except subprocess.TimeoutExpired:
            self.p.kill()
            cikti, hata = self.p.communicate()
        satirlar = cikti.strip().splitlines()
        return satirlar[-1] if satirlar else "bench_gecikme_kuyrugu: çıktı yok (%s)" % hata.strip()


def gecikme_olanagi():
    """The delay (None) or why it cannot be made here."""
    if not os.path.exists(gecikme_programi()):
        return ("bench_gecikme_kuyrugu derlenmemiş (libnetfilter-queue yok, ya da `cmake --build build --target "
                "bench_gecikme_kuyrugu` yapılmadı)")
    for komut in ("iptables", "ip6tables"):
        if subprocess.run(["sh", "-c", "command -v " + komut], capture_output=True).returncode != 0:
            return komut + " yok"
    try:
        g = Gecikme()
    except RuntimeError as e:
        return str(e)
    try:
        g.ac()
    except RuntimeError as e:
        return "çekirdek NFQUEUE kuralını almadı (%s)" % e
    finally:
        g.bitir()
    return None


def tek_yon(kaynak, hedef, kac=21):
    """The median one-way time of a UDP datagram from `kaynak` to `hedef`, in seconds (one
    clock: both ends are here)."""
    gonderen = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    alan = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    try:
        gonderen.bind((kaynak, 0))
        alan.bind((hedef, 0))
        alan.settimeout(5)
        sureler = []
        for _ in range(kac):
            t = time.monotonic()
            gonderen.sendto(b"g", alan.getsockname())
            alan.recv(16)
            sureler.append(time.monotonic() - t)
        return sorted(sureler)[kac // 2]
    finally:
        gonderen.close()
        alan.close()


def tcp_baglanti(kaynak, hedef, port, kac=5):
    """The best TCP connect from `kaynak` to `hedef`:`port` (SYN there, SYN-ACK back), in seconds."""
    en = 1e9
    for _ in range(kac):
        s = socket.socket()
        try:
            s.bind((kaynak, 0))
            t = time.monotonic()
            s.connect((hedef, port))
            en = min(en, time.monotonic() - t)
        finally:
            s.close()
    return en


PROTO = {"udp": "17", "tcp": "6"}


def ice_soketleri(pid):
    """The local (protocol, address, port) of the sockets process `pid` holds that ICE may
    carry a session on (ss), the scope dropped: its UDP sockets and its TCP ones (listening
    or connected), leaving out its LAN address (matched whole) and 127.0.0.1 (its own
    loopback servers, which B never reaches)."""
    soketler = set()
    for proto, bayrak in (("udp", "-uanpH"), ("tcp", "-tanpH")):
        cikti = subprocess.run(["ss", bayrak], capture_output=True, text=True, check=True).stdout
        for satir in cikti.splitlines():
            if "pid=%d," % pid not in satir:
                continue
            adres, port = satir.split()[3].rsplit(":", 1)
            adres = adres.split("%")[0].strip("[]")
            if proto == "tcp" and adres in (ivt.A_LAN, "127.0.0.1"):
                continue
            soketler.add((proto, adres, int(port)))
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
    """Best first picture and best seek, in seconds, on the road `yol`, and every try's seek."""
    ilk, arama = 1e9, 1e9
    aramalar = []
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
        # The page opens paused, but the pre-warm's read-ahead from the head runs on: at the
        # seek a read-ahead range is under way and 1:30 is not held yet.
        b.komut("ara 10")
        b.bekle("ara", 30)
        kare_bekle(b, range(248, 253))
        t = time.monotonic()
        b.komut("ara 90")
        b.bekle("ara", 30)
        kare_bekle(b, range(2248, 2253))
        aramalar.append(time.monotonic() - t)
        arama = min(arama, aramalar[-1])
        # Back to the start before closing: the next opening resumes where this one stood.
        b.komut("ara 0")
        b.bekle("ara", 30)
        kare_bekle(b, range(0, 3))
        kapat(b)
    return ilk, arama, aramalar


def denemeler(sure):
    """Every try's seek, for the line: the best alone hides the slow ones."""
    return "(denemeler: %s s)" % ", ".join("%.2f" % x for x in sure)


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
    gecikme = None
    olcum = None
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
        sayac = {}
        sinirli_paket = {}
        yollar = (("lan", {"KAVILO_MPV_AO": "null", "KAVILO_KESIF_HEDEFI": ivt.A_LAN},
                   {"KAVILO_KESIF_HEDEFI": ivt.B_LAN}),
                  ("video_parca", {"KAVILO_MPV_AO": "null"}, None))
        # The limited rows on pairs of their own: B's sparse cache keeps what the first
        # rows fetched, so the same pair would seek into data it holds.
        sinir_var = hiz_siniri(True) and hiz_siniri(False)
        gecikme_yok = gecikme_olanagi()
        # (suffix, 4 Mbit/s, 50 ms, mpv's reference): the 50 ms rows as the aims name them.
        satirlar = [("", False, False, True)]
        if sinir_var:
            satirlar.append(("_4m", True, False, True))
        if gecikme_yok is None:
            gecikme = Gecikme()
            satirlar.append(("_50ms", False, True, True))
            if sinir_var:
                satirlar.append(("_50ms_4m", True, True, False))
        for ek, sinirli, gecikmeli, mpv_de in satirlar:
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
                if sinirli or gecikmeli:
                    soketler = ice_soketleri(a.p.pid)
                    if yol == "video_parca" and not soketler:
                        sys.exit("A holds no socket to limit")
                try:
                    if sinirli and not hiz_siniri(True, a.p.pid):
                        sys.exit("tc refused the limit on A's sockets")
                    if gecikmeli:
                        gecikme.ac(a.p.pid)
                        if olcum is None:
                            olcum = (tek_yon(ivt.A_LAN, ivt.B_LAN), tek_yon(ivt.B_LAN, ivt.A_LAN),
                                     tcp_baglanti(ivt.B_LAN, ivt.A_LAN, 34804))
                    sonuc[yol + ek] = olc(b, uuid, yol)
                    if sinirli or gecikmeli:
                        yeni = sorted(set(ice_soketleri(a.p.pid)) - set(soketler))
                        if yeni:
                            print("(uyarı: A ölçüm sırasında kurallarda olmayan soketler açtı: %s)" % yeni)
                    if mpv_de:
                        sonuc["mpv_" + yol + ek] = mpv_ilk("http://%s:34804/medya/%s?token=%s"
                                                           % (ivt.A_LAN, uuid, ivt.TOKEN))
                    if gecikmeli:
                        if not gecikme.canli():
                            sys.exit("bench_gecikme_kuyrugu ended under the row: %s" % gecikme.bitir())
                        sayac[yol + ek] = Gecikme.sayaclar()
                        # The first picture alone is some hundred packets: a handful means the
                        # session went by a road the rules do not hold.
                        if sayac[yol + ek][1 if yol == "video_parca" else 0] < EN_AZ_PAKET:
                            sys.exit("too few packets of A's %s met the delay rules: %s"
                                     % ("ICE sockets" if yol == "video_parca" else "LAN address", sayac[yol + ek]))
                    if sinirli:
                        sinirli_paket[yol + ek] = sinir_paketleri()
                        if sinirli_paket[yol + ek] < EN_AZ_PAKET:
                            sys.exit("too few of A's packets went through the 4 Mbit/s class: %d"
                                     % sinirli_paket[yol + ek])
                finally:
                    if sinirli:
                        hiz_siniri(False)
                    if gecikmeli:
                        Gecikme.kapat()
                for p in (a, b):
                    p.bitir()
                    o.programlar.remove(p)
    finally:
        gecikme_sonu = gecikme.bitir() if gecikme else None
        o.tearDown()
    for yol, ad in (("lan", "LAN"), ("video_parca", "veri kanalı")):
        ilk, ref = sonuc[yol][0], sonuc["mpv_" + yol]
        print("ilk kare (%s): B %.2f s, mpv --frames=1 /medya %.2f s, oran %.2f (hedef <= 1.5)" % (ad, ilk, ref,
                                                                                              ilk / ref))
    lan, kanal = sonuc["lan"][1], sonuc["video_parca"][1]
    print("arama 0:10 -> 1:30: veri kanalı %.2f s, LAN %.2f s, oran %.2f (hedef bu hızda yok: 50 ms ve 4 Mbit/s'te <= 2)"
          % (kanal, lan, kanal / lan))
    if "lan_4m" in sonuc and "video_parca_4m" in sonuc:
        for yol, ad in (("lan", "LAN"), ("video_parca", "veri kanalı")):
            ilk, ref = sonuc[yol + "_4m"][0], sonuc["mpv_" + yol + "_4m"]
            print("A'dan 4 Mbit/s, ilk kare (%s): B %.2f s, mpv --frames=1 /medya %.2f s, oran %.2f (bu hızda hedef yok)"
                  % (ad, ilk, ref, ilk / ref))
        lan, kanal = sonuc["lan_4m"][1], sonuc["video_parca_4m"][1]
        print("A'dan 4 Mbit/s, arama 0:10 -> 1:30: veri kanalı %.2f s, LAN %.2f s, oran %.2f (hedef 50 ms ile birlikte, aşağıda)"
              % (kanal, lan, kanal / lan))
        print("  veri kanalı %s; LAN %s" % (denemeler(sonuc["video_parca_4m"][2]), denemeler(sonuc["lan_4m"][2])))
    else:
        print("(4 Mbit/s satırı yok: çekirdekte HTB kuyruğu ya da u32 süzgeci yok)")
    if sinirli_paket:
        print("(4 Mbit/s sınıfından geçen paketler, satır başına: %s)"
              % ", ".join("%s %d" % kv for kv in sinirli_paket.items()))
    if gecikme_yok is not None:
        print("(%d ms gecikme satırları yok: %s)" % (GECIKME_MS, gecikme_yok))
        return
    a_b, b_a, baglanti = olcum
    print("(gecikme, ölçülen: tek yön A -> B %.1f ms, B -> A %.1f ms (UDP, 21 datagramın ortancası); "
          "B'den A'nın medya sunucusuna TCP bağlantısı %.1f ms)" % (a_b * 1000, b_a * 1000, baglanti * 1000))
    for yol, ad in (("lan", "LAN"), ("video_parca", "veri kanalı")):
        ilk, ref = sonuc[yol + "_50ms"][0], sonuc["mpv_" + yol + "_50ms"]
        print("A'dan %d ms gecikme, ilk kare (%s): B %.2f s, mpv --frames=1 /medya %.2f s, oran %.2f (hedef <= 1.5)"
              % (GECIKME_MS, ad, ilk, ref, ilk / ref))
    if "lan_50ms_4m" in sonuc:
        lan, kanal = sonuc["lan_50ms_4m"][1], sonuc["video_parca_50ms_4m"][1]
        print("A'dan %d ms gecikme ve 4 Mbit/s, arama 0:10 -> 1:30: veri kanalı %.2f s, LAN %.2f s, oran %.2f "
              "(hedef <= 2)" % (GECIKME_MS, kanal, lan, kanal / lan))
        print("  veri kanalı %s; LAN %s" % (denemeler(sonuc["video_parca_50ms_4m"][2]),
                                            denemeler(sonuc["lan_50ms_4m"][2])))
    else:
        print("(%d ms ve 4 Mbit/s arama satırı yok: çekirdekte HTB kuyruğu ya da u32 süzgeci yok)" % GECIKME_MS)
    print("(geciktirilen paketler, satır başına A'nın LAN adresinden / ICE soketlerinden: %s)"
          % ", ".join("%s %d/%d" % (k, *v) for k, v in sayac.items()))
    print("(%s)" % gecikme_sonu)


if __name__ == "__main__":
    main()
