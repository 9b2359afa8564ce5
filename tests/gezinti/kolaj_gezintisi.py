#!/usr/bin/env python3
"""Collages walked in the real program with real input events.

Runs the real kavilo under an X server (run under xvfb-run) in a home the sync harness
finished, Pictures watched with ten one-colour photos, widgets found over AT-SPI, the
gallery's tiles and its menu button from its debug lines, input by xdotool:

- the gallery menu's "Kolaj", the count set to 4, "4-izgara"; four tiles, the operation
  button, the page's save, "Onayla": "KAVILO Kamera/Kolaj_<T>.jpg" is 2480 × 3508 by
  exiftool, four quarters each of its photo's colour (pixels), its row in the database,
  the gallery out of its operation, no "kolaj_*.jpg" left in the private folder;
- ten selected and the bar's collage button: the question, "Kendin oluştur", the free
  layout's page;
- there the album target, the album picker cancelled: the page stays open and the
  temporary JPEG is kept;
- on that page the first photo dragged by the mouse and wheeled, "kalp" from the crop
  list, "sepya" from the effects, a text "Tatil" in "el" and the emoji 🇹🇷 from their
  sheets, then saved into the gallery: the flag's box holds red pixels, the photo's centre
  is its colour through the sepia matrix, the row is in the database.

Pictures go to the output folder. Usage:
kolaj_gezintisi.py <kavilo> <kavilo_senkron_kosucu> <output folder>
"""

import glob
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gezinti_ortak as kg  # noqa: E402
import gorsel_gezinti_ortak as go  # noqa: E402

KAVILO, KOSUCU, CIKTI = sys.argv[1], sys.argv[2], sys.argv[3]
os.makedirs(CIKTI, exist_ok=True)
RENKLER = ["0xd03030", "0x30a050", "0x3060c0", "0xe0c020", "0x904090", "0x20a0a0", "0x806040", "0xf08020",
           "0x404040", "0xa0a0a0"]
M = kg.METINLER


def renk(i):
    h = RENKLER[i][2:]
    return tuple(int(h[k:k + 2], 16) for k in (0, 2, 4))


def gecici_kolajlar(ev):
    """The collage's temporary JPEGs anywhere in the home (the private folder holds them)."""
    import fnmatch
    return sorted(os.path.join(k, a) for k, _, adlar in os.walk(ev) for a in adlar if fnmatch.fnmatch(a, "kolaj_*.jpg"))


def kolaj_sayfasi(pr):
    return pr.bul(ad=M["kolaj_kaydet"], rol=pr.r.ROLE_PUSH_BUTTON) is not None


def kaydet_dialogu(pr):
    """The page's save, through the busy row, up to the save dialog's confirm button."""
    pr.tikla_bekle(lambda: pr.bul(ad=M["kolaj_kaydet"], rol=pr.r.ROLE_PUSH_BUTTON),
                   lambda: pr.bul(ad="Onayla", rol=pr.r.ROLE_PUSH_BUTTON) is not None, "kayıt dialogu", ara=30)
    time.sleep(0.5)
    return pr.bul(ad="Onayla", rol=pr.r.ROLE_PUSH_BUTTON)


def izgara_kolaji(pr, ev, db):
    """Menu, 4-izgara, four photos, save into the gallery."""
    kg.bekle(lambda: pr.galeri_yeri("fab") is not None, go.SURE, "menü düğmesi")
    def secici_acik():
        return pr.bul(ad=M["kolaj_kendin_olustur"]) is not None

    def sayi_secici():
        return pr.bul(rol=pr.r.ROLE_COMBO_BOX)

    def menuden_kolaj():
        if secici_acik():
            return None
        kolaj = pr.bul(ad=M["galeri_menu_kolaj"], rol=pr.r.ROLE_PUSH_BUTTON)
        if kolaj is None:
            kg.xdo("mousemove", *pr.pencerede(*pr.galeri_yeri("fab")), "click", 1)
            kolaj = kg.bekle_deger(lambda: pr.bul(ad=M["galeri_menu_kolaj"], rol=pr.r.ROLE_PUSH_BUTTON), 5,
                                   "menü", hata=False)
            time.sleep(0.5)  # the options' fade
            pr.resim("menu")
        return kolaj

    pr.tikla_bekle(menuden_kolaj, secici_acik, "kolaj düzeni")
    time.sleep(0.8)
    pr.resim("sema_3")
    son = time.time() + go.SURE
    while pr.bul(ad="4-izgara") is None:
        if time.time() > son:
            raise SystemExit("zaman aşımı: dört fotoğraflık düzenler")
        pr.erisim.klavye_ver(kg.bekle_deger(sayi_secici, go.SURE, "fotoğraf sayısı"))
        time.sleep(0.6)
        kg.xdo("key", "Down", "Return")
        kg.bekle_deger(lambda: pr.bul(ad="4-izgara"), 5, "4-izgara", hata=False)
    time.sleep(0.8)
    pr.resim("sema_4")
    pr.tikla_bekle(lambda: None if go.secim_basligi(pr, "0 / 4") else pr.kaydirarak_bul("4-izgara", ad="4-izgara"),
                   lambda: go.secim_basligi(pr, "0 / 4"), "kolaj işlemi")
    kg.bekle(lambda: pr.galeri_yeri("hucre_3") is not None, go.SURE, "karolar")
    time.sleep(0.5)
    for i in range(4):
        go.tikla_hucre(pr, i)
        kg.bekle(lambda: go.secim_basligi(pr, f"{i + 1} / 4"), go.SURE, f"{i + 1} / 4")
    pr.resim("dort_secili")
    pr.tikla_bekle(lambda: pr.bul(ad=M["kolaj_olustur"], rol=pr.r.ROLE_PUSH_BUTTON), lambda: kolaj_sayfasi(pr),
                   "kolaj sayfası")
    kg.bekle(lambda: pr.bul(ad=M["kolaj_ipucu"], rol=pr.r.ROLE_LABEL) is not None, go.SURE, "şablonlu sayfa")
    time.sleep(2.0)  # the previews, for the picture only
    pr.resim("sayfa_izgara")

    onceki = {s[0] for s in go.satirlar(db)}
    baslangic = time.time()
    onayla = kaydet_dialogu(pr)
    pr.resim("kayit_dialogu")
    pr.tikla_bekle(lambda: pr.bul(ad="Onayla", rol=pr.r.ROLE_PUSH_BUTTON), lambda: not kolaj_sayfasi(pr),
                   "sayfa kapandı", ara=20)
    del onayla
    kamera = os.path.join(ev, "Pictures", "KAVILO Kamera")
    dosyalar = kg.bekle_deger(lambda: glob.glob(os.path.join(kamera, "Kolaj_*.jpg")) or None, go.SURE,
                              "kamera klasöründe kolaj")
    assert len(dosyalar) == 1, dosyalar
    yol = dosyalar[0]
    r = subprocess.run(["exiftool", "-s3", "-ImageWidth", "-ImageHeight", yol], check=True, capture_output=True,
                       text=True)
    assert r.stdout.split() == ["2480", "3508"], r.stdout
    # Each quarter holds its photo's colour at its middle, in the order they were selected.
    px = go.Piksel(yol)
    renkler_ = [px(x, y) for y in (877, 2631) for x in (620, 1860)]
    for i, rgb in enumerate(renkler_):
        assert go.yakin(rgb, renk(i), 16), (i, rgb, renk(i))
    kg.bekle(lambda: any(s[1] == yol for s in go.satirlar(db) if s[0] not in onceki), go.SURE, "kolajın satırı")
    # Out of the operation: neither its button nor its count; the menu button again.
    kg.bekle(lambda: pr.bul(ad=M["kolaj_olustur"], rol=pr.r.ROLE_PUSH_BUTTON) is None
             and not go.secim_basligi(pr, "4 / 4"), go.SURE, "galeri işlemden çıktı")
    assert not gecici_kolajlar(ev), gecici_kolajlar(ev)
    time.sleep(1.0)
    pr.resim("galeri_sonra")
    print(f"kolaj {os.path.basename(yol)}: 2480x3508, {os.path.getsize(yol)} bayt, "
          f"{time.time() - baslangic:.1f} s")


def serbest_kolaj(pr, ev):
    """Ten selected, the bar's collage: the question and the free layout; its album target
    cancelled in the picker."""
    kg.bekle(lambda: pr.galeri_yeri("hucre_10") is not None, go.SURE, "on bir karo")
    time.sleep(0.5)
    go.tut(pr, 0)
    kg.bekle(lambda: go.secim_basligi(pr, "1 " + M["secili"]), go.SURE, "seçim kipi")
    for i in range(1, 10):
        go.tikla_hucre(pr, i)
    kg.bekle(lambda: go.secim_basligi(pr, "10 " + M["secili"]), go.SURE, "on seçili")
    baslik = M["kolaj_cok_resim_baslik"]
    pr.tikla_bekle(lambda: pr.bul(aciklama=M["kolaj_olustur"], rol=pr.r.ROLE_PUSH_BUTTON),
                   lambda: pr.bul(ad=M["kolaj_kendin_olustur"], rol=pr.r.ROLE_PUSH_BUTTON) is not None,
                   "çok fotoğraf sorusu")
    time.sleep(0.5)
    pr.resim("cok_resim")
    pr.tikla_bekle(lambda: pr.bul(ad=M["kolaj_kendin_olustur"], rol=pr.r.ROLE_PUSH_BUTTON),
                   lambda: kolaj_sayfasi(pr), "serbest sayfa")
    kg.bekle(lambda: pr.bul(ad=M["kolaj_ipucu_serbest"], rol=pr.r.ROLE_LABEL) is not None, go.SURE,
             "serbest düzenin sayfası")
    assert pr.bul(ad=baslik, rol=pr.r.ROLE_DIALOG) is None
    time.sleep(2.0)
    pr.resim("sayfa_serbest")

    kaydet_dialogu(pr)
    pr.erisim.tikla(pr.bekle_bul("albüm hedefi", ad="Albüme kaydet"))
    time.sleep(0.5)
    pr.resim("kayit_album")
    pr.tikla_bekle(lambda: pr.bul(ad="Onayla", rol=pr.r.ROLE_PUSH_BUTTON),
                   lambda: pr.bul(ad="Vazgeç", rol=pr.r.ROLE_PUSH_BUTTON) is not None, "albüm seçici")
    time.sleep(0.5)
    pr.resim("album_secici")
    gecici = gecici_kolajlar(ev)
    assert len(gecici) == 1, gecici
    pr.tikla_bekle(lambda: pr.bul(ad="Vazgeç", rol=pr.r.ROLE_PUSH_BUTTON),
                   lambda: pr.bul(ad="Vazgeç", rol=pr.r.ROLE_PUSH_BUTTON) is None, "albüm seçici kapandı")
    time.sleep(1.0)
    assert kolaj_sayfasi(pr), "seçici iptalinden sonra kolaj sayfası kapandı"
    assert pr.bul(ad="Onayla", rol=pr.r.ROLE_PUSH_BUTTON) is None
    assert gecici_kolajlar(ev) == gecici and os.path.getsize(gecici[0]) > 0, gecici_kolajlar(ev)
    assert not glob.glob(os.path.join(ev, "Pictures", "KAVILO Kamera", "**", "Kendin*"), recursive=True)
    pr.resim("album_iptal")
    print(f"albüm iptal: sayfa açık, geçici dosya {os.path.basename(gecici[0])} duruyor")


def kolaj_yerleri(pr):
    """The paper's last "yerler" line: the paper's box and the free items' centres in the
    window, or None."""
    m = pr.son(r"Kolaj: yerler (.*)$")
    if not m:
        return None
    return {ad: [float(x) for x in deger.split(",")] for ad, deger in (p.split("=", 1) for p in m.group(1).split())}


def serbest_duzenleme(pr, ev, db):
    """The free page still open: drag, wheel, crop shape, effect, text, emoji, save."""
    y = kg.bekle_deger(lambda: kolaj_yerleri(pr), go.SURE, "kağıdın yerleri")
    x0, y0 = y["oge0"]
    bas = pr.pencerede(x0, y0)
    kg.xdo("mousemove", *bas, "mousedown", 1)
    for i in range(1, 9):
        kg.xdo("mousemove", bas[0] + 5 * i, bas[1] + 4 * i)
        time.sleep(0.03)
    kg.xdo("mouseup", 1)

    def tasindi():
        d = kolaj_yerleri(pr)
        return d if d and abs(d["oge0"][0] - x0 - 40) < 1.5 and abs(d["oge0"][1] - y0 - 32) < 1.5 else None
    y = kg.bekle_deger(tasindi, go.SURE, "öğe sürüklendi")
    pr.pencere.geometri()
    pr.pencere.tekerlek(y["oge0"][0], y["oge0"][1], 2)
    time.sleep(0.5)
    pr.erisim.tikla(pr.bekle_bul("kalp", ad=M["kolaj_sekil_kalp"]))
    time.sleep(0.3)
    pr.tikla_bekle(lambda: pr.bul(ad=M["kolaj_efekt"]), lambda: pr.bul(ad=M["kolaj_efekt_sepya"]) is not None,
                   "efekt şeridi")
    time.sleep(0.5)  # the panel's height
    pr.erisim.tikla(pr.bul(ad=M["kolaj_efekt_sepya"]))
    time.sleep(0.5)
    pr.resim("serbest_sepya")
    pr.tikla_bekle(lambda: pr.bul(ad=M["kolaj_metin"]), lambda: pr.bul(ad=M["kolaj_font_el"]) is not None,
                   "metin sayfası")
    time.sleep(0.5)
    pr.erisim.klavye_ver(pr.bekle_bul("metin alanı", rol=pr.r.ROLE_TEXT))
    kg.xdo("type", "--delay", 40, "Tatil")
    pr.erisim.tikla(pr.bul(ad=M["kolaj_font_el"]))
    time.sleep(0.3)
    pr.resim("metin_sayfasi")
    pr.tikla_bekle(lambda: pr.bul(ad=M["kolaj_ekle"], rol=pr.r.ROLE_PUSH_BUTTON),
                   lambda: pr.bul(ad=M["kolaj_font_el"]) is None, "metin eklendi")
    bayrak = "\U0001F1F9\U0001F1F7"
    pr.tikla_bekle(lambda: pr.bul(ad=M["kolaj_emoji"]), lambda: pr.bul(ad=bayrak) is not None, "emoji sayfası")
    time.sleep(0.5)
    pr.resim("emoji_sayfasi")
    pr.tikla_bekle(lambda: pr.bul(ad=bayrak), lambda: pr.bul(ad=bayrak) is None, "emoji eklendi")
    time.sleep(0.5)
    pr.resim("serbest_duzenlendi")

    kamera = os.path.join(ev, "Pictures", "KAVILO Kamera")
    onceki_dosyalar = set(glob.glob(os.path.join(kamera, "Kolaj_*.jpg")))
    onceki = {s[0] for s in go.satirlar(db)}
    kaydet_dialogu(pr)
    pr.tikla_bekle(lambda: pr.bul(ad="Onayla", rol=pr.r.ROLE_PUSH_BUTTON), lambda: not kolaj_sayfasi(pr),
                   "sayfa kapandı", ara=20)
    yeni = kg.bekle_deger(lambda: sorted(set(glob.glob(os.path.join(kamera, "Kolaj_*.jpg"))) - onceki_dosyalar) or None,
                          go.SURE, "ikinci kolaj")
    yol = yeni[0]
    px = go.Piksel(yol)
    # the flag, 0.12 of the width, at the middle: red pixels in its box
    kirmizi = sum(1 for yy in range(1754 - 100, 1754 + 100, 4) for xx in range(1240 - 140, 1240 + 140, 4)
                  if (lambda c: c[0] > 180 and c[1] < 80)(px(xx, yy)))
    assert kirmizi > 500, kirmizi
    # Around the dragged item's centre: its photo (the newest tile, the first collage, whose
    # four quarters red, green, blue and yellow meet there) through the sepia matrix, so
    # red ≥ green ≥ blue everywhere, the green and the blue quarter included.
    kx, ky, kw, kh = y["kagit"]
    mx, my = (y["oge0"][0] - kx) / kw * px.w, (y["oge0"][1] - ky) / kh * px.h
    ornekler = [px(mx + dx, my + dy) for dx in range(-60, 61, 20) for dy in range(-60, 61, 20)]
    assert all(c[0] + 8 >= c[1] and c[1] + 8 >= c[2] for c in ornekler), ornekler
    assert sum(1 for c in ornekler if c[2] < 200) >= len(ornekler) // 2, ornekler
    ort = px(mx, my)
    kg.bekle(lambda: any(s[1] == yol for s in go.satirlar(db) if s[0] not in onceki), go.SURE, "ikinci kolajın satırı")
    print(f"serbest düzenleme {os.path.basename(yol)}: bayrakta {kirmizi} kırmızı nokta, öğe ortası {ort}")


def main():
    kg.erisim_oturumunda_calis()
    baslangic = time.time()
    ev, resimler, ortam = kg.kurulmus_ev(KOSUCU, "kavilo_kolaj_", go.fotolar(RENKLER, ayni_gun=True),
                                         ["kavilo.anasayfa.debug=true", "kavilo.galeri.debug=true", "kavilo.kolaj.debug=true"])
    ortam["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
    db = os.path.join(ev, ".local/share/kavilo/kavilo.sqlite")
    pr = None
    try:
        pr = go.Program(KAVILO, ev, ortam, os.path.join(CIKTI, "kolaj_gezinti.log"), CIKTI, "kolaj_")
        kg.bekle(lambda: os.path.exists(db) and len(go.satirlar(db)) == 10, go.SURE, "on fotoğraf indekslendi")
        go.galeriyi_ac(pr, 10)
        pr.resim("galeri")
        izgara_kolaji(pr, ev, db)
        serbest_kolaj(pr, ev)
        serbest_duzenleme(pr, ev, db)
        print(f"TAMAM: kolaj gezintisi ({time.time() - baslangic:.0f} s)")
    except BaseException:
        if pr:
            print("--- " + pr.durum())
            try:
                pr.resim("hata")
                print("--- erişilebilirlik ağacı\n" + pr.erisim.dokum())
            except Exception as e:  # noqa: BLE001
                print(f"--- ağaç alınamadı: {e}")
        raise
    finally:
        if pr:
            pr.bitir()
        shutil.rmtree(ev, ignore_errors=True)


if __name__ == "__main__":
    main()
