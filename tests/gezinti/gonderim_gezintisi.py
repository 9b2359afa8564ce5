#!/usr/bin/env python3
"""Content shared into the real program and sent from its send screen to real peers, with
real input events.

kavilo-sunucu on a loopback port of its own; three homes that the sync harness finished as
the setup scripts do, each with an account on the server: A ("ali", LAN on 127.0.0.2), B
("veli", its device "PC", LAN on 127.0.0.3), family, paired through the server by kavilo-ag
before the programs start, and C ("cem", unpaired, LAN on 127.0.0.4). The three real kavilo
programs run side by side under one X server (run under xvfb-run) with their accessibility
trees on an AT-SPI bus of the walk's own; pyatspi finds the widgets by their accessible
names, xdotool clicks; sqlite3 reads the homes:

- a second `kavilo a.jpg b.jpg page.html` exits 0; A shows the web-page sheet, then the
  kind sheet for two; its "Gönder" opens the send screen, B's card and "Gönder (1)" leave
  two incoming item records on B;
- `gio launch` of the desktop entry A wrote, with c.jpg, gives the kind sheet for one;
- `kavilo --kisi veli/PC --hemen d.jpg` sends to B without a press (a third record);
- on the send screen "ce" finds nobody, "cem" the row of C's user (the ring while the
  server answers, when the machine is slow enough to show it); sending to it asks C for
  pairing and writes the pending send; C accepts in the request's balloon, and the send
  reaches C as an item record;
- with B stopped, its card says it is asleep at the server (seen within the day): the send
  is started as a conversation offer; once the server's last sighting of B is a day old
  (written into its database between two runs of it), the card says B cannot be reached
  and a send is queued (the pending-sends file); both arrive once B runs again;
- once B's account has a second paired device "PC2", the same `--kisi veli/PC --hemen`
  only preselects (the log line, nothing sent);
- two groups in A's database, one of B and C, one of B: both chosen, B and C get one
  record each.

Pictures of each step go to the output folder. Skipped (77) without pyatspi, the AT-SPI
bus or gio.

Usage: gonderim_gezintisi.py <kavilo> <kavilo-sunucu> <kavilo-ag> <kavilo_senkron_kosucu> <output folder>
"""

import json
import os
import re
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gezinti_ortak as kg  # noqa: E402

kg.erisim_oturumunda_calis()

import pyatspi  # noqa: E402

KAVILO, SUNUCU, AG, KOSUCU, CIKTI = map(os.path.abspath, sys.argv[1:6])
os.makedirs(CIKTI, exist_ok=True)

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "sinyal_kosum"))
from sinyal_surecleri import Ag, Sunucu  # noqa: E402

# Generous: the CI machine is small and busy.
SURE = 90
T = kg.METINLER
SIFRE = "Guclu1sifre"
CIHAZLAR = {
    "a": {"kimlik": "a6a6a6a6a6a6a6a6a6a6a6a6a6a6a6a6", "ad": "Ali masası", "adres": "127.0.0.2", "hesap": "ali",
          "karsi": "127.0.0.3"},
    "b": {"kimlik": "b7b7b7b7b7b7b7b7b7b7b7b7b7b7b7b7", "ad": "PC", "adres": "127.0.0.3", "hesap": "veli",
          "karsi": "127.0.0.2"},
    # Unpaired, and looking on the LAN at an address no one holds: all it gets comes
    # through the server.
    "c": {"kimlik": "c8c8c8c8c8c8c8c8c8c8c8c8c8c8c8c8", "ad": "Cem masası", "adres": "127.0.0.4", "hesap": "cem",
          "karsi": "127.0.0.9"},
}
YERLER = {"a": (0, 0), "b": (1300, 0), "c": (2600, 0)}
PC2 = "d9d9d9d9d9d9d9d9d9d9d9d9d9d9d9d9"


def taraf(harf, kok, sunucu):
    return kg.EslesmeTarafi(KAVILO, KOSUCU, AG, CIKTI, harf, CIHAZLAR[harf], kok, sunucu, "acik", "", "gonderim_",
                            YERLER[harf], sure=SURE, sifre=SIFRE)


def gelen_ogeler(t, gonderen):
    """The names of the incoming item records `t` holds from `gonderen`, oldest first."""
    try:
        return [r[0] for r in kg.sorgula(t.db, "SELECT dosya_adi FROM iletisim_kayitlari WHERE tur = 'oge' "
                                               "AND yon = 'gelen' AND es_cihaz_id = ? ORDER BY zaman, id",
                                         gonderen.kimlik)]
    except sqlite3.Error:
        return None


def bekleyenler(a):
    try:
        with open(os.path.join(a.destek, "bekleyen_gonderimler.json"), encoding="utf-8") as f:
            return json.loads(f.read() or "[]")
    except FileNotFoundError:
        return []


def ikinci(a, *arg):
    """A second start on A's home with `arg`: it hands them over and must exit 0."""
    r = subprocess.run([KAVILO, *arg], env=a.ortam, cwd=a.ev, capture_output=True, text=True, timeout=SURE)
    if r.returncode != 0:
        raise SystemExit(f"ikinci başlatma {arg}: kod {r.returncode}\n{r.stdout}\n{r.stderr}")


def dugme_sonu(t, metin, aciklama):
    """The push button whose name ends in `metin` (the sheets put an icon before it)."""
    return t.bul(aciklama, desen=r"(^|\s)" + re.escape(metin) + "$", rol=pyatspi.ROLE_PUSH_BUTTON)


def tur_sayfasi(a, n):
    baslik = T["paylasim_secim_baslik"].replace("{n}", str(n))
    a.bul(f"tür sayfası ({n})", ad=baslik)
    for anahtar in ("paylasim_dosyayi_ac", "gonder", "paylasim_kaydet"):
        dugme_sonu(a, T[anahtar], "tür sayfası: " + anahtar)
    time.sleep(0.5)  # the sheet's first frame, for the picture only
    return baslik


def kapat_sayfa(a, baslik):
    """The scrim above a sheet dismisses it."""
    son = time.time() + SURE
    while a.erisim.bul(ad=baslik) is not None:
        if time.time() > son:
            raise SystemExit("zaman aşımı: sayfa kapanmadı: " + baslik)
        a.program.pencere.tikla(20, 20)
        kg.bekle_deger(lambda: a.erisim.bul(ad=baslik) is None or None, 5, "sayfa", hata=False)


def gonderim_ekrani(a):
    """The send screen's search field, once the screen shows."""
    return a.bul("gönderim ekranı: arama alanı", ad=T["gonderim_arama_ipucu"], rol=pyatspi.ROLE_TEXT)


def gonderim_kapandi(a):
    kg.bekle(lambda: a.erisim.bul(ad=T["gonderim_arama_ipucu"], rol=pyatspi.ROLE_TEXT) is None, SURE,
             "a: gönderim ekranı kapandı")


def gonder_dugmesi(a, n):
    return a.dugme(T["gonderim_gonder_sayi"].replace("{n}", str(n)))


def sec_ve_gonder(a, hedefler, resim):
    """Taps each of `hedefler` (functions finding the node) on the send screen until the
    send button counts it, then the button; the screen closes."""
    for i, hedef in enumerate(hedefler, 1):
        ad = T["gonderim_gonder_sayi"].replace("{n}", str(i))
        kg.tikla_bekle(a.erisim, hedef, lambda: a.erisim.bul(ad=ad, rol=pyatspi.ROLE_PUSH_BUTTON) is not None,
                       f"a: {i}. alıcı seçildi", SURE)
    time.sleep(0.5)  # the chips' first frame, for the picture only
    a.resim(resim)
    dugme = gonder_dugmesi(a, len(hedefler))
    a.tikla_bekle(dugme, lambda: a.erisim.bul(ad=T["gonderim_arama_ipucu"], rol=pyatspi.ROLE_TEXT) is None,
                  "gönderim ekranı kapandı")


def kart(a, ad="@veli"):
    return lambda: a.erisim.bul(ad=ad)


def oge_bekle(t, gonderen, beklenen, aciklama):
    kg.bekle(lambda: gelen_ogeler(t, gonderen) == beklenen, SURE * 2, f"{t.harf}: {aciklama}: {beklenen}")


def eslesme_kayitlari(t):
    try:
        return kg.sorgula(t.db, "SELECT yon, durum FROM iletisim_kayitlari WHERE tur = 'eslesme'")
    except sqlite3.Error:
        return None


def gezinti(a, b, c, sunucu, dosyalar):
    kg.aileyle_esles(AG, sunucu, a, b, SURE)
    for t in (a, b, c):
        t.baslat()
    for t in (a, b, c):
        t.bul("profil düğmesi", ad="@" + t.hesap, rol=pyatspi.ROLE_LABEL)

    # 1. A second start with two pictures and a web page; the kind sheet's send to B.
    ikinci(a, dosyalar["a"], dosyalar["b"], dosyalar["page"])
    web = T["paylasim_html_baslik"].replace("{ad}", "page.html")
    a.bul("web sayfası sayfası", ad=web)
    time.sleep(0.5)
    a.resim("01_web_sayfasi")
    kapat_sayfa(a, web)
    baslik = tur_sayfasi(a, 2)
    a.resim("02_tur_sayfasi")
    a.tikla_bekle(dugme_sonu(a, T["gonder"], "gönder"),
                  lambda: a.erisim.bul(ad=T["gonderim_arama_ipucu"], rol=pyatspi.ROLE_TEXT) is not None,
                  "gönderim ekranı")
    assert a.erisim.bul(ad=baslik) is None, "tür sayfası açık kaldı"
    a.bul("gönderim ekranı: B'nin kartı", ad="@veli")
    gonderim_ekrani(a)
    time.sleep(0.8)  # the cards' first frame, for the picture only
    a.resim("03_gonderim_cihazlar")
    sec_ve_gonder(a, [kart(a)], "04_gonderim_cipli")
    oge_bekle(b, a, ["a.jpg", "b.jpg"], "iki öğe")

    # 2. The desktop entry A wrote, launched with one picture: the kind sheet for one.
    giris = os.path.join(a.ev, ".local/share/applications/kavilo.desktop")
    kg.bekle(lambda: os.path.exists(giris), SURE, "masaüstü girdisi")
    r = subprocess.run(["gio", "launch", giris, dosyalar["c"]], env=a.ortam, cwd=a.ev, capture_output=True,
                       text=True, timeout=SURE)
    assert r.returncode == 0, (r.returncode, r.stdout, r.stderr)
    baslik = tur_sayfasi(a, 1)
    a.resim("05_gio_tur_sayfasi")
    kapat_sayfa(a, baslik)

    # 3. To B's device by name, at once: no press.
    ikinci(a, "--kisi", "veli/PC", "--hemen", dosyalar["d"])
    oge_bekle(b, a, ["a.jpg", "b.jpg", "d.jpg"], "hemen gönderilen")
    gonderim_kapandi(a)

    # 4. A user found by the search: a pairing request and a pending send, delivered once
    # C accepts.
    ikinci(a, "--kisiye", dosyalar["e"])
    alan = gonderim_ekrani(a)
    kg.yaz(a.erisim, alan, "ce")
    time.sleep(1.5)  # more than the search's wait: two characters search nothing
    assert a.erisim.bul(ad="cem") is None and a.erisim.bul(ad=T["gonderim_araniyor"]) is None, \
        "iki karakterle arama yapıldı"
    assert a.erisim.bul(ad="@veli") is not None, "iki karakterle cihazlar gitti"
    kg.yaz(a.erisim, alan, "cem")
    halka = kg.bekle_deger(lambda: a.erisim.bul(ad=T["gonderim_araniyor"]) or a.erisim.bul(ad="cem"), SURE,
                           "a: arama halkası ya da sonuç")
    if halka.get_name() == T["gonderim_araniyor"]:
        a.resim("06_araniyor")
    satir = a.bul("bulunan kullanıcı cem", ad="cem", rol=pyatspi.ROLE_LABEL)
    assert satir is not None
    time.sleep(0.5)
    a.resim("07_bulunan")
    sec_ve_gonder(a, [lambda: a.erisim.bul(ad="cem", rol=pyatspi.ROLE_LABEL)], "08_kisi_secili")
    kg.bekle(lambda: [(g.get("ad"), g.get("dosyalar")) for g in bekleyenler(a)] == [("cem", [dosyalar["e"]])],
             SURE, "a: bekleyen gönderim")
    kg.bekle(lambda: eslesme_kayitlari(c) == [("gelen", "bekliyor")], SURE, "c: eşleşme isteği")
    # C's devices page, A's conversation row, the request's balloon accepted.
    c.cihazlar_sekmesi()
    e = c.erisim
    kg.tikla_bekle(e, lambda: e.bul(ad="@" + a.hesap, rol=pyatspi.ROLE_FILLER),
                   lambda: bool(kg.balon_satirlari(c)), "c: a'nın sohbeti", SURE)
    time.sleep(0.5)
    c.resim("09_eslesme_balonu")
    son = time.time() + SURE
    while eslesme_kayitlari(c) != [("gelen", "indirildi")]:
        if time.time() > son:
            raise SystemExit(f"zaman aşımı: c: istek kabul edilmedi: {eslesme_kayitlari(c)}")
        nokta = kg.kabul_noktasi(c, 320)
        if nokta is not None:
            kg.xdo("mousemove", *nokta, "click", 1)
        kg.bekle_deger(lambda: eslesme_kayitlari(c) == [("gelen", "indirildi")] or None, 15, "kabul", hata=False)
    kg.bekle(lambda: c.kimlik in [r[0] for r in kg.cihaz_satirlari(a.db)], SURE, "a: c'nin satırı")
    oge_bekle(c, a, ["e.jpg"], "bekleyen gönderim ulaştı")
    kg.bekle(lambda: bekleyenler(a) == [], SURE, "a: bekleyen gönderim bitti")

    # 5. B stopped. Seen by the server within the day, it is asleep there: the send is
    # started as a conversation offer that waits for it. Once its last sighting is a day
    # old, its card says it cannot be reached: the send is queued. Both arrive when B
    # runs again.
    b.bitir()

    def kart_bekle(durum, aciklama):
        gorulen = []

        def kart_durumu():
            k = a.erisim.bul(ad="@veli")
            gorulen.append(k.get_description() if k is not None else None)
            return gorulen[-1] == durum

        try:
            kg.bekle(kart_durumu, SURE * 2, aciklama)
        except SystemExit:
            print("görülen durumlar:", sorted(set(map(str, gorulen))))
            raise

    ikinci(a, "--kisiye", dosyalar["f"])
    gonderim_ekrani(a)
    kart_bekle(T["baglanti_uyuyor"], "a: b'nin kartı uykuda")
    a.resim("10_b_uykuda")
    sec_ve_gonder(a, [kart(a)], "11_b_secili")
    kg.bekle(lambda: ("f.jpg",) in kg.sorgula(a.db, "SELECT dosya_adi FROM iletisim_kayitlari WHERE tur = 'oge' "
                                                    "AND yon = 'giden' AND es_cihaz_id = ?", b.kimlik),
             SURE, "a: b'ye giden f.jpg teklifi")
    assert bekleyenler(a) == [], bekleyenler(a)
    # The server keeps what it stores in memory too: it stops, B's row is made a day
    # old, and it starts again on the same port (A and C connect again by themselves).
    sunucu.durdur()
    with sqlite3.connect(sunucu.veri, timeout=10) as db:
        assert db.execute("UPDATE cihazlar SET son_gorulme_ms = ? WHERE cihaz_id = ?",
                          (int(time.time() * 1000) - 25 * 3600 * 1000, b.kimlik)).rowcount == 1
    sunucu.baslat(sunucu.port)
    ikinci(a, "--kisiye", dosyalar["i"])
    gonderim_ekrani(a)
    kart_bekle(T["baglanti_yok"], "a: b'nin kartı bağlantı yok")
    a.resim("12_b_ulasilamaz")
    sec_ve_gonder(a, [kart(a)], "13_b_secili")
    kg.bekle(lambda: [(g.get("cihazId"), g.get("dosyalar")) for g in bekleyenler(a)] == [(b.kimlik,
                                                                                          [dosyalar["i"]])],
             SURE, "a: b için bekleyen gönderim")
    a.resim("14_beklemede")  # with the transfer panel and its "waiting" line when it shows
    b.baslat()
    try:
        kg.bekle(lambda: sorted(gelen_ogeler(b, a) or []) == ["a.jpg", "b.jpg", "d.jpg", "f.jpg", "i.jpg"],
                 SURE * 2, "b: dönünce iki gönderim")
    except SystemExit:
        print("b'deki öğeler:", gelen_ogeler(b, a), "a'da bekleyenler:", bekleyenler(a))
        raise
    kg.bekle(lambda: bekleyenler(a) == [], SURE, "a: bekleyen gönderim bitti")

    # 6. A second device of B's account: the same command only preselects.
    a.bitir()
    d_ev, _r, d_ortam = kg.kurulmus_ev(KOSUCU, "kavilo_gonderim_d_", lambda _r: None, ["*.debug=false"],
                                       kimlik=PC2, ad="PC2", adres="127.0.0.5")
    try:
        d = Ag(AG, d_ev, sunucu.url, sunucu.sertifika)
        try:
            d.komut("baslat")
            d.bekle("baslatildi", SURE)
            d.komut(f"giris veli@ornek.test {SIFRE}")
            giris_sonucu = d.bekle("girisSonuc", SURE)
            assert giris_sonucu["ok"], giris_sonucu
        finally:
            d.bitir()
        kg.ag_ile_esles(AG, sunucu, a.ev, d_ev, 1, SURE)
    finally:
        shutil.rmtree(d_ev, ignore_errors=True)
    kg.bekle(lambda: sorted(s[0] for s in kg.cihaz_satirlari(a.db)) == sorted([b.kimlik, c.kimlik, PC2]), SURE,
             "a: üç cihaz satırı")
    a.baslat()
    ikinci(a, "--kisi", "veli/PC", "--hemen", dosyalar["g"])
    gonderim_ekrani(a)
    gonder_dugmesi(a, 1)  # the first of the two preselected
    kg.bekle(lambda: a.program.son("Komut gönderim: \"veli/PC\" 2 cihazla eşleşti") is not None, SURE,
             "a: iki eşleşme satırı")
    time.sleep(3)
    assert sorted(gelen_ogeler(b, a)) == ["a.jpg", "b.jpg", "d.jpg", "f.jpg", "i.jpg"], gelen_ogeler(b, a)
    a.resim("15_on_secili")
    kapat = a.dugme(T["kapat"])
    a.tikla_bekle(kapat, lambda: a.erisim.bul(ad=T["gonderim_arama_ipucu"], rol=pyatspi.ROLE_TEXT) is None,
                  "gönderim ekranı kapandı")

    # 7. Two groups both holding B: one bulk send each to B and C.
    simdi = int(time.time() * 1000)
    with sqlite3.connect(a.db, timeout=10) as db:
        for kume, ad, uyeler in (("k1", "Aile", (b.kimlik, c.kimlik)), ("k2", "Ev", (b.kimlik,))):
            db.execute("INSERT INTO gruplar (kume_id, ad, tur, kurucu_cihaz_id, olusturma, guncelleme) "
                       "VALUES (?, ?, 'aile', ?, ?, ?)", (kume, ad, a.kimlik, simdi, simdi))
            for u in uyeler:
                db.execute("INSERT INTO grup_uyeleri (kume_id, cihaz_id, katilma) VALUES (?, ?, ?)", (kume, u, simdi))
    ikinci(a, "--kisiye", dosyalar["h"])
    gonderim_ekrani(a)
    uye = T["grup_uye"]
    aile = a.bul("Aile grubu", desen=r"Aile, 2 " + re.escape(uye) + "$")
    ev = a.bul("Ev grubu", desen=r"Ev, 1 " + re.escape(uye) + "$")
    assert aile is not None and ev is not None
    a.resim("16_gruplar")
    sec_ve_gonder(a, [lambda: a.erisim.bul(desen=r"Aile, 2 "), lambda: a.erisim.bul(desen=r"Ev, 1 ")],
                  "17_gruplar_secili")
    oge_bekle(c, a, ["e.jpg", "h.jpg"], "grup gönderimi")
    kg.bekle(lambda: "h.jpg" in (gelen_ogeler(b, a) or []), SURE * 2, "b: grup gönderimi")
    time.sleep(3)  # a second send to B would have come by now
    assert gelen_ogeler(b, a).count("h.jpg") == 1, gelen_ogeler(b, a)
    assert gelen_ogeler(c, a).count("h.jpg") == 1, gelen_ogeler(c, a)


def main():
    if not shutil.which("gio"):
        print("atlandı: yok: gio")
        sys.exit(kg.ATLANDI)
    kok = tempfile.mkdtemp(prefix="kavilo_gonderim_")
    sunucu, taraflar = None, []
    try:
        klasor = os.path.join(kok, "sunucu")
        os.makedirs(klasor)
        sunucu = Sunucu(SUNUCU, klasor)
        dosyalar = {}
        paylasilan = os.path.join(kok, "paylasilan")
        os.makedirs(paylasilan)
        for ad, renk in (("a", "red"), ("b", "green"), ("c", "blue"), ("d", "yellow"), ("e", "purple"),
                         ("f", "orange"), ("g", "white"), ("h", "black"), ("i", "gray")):
            dosyalar[ad] = os.path.join(paylasilan, ad + ".jpg")
            kg.exif_tarihli_jpeg(dosyalar[ad], renk, "2024:07:01 10:00:00")
        dosyalar["page"] = os.path.join(paylasilan, "page.html")
        with open(dosyalar["page"], "w", encoding="utf-8") as f:
            f.write("<html><body><p>Merhaba</p></body></html>\n")
        taraflar = [taraf(h, kok, sunucu) for h in "abc"]
        try:
            kg.taraflarla_yuru(taraflar, gezinti, sunucu, dosyalar)
        finally:
            gunluk = sunucu.durdur()
            if os.environ.get("KAVILO_GEZINTI_GUNLUK"):
                print(gunluk)
        print("tamam: paylaşılan dosyalar gönderim ekranından eşlere gitti")
    except BaseException:
        for ad in sorted(os.listdir(kok)):
            if ad.endswith(".log"):
                with open(os.path.join(kok, ad), encoding="utf-8", errors="replace") as g:
                    print(f"--- {ad} (son satırlar)\n" + "".join(g.readlines()[-60:]))
        raise
    finally:
        for t in taraflar:
            t.bitir()
        if sunucu:
            sunucu.durdur()
        shutil.rmtree(kok, ignore_errors=True)


if __name__ == "__main__":
    main()
