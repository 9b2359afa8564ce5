#!/usr/bin/env python3
"""The pairing-settings backup, its restore, the pending sends and the access history in
the real program.

Starts kavilo-sunucu on a loopback port of its own and two homes the sync harness finished
as the setup scripts do, each with an account of its own (kavilo-ag creates it): A ("ali",
"Ali masası", its LAN services on 127.0.0.2) and B ("veli", "Veli masası", on 127.0.0.3).
The real programs run under an X server (run under xvfb-run), each with its accessibility
tree on an AT-SPI bus of the walk's own:

- A and B pair from their devices pages by A's invitation code, B choosing the family
  layer (pyatspi finds the widgets, xdotool clicks and types); both stop. The harness
  then gives the account an earlier device of its own ("Ali dizüstü", signed in once by
  kavilo-ag and never running), A a second watched folder, a seeded friend, folder
  settings for B and the friend, and the schedule Wi-Fi at 03:00 and mobile at once;
- A runs: the server holds A's snapshot (read with sqlite3 from the server's store) equal
  to the one the program's own code builds from A's home in another process (the
  harness's "anlik"), with its devices, layers, sorted folders and schedule, written at
  least 15 s after A started; nothing more is written while A runs;
- a local tool's two SENDs through A's command port (the key read from A's own
  "komut.anahtar", owner-only) queue a photo each for B, who is away: "KUYRUK: …" each,
  and two sends in "bekleyen_gonderimler.json"; LIST names B and the friend offline, and
  a wrong key is refused; A stops and starts again, sends its snapshot once more (the
  first after a start always goes) and keeps the file byte for byte;
- C, a fresh installation (no account, setup not done) on 127.0.0.3 where A knows B,
  walks its setup wizard: the introduction, the agreement read to its end, the account
  page signing in as "ali", the device-choice dialog listing A (running, not to be
  chosen) and the earlier device, which C takes over (C goes on under that device's id
  with a restore of everything due: a sign-in that takes over an earlier device restores
  all the pairings, one that adds a new device its own devices only), the media access,
  its Pictures, finish. C then shows the folders dialog with A's folders (one of them
  removed from disk first); its default button creates the missing one and watches both
  beside C's Pictures; A and C pair silently as own
  devices, one token on both sides; C's snapshot on the server still lists B and the
  friend, pending, beside A. A's pending-sends pass reaches 127.0.0.3 while C is there
  and hands each send to the conversations, which record it as an offer to B's own id
  relayed through the server, never to whoever answers at B's address: nothing reaches
  C, and both sends leave the queue;
- C stops; B comes back on 127.0.0.3: the offers reach B and are acknowledged; no bare
  file offer went out;
- A's access-history page lists the records of "iletisim_loglari.json", in its order,
  each row naming its device.

Pictures of the programs' windows, of the pairing steps, of C's sign-in, device choice and
folders dialog and of A's history go to the output folder.

Usage: eslesme_yedegi_gezintisi.py <kavilo> <kavilo-sunucu> <kavilo-ag> <kavilo_senkron_kosucu> <output folder>
"""

import base64
import json
import os
import re
import socket
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gezinti_ortak as kg  # noqa: E402

kg.erisim_oturumunda_calis()

from gezinti_ortak import (Pencere, Program, alan_bul, bekle, bekle_deger, durumda, exif_tarihli_jpeg,  # noqa: E402
                           tercih_yaz, xdo, yaz)

KAVILO, SUNUCU, AG, KOSUCU, CIKTI = map(os.path.abspath, sys.argv[1:6])
os.makedirs(CIKTI, exist_ok=True)

# A signalling address where nothing listens.
SUNUCUSUZ = "wss://127.0.0.1:9"
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "sinyal_kosum"))
from sinyal_surecleri import Ag, Sunucu  # noqa: E402

# Generous: the CI machine is small and busy.
SURE = 90
SIFRE = "Guclu1sifre"
A_ID = "a0000000000000000000000000000a0a"
B = "b0000000000000000000000000000b0b"
ARKADAS = "f0000000000000000000000000000f0f"
# The account's earlier device, signed in once and not running since: C takes it over.
C = "c0000000000000000000000000000c0c"
C_ESKI_AD = "Ali dizüstü"
CIHAZLAR = {
    "a": {"kimlik": A_ID, "ad": "Ali masası", "adres": "127.0.0.2", "hesap": "ali", "karsi": "127.0.0.3"},
    "b": {"kimlik": B, "ad": "Veli masası", "adres": "127.0.0.3", "hesap": "veli", "karsi": "127.0.0.2"},
}
YERLER = {"a": (0, 0), "b": (1300, 0)}
# A file offer's log lines to B: "DosyaTransfer[<transfer id>_<B>]: …".
TEKLIF_B = re.compile(r"DosyaTransfer\[(\d+)_" + B + r"\]: ")


def teklifler_b(program):
    """The transfer ids of A's file offers to B so far."""
    return {m.group(1) for m in map(TEKLIF_B.search, program.program.satirlar()) if m}


def kosucu(ev, ortam, *arg):
    r = subprocess.run([KOSUCU, arg[0], "--ev", ev, *arg[1:]], env=dict(ortam, QT_QPA_PLATFORM="offscreen"),
                       capture_output=True, text=True, timeout=120)
    if r.returncode != 0:
        raise SystemExit(f"kosucu {arg}: {r.returncode}\n{r.stdout}\n{r.stderr}")
    return r.stdout


def sunucudaki_yedek(veri, cihaz):
    """(snapshot object, time written in ms) of `cihaz` on the server, or None."""
    try:
        with sqlite3.connect(f"file:{veri}?mode=ro", uri=True, timeout=1) as c:
            satir = c.execute("SELECT veri, zaman_ms FROM ayar_yedekleri WHERE cihaz_id = ?", (cihaz,)).fetchone()
    except sqlite3.Error:
        return None
    return (json.loads(satir[0]), satir[1]) if satir else None


def komut(port, satir, sure=30):
    """One request line to a program's loopback port; the reply's lines once it closes."""
    with socket.create_connection(("127.0.0.1", port), timeout=sure) as s:
        s.sendall(satir.encode() + b"\n")
        gelen = b""
        while True:
            parca = s.recv(65536)
            if not parca:
                break
            gelen += parca
    return gelen.decode().splitlines()


def medya(resimler):
    for i, renk in enumerate(["red", "green", "blue"]):
        exif_tarihli_jpeg(os.path.join(resimler, f"foto_{i}.jpg"), renk, f"2024:05:0{i + 1} 10:00:00")


def db_oku(db, sorgu, *arg):
    """Rows of a read-only query, or None while the database is busy."""
    try:
        with sqlite3.connect(f"file:{db}?mode=ro", uri=True, timeout=1) as v:
            return v.execute(sorgu, arg).fetchall()
    except sqlite3.Error:
        return None


def jeton(db, cihaz):
    r = db_oku(db, "SELECT guven_token, katman FROM cihazlar WHERE cihaz_id = ?", cihaz)
    return r[0] if r and r[0][0] else None


def giden_kayitlar(db, es):
    """(id, file name, status) of the outgoing conversation records to `es`."""
    return db_oku(db, "SELECT id, dosya_adi, durum FROM iletisim_kayitlari WHERE es_cihaz_id = ? AND yon = 'giden'",
                  es) or []


def gecmis_kayitlari(t):
    """The records of the side's "iletisim_loglari.json" (none while it is missing)."""
    try:
        with open(os.path.join(t.destek, "iletisim_loglari.json"), encoding="utf-8") as f:
            return json.load(f)["kayitlar"]
    except (OSError, ValueError, KeyError):
        return []


def gecmis_satirlari(t):
    """The names of the showing rows of the access-history list."""
    adlar = []
    for d in t.erisim.hepsi():
        try:
            if d.get_role() == t.pyatspi.ROLE_LIST_ITEM:
                adlar.append(d.get_name() or "")
        except t.erisim.GLib.GError:
            pass
    return adlar


def tikla_bekle(e, hedef, sonra, aciklama, ara=5):
    kg.tikla_bekle(e, hedef, sonra, "c: " + aciklama, SURE, ara)


def kurulumdan_gir(c, e, resimler_c):
    """Walks C's setup wizard on the accessibility tree: the introduction, the agreement
    read to its end and accepted, the account page signing in as "ali", the device choice
    taking over the account's earlier device, the media access, Pictures, finish."""
    r = e.pyatspi
    M = kg.METINLER
    metinler = (r.ROLE_TEXT, r.ROLE_ENTRY)
    sifreler = (r.ROLE_PASSWORD_TEXT, r.ROLE_TEXT, r.ROLE_ENTRY)

    def sag(ad):
        return e.bul(ad=ad, rol=r.ROLE_PUSH_BUTTON)

    kg.hesap_sayfasina_git(c, e, SURE)
    # The account page opens signing in, by user name.
    secim = M["kurulum_cihaz_secimi_baslik"]
    son = time.time() + SURE
    while e.bul(ad=secim, rol=r.ROLE_DIALOG) is None:
        if time.time() > son:
            raise SystemExit("zaman aşımı: c: cihaz seçimi dialogu")
        kullanici = alan_bul(e, M["kurulum_kullanici_adi"], metinler)
        sifre = alan_bul(e, M["kurulum_sifre"], sifreler)
        if kullanici is None or sifre is None:
            time.sleep(0.3)
            continue
        if e.metin(kullanici) != "ali":
            yaz(e, kullanici, "ali")
            continue
        yaz(e, sifre, SIFRE)
        c.pencere.resim("hesap_giris")
        xdo("key", "Return")  # the password's Return presses the primary button
        bekle_deger(lambda: e.bul(ad=secim, rol=r.ROLE_DIALOG), 20, "cihaz seçimi", hata=False)
    dialog = e.bul(ad=secim, rol=r.ROLE_DIALOG)
    # The earlier device (offline, another computer's) is the one to choose; A runs.
    etiket = e.bul(ad=C_ESKI_AD, rol=r.ROLE_LABEL, kok=dialog)
    assert etiket is not None, "önceki cihaz listede yok"
    assert e.bul(ad=CIHAZLAR["a"]["ad"], rol=r.ROLE_LABEL, kok=dialog) is not None, "A listede yok"

    def devam():
        d = e.bul(ad=secim, rol=r.ROLE_DIALOG)
        return e.bul(ad=M["kurulum_cihaz_devam"], rol=r.ROLE_PUSH_BUTTON, kok=d) if d else None

    def radyo():
        d = e.bul(ad=secim, rol=r.ROLE_DIALOG)
        et = e.bul(ad=C_ESKI_AD, rol=r.ROLE_LABEL, kok=d) if d else None
        if et is None:
            return None
        # The row's choice: a radio that is not exclusive, which reads as a check box.
        return next((d for d in e.hepsi(et.get_parent()) if d.get_role() in (r.ROLE_RADIO_BUTTON, r.ROLE_CHECK_BOX)),
                    None)

    tikla_bekle(e, radyo, lambda: durumda(radyo(), r.STATE_CHECKED) and durumda(devam(), r.STATE_SENSITIVE),
                "önceki cihaz seçili")
    time.sleep(0.3)  # the rebuilt dialog's first frame, for the picture only
    x, y, w, h = e.kutu(e.bul(ad=secim, rol=r.ROLE_DIALOG))
    kg.ekran_resmi(os.path.join(CIKTI, "eslesme_yedegi_c_cihaz_secimi.png"), x, y, w, h)
    tikla_bekle(e, devam, lambda: e.bul(ad=secim, rol=r.ROLE_DIALOG) is None, "cihaz seçimi kapandı")
    # The media access: its dialog allows.
    izin = M["kurulum_izin_baslik"]

    def izin_ver():
        d = e.bul(ad=izin, rol=r.ROLE_DIALOG)
        return e.bul(ad=M["kurulum_izin_kabul"], rol=r.ROLE_PUSH_BUTTON, kok=d) if d else None

    # The app-lock page comes after the account; its forward button asks for access.
    bekle(lambda: e.bul(ad=M["kilit_kurulum_baslik"], rol=r.ROLE_LABEL) is not None, SURE, "c: uygulama kilidi sayfası")
    tikla_bekle(e, lambda: sag(M["kurulum_ileri"]), lambda: izin_ver() is not None, "c: erişim dialogu")
    tikla_bekle(e, izin_ver, lambda: e.bul(ad=izin, rol=r.ROLE_DIALOG) is None, "erişim verildi")

    # Pictures among the standard folders: the tick of its row.
    def tik():
        et = e.bul(ad=resimler_c, rol=r.ROLE_LABEL)
        return e.bul(rol=r.ROLE_CHECK_BOX, kok=et.get_parent()) if et else None

    bekle(lambda: tik() is not None, SURE, "c: Resimler satırı")
    tikla_bekle(e, tik, lambda: durumda(tik(), r.STATE_CHECKED), "Resimler seçili")
    c.pencere.resim("klasorler")
    tikla_bekle(e, lambda: sag(M["kurulum_ileri"]), lambda: sag(M["kurulum_bitir"]) is not None, "eşitleme sayfası")
    tikla_bekle(e, lambda: sag(M["kurulum_bitir"]),
                lambda: any("kurulum tamamlandı" in s for s in c.satirlar()), "kurulum bitti")


def gezinti(a, b, sunucu, kok):
    # A and B pair by A's invitation code, B in A's family.
    a.baslat()
    b.baslat()
    for t in (a, b):
        t.cihazlar_sekmesi()
    for t, karsi in ((a, b), (b, a)):
        t.satir(karsi.ad, "ağda bulunan " + karsi.ad)
    kg.davetle_eslestir(a, b, kg.METINLER["cihazlar_ailem"])
    for t, karsi in ((a, b), (b, a)):
        bekle(lambda: t.eslesmis_mi(karsi), SURE, f"{t.harf}: {karsi.ad} eşleşmişlerde")
    a.resim("eslesti")
    b.resim("eslesti")
    # A's access log holds the pairing (its file is written 2 s after a change; a process
    # ended sooner would not have it).
    bekle(lambda: any(k["tur"] == 10 and k["cihazAd"] == b.ad for k in gecmis_kayitlari(a)), 60,
          "A'nın erişim kaydında B ile eşleşme")
    b.bitir()
    a.bitir()
    assert db_oku(a.db, "SELECT son_ip, katman FROM cihazlar WHERE cihaz_id = ?", B) == [("127.0.0.3", 1)], \
        db_oku(a.db, "SELECT * FROM cihazlar")

    # The rest of A's settings: a second watched folder, a friend, the folder settings of
    # both (B views both folders and backs them up, the friend sees everything of both)
    # and the schedule.
    resimler = a.resimler
    belgeler = os.path.join(a.ev, "Belgeler", "Tatil")
    os.makedirs(belgeler)
    kosucu(a.ev, a.ortam, "hazirla", "--cihaz", ARKADAS, "--token", "jeton-f", "--katman", "2", "--ad", "Arkadaş",
           "--klasor", belgeler)
    kosucu(a.ev, a.ortam, "izin", "--cihaz", B, "--katman", "1", "--izin", "goruntuleme", "--oto")
    tercihler = os.path.join(a.destek, "tercihler.json")
    # An earlier device of the account, which signs in once and runs no more.
    ev_eski = tempfile.mkdtemp(prefix="kavilo_eslesme_eski_")
    try:
        ortam_eski = dict(a.ortam, HOME=ev_eski, XDG_DATA_HOME=ev_eski + "/.local/share",
                          XDG_CONFIG_HOME=ev_eski + "/.config", XDG_CACHE_HOME=ev_eski + "/.cache")
        kosucu(ev_eski, ortam_eski, "kurulum", "--kimlik", C, "--ad", C_ESKI_AD)
        ag = Ag(AG, ev_eski, sunucu.url, sunucu.sertifika)
        try:
            ag.komut("baslat")
            ag.bekle("baslatildi")
            ag.komut(f"giris ali {SIFRE}")
            giris = ag.bekle("girisSonuc", sure=30)
            if not giris["ok"] or giris["cihazLimitiAsildi"]:
                raise SystemExit(f"önceki cihaz giriş yapamadı: {giris}")
        finally:
            ag.bitir()
    finally:
        shutil.rmtree(ev_eski, ignore_errors=True)
    for anahtar, deger in (("senkron_zamanlama_wifi_siklik", {"s": "belirliSaat"}),
                           ("senkron_zamanlama_wifi_saat_dakika", {"i": "180"}),
                           ("senkron_zamanlama_mobil_siklik", {"s": "anlik"}),
                           ("senkron_zamanlama_mobil_saat_dakika", {"i": "1350"})):
        tercih_yaz(tercihler, anahtar, deger)

    # What the program's code builds from this home.
    cikti = kosucu(a.ev, a.ortam, "anlik")
    satir = next(s for s in cikti.splitlines() if s.startswith("ANLIK "))
    beklenen = json.loads(satir[len("ANLIK "):])
    assert list(beklenen) == ["surum", "esler", "zamanlama"], beklenen
    assert beklenen["zamanlama"] == {"wifi": "belirliSaat", "mobil": "anlik", "wifiSaat": 180,
                                     "mobilSaat": 1350}, beklenen["zamanlama"]
    assert list(beklenen["esler"]) == [B, ARKADAS], list(beklenen["esler"])
    eb, ef = beklenen["esler"][B], beklenen["esler"][ARKADAS]
    assert (eb["ad"], eb["katman"], ef["ad"], ef["katman"]) == ("Veli masası", 1, "Arkadaş", 2), (eb, ef)
    yollar = sorted([resimler, belgeler])
    for giris, izin, oto in ((eb, "goruntuleme", True), (ef, "tumu", False)):
        assert [k["yol"] for k in giris["klasorler"]] == yollar, giris["klasorler"]
        assert all(k["izinTuru"] == izin and k["otomatikYedek"] == oto for k in giris["klasorler"]), giris

    # A runs: 15 s after the start's changes settle, the server holds that snapshot.
    baslangic_ms = int(time.time() * 1000)
    a.baslat()
    bekle(lambda: (sunucudaki_yedek(sunucu.veri, A_ID) or (None, 0))[1] > baslangic_ms, 120, "A'nın yedeği sunucuda")
    yedek, zaman = sunucudaki_yedek(sunucu.veri, A_ID)
    assert yedek == beklenen, (yedek, beklenen)
    assert zaman >= baslangic_ms + 15_000, (zaman - baslangic_ms)
    a.resim("calisiyor")
    # Nothing more while A runs (two backup delays and more).
    son = time.time() + 40
    while time.time() < son:
        assert sunucudaki_yedek(sunucu.veri, A_ID)[1] == zaman, "A yeniden yedek gönderdi"
        time.sleep(1)

    # A local tool queues a photo each for B, who is away, through A's command port. A
    # device that left the server less than a day ago sleeps there, and a sleeping device
    # counts as reachable (a send to it is offered at once, waking it): so A makes these
    # two sends while it cannot reach the server, where B is simply away.
    a.bitir()
    sinyal_url = a.ortam["KAVILO_SINYAL_URL"]
    a.ortam["KAVILO_SINYAL_URL"] = SUNUCUSUZ
    a.baslat()
    anahtar_yolu = os.path.join(a.destek, "komut.anahtar")
    assert os.stat(anahtar_yolu).st_mode & 0o777 == 0o600, oct(os.stat(anahtar_yolu).st_mode)
    with open(anahtar_yolu) as d:
        anahtar = d.read().strip()
    assert re.fullmatch(r"[0-9a-f]{64}", anahtar), "anahtar biçimi"
    port_a = int(a.ortam["KAVILO_TEKIL_PORT"])
    assert komut(port_a, "LIST " + "0" * 64) == ["ERR: yetkisiz (anahtar uyuşmuyor)"]
    etiketler = {r[0]: f"{r[1] or ''}\\{r[2]}" for r in db_oku(a.db, "SELECT cihaz_id, kullanici_adi, ad FROM cihazlar")}
    # Just after the start the last known state stands in for a while: the list is asked
    # again until both devices are away.
    beklenen_liste = [("Veli masası", 1, False), ("Arkadaş", 2, False)]
    son_liste = []

    def liste_cevrimdisi():
        son_liste[:] = komut(port_a, "LIST " + anahtar)
        assert len(son_liste) == 1 and son_liste[0].startswith("LIST: "), son_liste
        return [(g["cihaz"], g["katman"], g["cevrimici"])
                for g in json.loads(son_liste[0][len("LIST: "):])] == beklenen_liste
    try:
        bekle(liste_cevrimdisi, SURE, "LIST: B ve F çevrimdışı")
    except BaseException:
        print("--- son LIST yanıtı: " + repr(son_liste), flush=True)
        raise
    fotolar = [os.path.join(resimler, "foto_0.jpg"), os.path.join(resimler, "foto_1.jpg")]
    for foto in fotolar:
        yuk = base64.b64encode(json.dumps({"kisi": "@veli MASA", "dosyalar": [foto, foto + ".yok"]},
                                          ensure_ascii=False).encode()).decode()
        assert komut(port_a, f"SEND {anahtar} {yuk}") == [
            f"KUYRUK: {etiketler[B]} çevrimdışı; çevrimiçi olunca gönderilecek (karşıda onay çıkar)"]
    bekleyen = os.path.join(a.destek, "bekleyen_gonderimler.json")
    with open(bekleyen, "rb") as d:
        metin = d.read()
    gonderimler = json.loads(metin)
    assert [g["dosyalar"] for g in gonderimler] == [[y] for y in fotolar], gonderimler
    assert all(re.fullmatch(r"[0-9]{16,}_" + B, g["id"]) and g["cihazId"] == B and g["ad"] == etiketler[B]
               for g in gonderimler), gonderimler
    assert gonderimler[0]["id"] != gonderimler[1]["id"], gonderimler
    a.bitir()
    a.ortam["KAVILO_SINYAL_URL"] = sinyal_url

    def dosya_ayni(neden):
        with open(bekleyen, "rb") as d:
            assert d.read() == metin, "bekleyen gönderimler değişti: " + neden

    def bekleyen_listesi():
        with open(bekleyen, "rb") as d:
            return json.loads(d.read())

    # The two sends wait through A's restart; the first snapshot after a start goes again.
    a.baslat()
    bekle(lambda: sunucudaki_yedek(sunucu.veri, A_ID)[1] > zaman, 120, "A'nın yeniden başlayınca yedeği")
    assert sunucudaki_yedek(sunucu.veri, A_ID)[0] == beklenen
    dosya_ayni("yeniden başlangıçta")
    a.resim("yeniden")

    # C, a fresh installation (no account, setup not done) on 127.0.0.3 where A knows B:
    # its setup wizard signs in as "ali" and takes over the account's earlier device; its
    # folders dialog then lists A's folders, the second of them no longer on disk, and its
    # default button creates and watches both.
    shutil.rmtree(os.path.dirname(belgeler))
    ev_c = tempfile.mkdtemp(prefix="kavilo_eslesme_c_")
    resimler_c = os.path.join(ev_c, "Pictures")
    os.makedirs(resimler_c)
    ortam_c = dict(a.ortam, HOME=ev_c, XDG_DATA_HOME=ev_c + "/.local/share", XDG_CONFIG_HOME=ev_c + "/.config",
                   XDG_CACHE_HOME=ev_c + "/.cache", KAVILO_TEKIL_PORT=str(kg.bos_port()),
                   KAVILO_LAN_ADRESI="127.0.0.3", KAVILO_KESIF_HEDEFI="127.0.0.3")
    c = None
    try:
        c = Program(KAVILO, ev_c, ortam_c, os.path.join(kok, "c.log"), CIKTI, "eslesme_yedegi_c_", sure=SURE)
        xdo("windowmove", c.pencere.id, *YERLER["b"])
        bekle(lambda: (c.pencere.geometri(), (c.pencere.x, c.pencere.y) == YERLER["b"])[1], SURE, "C penceresi yerinde")
        e = kg.Erisim(c.p.pid, SURE)
        try:
            kurulumdan_gir(c, e, resimler_c)
        except BaseException:
            print("--- c: erişilebilirlik ağacı\n" + e.dokum())
            c.pencere.resim("hata")
            raise
        tercihler_c = os.path.join(ev_c, ".local/share/kavilo/tercihler.json")
        with open(tercihler_c, encoding="utf-8") as f:
            degerler_c = json.load(f)["degerler"]
        # The sign-in took over the earlier device: its id, and a restore of everything.
        assert degerler_c["cihaz_id"]["s"] == C, degerler_c["cihaz_id"]
        assert degerler_c["eslesme_geri_yukleme_sadece_kendi"]["b"] is False, degerler_c
        ad_c = degerler_c["cihaz_adi"]["s"]
        bekle(lambda: Pencere.pencere_sayisi(c.p.pid) > 1, 120, "C'nin klasör dialogu")
        time.sleep(0.8)  # the dialog's first frame, for the picture only
        Pencere(c.p.pid, CIKTI, "eslesme_yedegi_c_").resim("geri_yukleme_dialogu")
        db_c = os.path.join(ev_c, ".local/share/kavilo/kavilo.sqlite")
        izlenenler = sorted(yollar + [resimler_c])

        def olustur():
            if Pencere.pencere_sayisi(c.p.pid) > 1:
                xdo("key", "Return")
            return sorted(r[0] for r in db_oku(db_c, "SELECT yol FROM klasorler WHERE aktif = 1") or []) == izlenenler

        bekle(olustur, 60, "C'nin izlediği klasörler")
        # The restore took A's snapshot whole: B and the friend wait as requests.
        kapsam = c.son(r"EslesmeAyarYedek: geri yükleme: yedekte (\d+) cihaz, (\d+) bekliyor \((.*)\)\.")
        assert kapsam and kapsam.groups() == ("2", "2", "tüm eşleşmeler"), kapsam and kapsam.group(0)
        assert os.path.isdir(belgeler), "eksik klasör oluşturulmadı"
        c.pencere.resim("geri_yuklendi")

        # A and C pair silently as own devices (the first own-device pass 25 s after a
        # start): one token on both sides.
        bekle(lambda: jeton(a.db, C) and jeton(db_c, A_ID), 150, "A ile C'nin sessiz eşleşmesi")
        assert jeton(a.db, C) == jeton(db_c, A_ID), (jeton(a.db, C), jeton(db_c, A_ID))
        assert jeton(a.db, C)[1] == 0 and jeton(db_c, A_ID)[1] == 0
        # B and the friend stay pending: in C's uploaded snapshot, beside A.
        bekle(lambda: (sunucudaki_yedek(sunucu.veri, C) or ({"esler": {}}, 0))[0]["esler"].keys()
              >= {B, ARKADAS, A_ID}, 90, "C'nin yedeğinde bekleyenler ve A")
        esler_c = sunucudaki_yedek(sunucu.veri, C)[0]["esler"]
        assert esler_c[B]["katman"] == 1 and esler_c[ARKADAS]["katman"] == 2, esler_c
        # A's pending-sends pass (every 30 s) reaches B's address, where C answers: each send
        # becomes a conversation offer to B's id (relayed through the server, where B is
        # away) and leaves the queue.
        bekle(lambda: len(giden_kayitlar(a.db, B)) == 2, 120, "A'nın 127.0.0.3'e ulaşan geçişi")
        assert sorted(k[1] for k in giden_kayitlar(a.db, B)) == sorted(os.path.basename(f) for f in fotolar)
        bekle(lambda: bekleyen_listesi() == [], 60, "bekleyen gönderimler teklif olunca boşalır")
    finally:
        if c:
            c.bitir()
        shutil.rmtree(ev_c, ignore_errors=True)

    # B comes back on 127.0.0.3: the offers reach B's id and are acknowledged; no bare
    # file offer went to B or to C, and the queue stays empty.
    b.baslat()
    bekle(lambda: {k[2] for k in giden_kayitlar(a.db, B)} == {"ulasti"}, 120, "A'nın teklifleri B'ye ulaştı")
    assert bekleyen_listesi() == []
    assert teklifler_b(a) == set(), \
        [s for s in a.program.satirlar() if "BekleyenGonderim" in s or TEKLIF_B.search(s)]
    assert not any(C in s for s in a.program.satirlar() if "DosyaTransfer[" in s), "C'ye teklif gitti"
    b.resim("dondu")
    b.bitir()

    # A's access history: the rows of the records in "iletisim_loglari.json", in order,
    # newest first; the list shows as many as fit (eight in this window): each index an own
    # device took whole adds one.
    e, r = a.erisim, a.pyatspi
    gecmis = kg.METINLER["rail_erisim_gecmisi"]
    if e.bul(ad=gecmis, rol=r.ROLE_FILLER) is None:
        a.tikla_bekle(a.bul("profil düğmesi", ad="@" + a.hesap, rol=r.ROLE_LABEL),
                      lambda: e.bul(ad=gecmis, rol=r.ROLE_FILLER) is not None, "ray")
    a.tikla_bekle(e.bul(ad=gecmis, rol=r.ROLE_FILLER), lambda: gecmis_satirlari(a), "erişim geçmişi")
    durum = {}

    def eslesir():
        kayitlar = gecmis_kayitlari(a)
        satirlar = gecmis_satirlari(a)
        durum.update(kayitlar=kayitlar, satirlar=satirlar)
        return bool(kayitlar) and 0 < len(satirlar) <= len(kayitlar) and \
            len(satirlar) >= min(len(kayitlar), 8) and all(
                s.endswith(k["cihazAd"]) and " · " in s for s, k in zip(satirlar, kayitlar))

    bekle(eslesir, 60, "erişim geçmişi satırları dosyadaki kayıtlarla")
    kayitlar = durum["kayitlar"]
    # Both pairings are there: B's by code, C's silent one.
    assert {k["cihazAd"] for k in kayitlar if k["tur"] == 10} >= {"Veli masası", ad_c}, kayitlar
    a.resim("erisim_gecmisi")
    a.bitir()
    assert bekleyen_listesi() == [], "A kapanınca bekleyen gönderim kaldı"


def main():
    kok = tempfile.mkdtemp(prefix="kavilo_eslesme_yedegi_")
    klasor = os.path.join(kok, "sunucu")
    os.makedirs(klasor)
    sunucu = Sunucu(SUNUCU, klasor)
    taraflar = []
    try:
        def a_hazirla(ev, ortam):
            medya(os.path.join(ev, "Pictures"))

        taraflar = [kg.EslesmeTarafi(KAVILO, KOSUCU, AG, CIKTI, harf, CIHAZLAR[harf], kok, sunucu, "acik", "",
                                     "eslesme_yedegi_", YERLER[harf], sure=SURE, sifre=SIFRE,
                                     hazirla=a_hazirla if harf == "a" else None)
                    for harf in ("a", "b")]
        kg.taraflarla_yuru(taraflar, gezinti, sunucu, kok)
        print("tamam: yedek sunucuda, komutla kuyruğa alınan gönderimler yerinde, C geri yükledi ve A ile sessizce "
              "eşleşti, erişim geçmişi dosyayla aynı")
    except BaseException:
        # The server's own account of the failure: whether it still ran, and its last lines.
        durum = sunucu.p.poll()
        print(f"--- kavilo-sunucu ({'çalışıyor' if durum is None else 'çıkış kodu ' + str(durum)}; son satırlar)\n"
              + "\n".join(sunucu.durdur().splitlines()[-40:]))
        for ad in sorted(os.listdir(kok)):
            if ad.endswith(".log"):
                with open(os.path.join(kok, ad), encoding="utf-8", errors="replace") as g:
                    print(f"--- {ad} (son satırlar)\n" + "".join(g.readlines()[-60:]))
        raise
    finally:
        for t in taraflar:
            t.bitir()
        gunluk = sunucu.durdur()
        if os.environ.get("KAVILO_GEZINTI_GUNLUK"):
            print(gunluk)
        shutil.rmtree(kok, ignore_errors=True)


if __name__ == "__main__":
    main()
