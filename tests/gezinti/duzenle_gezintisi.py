#!/usr/bin/env python3
"""The photo editor walked in the real program with real input events.

Runs the real kavilo under an X server (run under xvfb-run) in a home the sync harness
finished, Pictures watched with three one-colour photos (foto_00 the newest), widgets
found over AT-SPI, the gallery's tiles and the editor's picture and text-box buttons from
their debug lines, input by xdotool:

- the viewer: the oldest photo opened from the gallery, its edit button, a thick pen
  stroke, save, "Üzerine yaz": the same row holds the new size, the file the stroke,
  the viewer the new pixels, and the gallery a new thumbnail with the stroke;
- the gallery's selection: the other two held and clicked, the bar's edit button; on the
  first three strokes, undo and redo from the toolbar and Ctrl+Z (the saved copy holds
  the first two only); the strip switches to the second, a text box placed, typed into,
  confirmed, long-pressed, edited and confirmed again, the "Sepya" effect; save, "Ayrı
  kaydet": two "(düzenlenmiş).jpg" files with those pixels, two new rows, five tiles.

Pictures go to the output folder. Usage:
duzenle_gezintisi.py <kavilo> <kavilo_senkron_kosucu> <output folder>
"""

import os
import shutil
import sqlite3
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gezinti_ortak as kg  # noqa: E402
import gorsel_gezinti_ortak as go  # noqa: E402

KAVILO, KOSUCU, CIKTI = sys.argv[1], sys.argv[2], sys.argv[3]
os.makedirs(CIKTI, exist_ok=True)
RENKLER = ["0x3060c0", "0x30a050", "0x808080"]  # foto_00, foto_01, foto_02
M = kg.METINLER


def renk(i):
    h = RENKLER[i][2:]
    return tuple(int(h[k:k + 2], 16) for k in (0, 2, 4))


def sepya(rgb):
    r, g, b = rgb
    return tuple(min(255, round(a * r + b_ * g + c * b)) for a, b_, c in
                 ((0.393, 0.769, 0.189), (0.349, 0.686, 0.168), (0.272, 0.534, 0.131)))


def editor_acik(pr):
    return pr.bul(ad="Kalem", rol=pr.r.ROLE_PUSH_BUTTON) is not None


def editor_hazir(pr):
    """Waits for the editor's toolbar and its picture's place."""
    kg.bekle(lambda: editor_acik(pr), go.SURE, "düzenleyici")
    kg.bekle(lambda: (pr.duzenle_yerleri() or {}).get("resim") is not None, go.SURE, "düzenleyicide resim")
    time.sleep(0.5)


def kalem_kalin(pr):
    """The pen, at its thickest (20): the slider given the keyboard, End."""
    pr.tikla_bekle(lambda: pr.bul(ad="Kalem", rol=pr.r.ROLE_PUSH_BUTTON),
                   lambda: pr.bul(rol=pr.r.ROLE_SLIDER) is not None, "kalem satırları")
    kaydirici = pr.bul(rol=pr.r.ROLE_SLIDER)
    son = time.time() + go.SURE
    while pr.bul(ad="20.0", rol=pr.r.ROLE_LABEL) is None:
        if time.time() > son:
            raise SystemExit("zaman aşımı: kalınlık 20")
        pr.erisim.klavye_ver(kaydirici)
        kg.xdo("key", "End")
        time.sleep(0.4)


def cizgi(pr, y, x0=80, x1=560):
    """A horizontal pen stroke across the picture at its row y."""
    go.surukle([pr.resimde(x0 + (x1 - x0) * i / 20, y) for i in range(21)])


def geri_etkin(pr):
    d = pr.bul(ad="Geri Al", rol=pr.r.ROLE_PUSH_BUTTON)
    return d is not None and pr.etkin(d)


def ileri_etkin(pr):
    d = pr.bul(ad="İleri Al", rol=pr.r.ROLE_PUSH_BUTTON)
    return d is not None and pr.etkin(d)


def kaydet(pr, secim):
    """The top bar's save and the dialog's `secim`; waits for the editor to close."""
    pr.tikla_bekle(lambda: pr.bul(aciklama=M["kaydet"], rol=pr.r.ROLE_PUSH_BUTTON),
                   lambda: pr.bul(ad="Düzenlenen resmi kaydet", rol=pr.r.ROLE_DIALOG) is not None, "kayıt dialogu")
    d = pr.dialog("Düzenlenen resmi kaydet")
    pr.resim("kayit_dialogu")
    pr.tikla_bekle(lambda: pr.bul(ad=secim, rol=pr.r.ROLE_PUSH_BUTTON, kok=d), lambda: not editor_acik(pr),
                   "düzenleyici kapandı", ara=15)


def satir_cizgili(px, y, x0=120, x1=520):
    """Whether the picture's row y holds the red stroke from x0 to x1 (every 10th pixel)."""
    return all(go.kirmizi(px(x, y)) for x in range(x0, x1, 10))


def goruntuleyicide_degistir(pr, db, resimler):
    """The oldest photo in the viewer, edited and written over."""
    yol = os.path.join(resimler, "foto_02.jpg")
    once = {s[1]: s for s in go.satirlar(db)}[yol]
    eski_boyut = os.path.getsize(yol)
    go.tikla_hucre(pr, 2)
    duzenle = pr.bekle_bul("görüntüleyicinin düzenle düğmesi", aciklama=M["galeri_duzenle"],
                           rol=pr.r.ROLE_PUSH_BUTTON)
    time.sleep(1.0)
    pr.resim("goruntuleyici")
    kirmizi_once = go.ekran_pikselleri(pr).say(go.kirmizi, adim=2)
    pr.tikla_bekle(lambda: duzenle, lambda: editor_acik(pr), "düzenleyici açıldı")
    editor_hazir(pr)
    pr.resim("duzenleyici")
    kalem_kalin(pr)
    cizgi(pr, 240)
    kg.bekle(lambda: geri_etkin(pr), go.SURE, "çizgi kaydedildi")
    pr.resim("kalem")
    baslangic = time.time()
    kaydet(pr, "Üzerine yaz")
    kg.bekle(lambda: os.path.getsize(yol) != eski_boyut, go.SURE, "dosyanın üzerine yazıldı")
    px = go.Piksel(yol)
    assert (px.w, px.h) == (640, 480), (px.w, px.h)
    assert satir_cizgili(px, 240), "yazılan dosyada çizgi yok"
    assert go.yakin(px(320, 60), renk(2), 12), px(320, 60)

    def satir():
        return {s[0]: s for s in go.satirlar(db)}.get(once[0])

    # The same row, the new size; the viewer shows the new pixels.
    kg.bekle(lambda: satir() and satir()[2] == os.path.getsize(yol), go.SURE, "satırın boyutu")
    assert len(go.satirlar(db)) == 3
    kg.bekle(lambda: go.ekran_pikselleri(pr).say(go.kirmizi, adim=2) > kirmizi_once + 500, go.SURE,
             "görüntüleyici yeni pikselleri gösteriyor")
    pr.resim("goruntuleyici_yeni")
    print(f"üzerine yazıldı: {eski_boyut} → {os.path.getsize(yol)} bayt, aynı satır {once[0]}")

    # Back in the gallery: a new thumbnail, made after the write, with the stroke.
    kg.xdo("key", "Escape")

    def yeni_kucuk_resim():
        s = satir()
        return s and s[3] and os.path.exists(s[3]) and os.path.getmtime(s[3]) >= baslangic - 1

    if not kg.bekle_deger(lambda: yeni_kucuk_resim() or None, go.SURE, "yeni küçük resim", hata=False):
        s = satir()
        raise SystemExit(f"zaman aşımı: yeni küçük resim: satır {s}, dosya "
                         f"{s and s[3] and os.path.exists(s[3]) and time.ctime(os.path.getmtime(s[3]))}, "
                         f"yazma {time.ctime(baslangic)}, eski {once[3]}")
    k = go.Piksel(satir()[3])
    assert k.say(go.kirmizi) > 0, "küçük resimde çizgi yok"
    print(f"küçük resim {satir()[3]} ({k.w}x{k.h})")


def secimden_kopyalar(pr, db, resimler):
    """Two photos from the gallery's selection, edited and saved as copies."""
    kg.bekle(lambda: pr.galeri_yeri("hucre_1") is not None, go.SURE, "galeri")
    time.sleep(0.5)
    go.tut(pr, 0)
    kg.bekle(lambda: go.secim_basligi(pr, "1 " + M["secili"]), go.SURE, "seçim kipi")
    go.tikla_hucre(pr, 1)
    kg.bekle(lambda: go.secim_basligi(pr, "2 " + M["secili"]), go.SURE, "iki seçili")
    pr.resim("secim")
    pr.tikla_bekle(lambda: pr.bul(aciklama=M["duzenle_resim_duzenle"], rol=pr.r.ROLE_PUSH_BUTTON),
                   lambda: editor_acik(pr), "düzenleyici açıldı")
    editor_hazir(pr)
    pr.bekle_bul("şerit", ad="foto_01.jpg", rol=pr.r.ROLE_PUSH_BUTTON)
    pr.resim("serit")

    # The first: three strokes; the second undone and redone from the toolbar, the third
    # undone with Ctrl+Z.
    kalem_kalin(pr)
    cizgi(pr, 120)
    kg.bekle(lambda: geri_etkin(pr), go.SURE, "ilk çizgi")
    cizgi(pr, 240)
    time.sleep(0.5)
    pr.tikla_bekle(lambda: pr.bul(ad="Geri Al", rol=pr.r.ROLE_PUSH_BUTTON), lambda: ileri_etkin(pr),
                   "geri alındı")
    pr.resim("geri_alindi")
    pr.tikla_bekle(lambda: pr.bul(ad="İleri Al", rol=pr.r.ROLE_PUSH_BUTTON), lambda: not ileri_etkin(pr),
                   "ileri alındı")
    cizgi(pr, 360)
    time.sleep(0.5)
    kg.xdo("key", "--clearmodifiers", "ctrl+z")
    kg.bekle(lambda: ileri_etkin(pr), go.SURE, "Ctrl+Z")
    pr.resim("cizgiler")

    # The second: a text box typed into, confirmed, long-pressed, edited; the sepia effect.
    pr.tikla_bekle(lambda: pr.bul(ad="foto_01.jpg", rol=pr.r.ROLE_PUSH_BUTTON), lambda: not geri_etkin(pr),
                   "ikinci resim")
    time.sleep(0.8)
    pr.erisim.tikla(pr.dugme(ad="Metin"))
    time.sleep(0.8)
    kg.xdo("mousemove", *pr.resimde(320, 220), "click", 1)

    def kutu():
        k = (pr.duzenle_yerleri() or {}).get("kutular") or []
        return k[0] if k else None

    kg.bekle(lambda: kutu() and "onay" in kutu(), go.SURE, "yeni kutu düzenleniyor")
    time.sleep(0.4)
    kg.xdo("type", "--delay", "40", "Merhaba")
    time.sleep(0.6)
    pr.resim("kutu_yaziliyor")
    kg.xdo("mousemove", *pr.pencerede(*kutu()["onay"]), "click", 1)
    kg.bekle(lambda: kutu() and "onay" not in kutu(), go.SURE, "kutu onaylandı")
    # A long press on the box: its edit and delete buttons; edit, type on, confirm.
    kg.xdo("mousemove", *pr.pencerede(*kutu()["kutu"]))
    time.sleep(0.2)
    kg.xdo("mousedown", 1)
    kg.bekle(lambda: kutu() and "duzenle" in kutu(), go.SURE, "uzun basıldı")
    kg.xdo("mouseup", 1)
    time.sleep(0.4)
    pr.resim("kutu_uzun_basildi")
    kg.xdo("mousemove", *pr.pencerede(*kutu()["duzenle"]), "click", 1)
    kg.bekle(lambda: kutu() and "onay" in kutu(), go.SURE, "kutu yeniden düzenleniyor")
    time.sleep(0.4)
    kg.xdo("key", "End")
    kg.xdo("type", "--delay", "40", " dunya")
    time.sleep(0.6)
    kg.xdo("mousemove", *pr.pencerede(*kutu()["onay"]), "click", 1)
    kg.bekle(lambda: kutu() and "onay" not in kutu(), go.SURE, "düzenleme onaylandı")
    ox, oy, olcek = pr.duzenle_yerleri()["resim"]
    kx, ky = ((kutu()["kutu"][0] - ox) / olcek, (kutu()["kutu"][1] - oy) / olcek)
    pr.tikla_bekle(lambda: pr.bul(ad=M["kolaj_efekt"], rol=pr.r.ROLE_PUSH_BUTTON),
                   lambda: pr.bul(ad=M["kolaj_efekt_sepya"]) is not None, "efektler")
    time.sleep(0.8)  # the strip's previews
    pr.resim("efektler")
    sepya_girdisi = pr.bul(ad=M["kolaj_efekt_sepya"])
    pr.erisim.tikla(sepya_girdisi)
    time.sleep(1.0)
    pr.resim("sepya")

    onceki = {s[0] for s in go.satirlar(db)}
    kaydet(pr, "Ayrı kaydet")
    kopyalar = [os.path.join(resimler, f"foto_0{i} (düzenlenmiş).jpg") for i in (0, 1)]
    kg.bekle(lambda: all(os.path.exists(k) for k in kopyalar), go.SURE, "iki kopya yazıldı")
    kg.bekle(lambda: len(go.satirlar(db)) == 5, go.SURE, "iki yeni satır")
    yeni = {s[1] for s in go.satirlar(db) if s[0] not in onceki}
    assert yeni == set(kopyalar), yeni
    for i in (0, 1):
        asil = go.Piksel(os.path.join(resimler, f"foto_0{i}.jpg"))
        assert go.yakin(asil(320, 240), renk(i), 12), "asıl dosya değişti"

    a = go.Piksel(kopyalar[0])
    assert (a.w, a.h) == (640, 480)
    assert satir_cizgili(a, 120) and satir_cizgili(a, 240), "kopyada ilk iki çizgi yok"
    assert not any(go.kirmizi(a(x, 360)) for x in range(0, 640, 5)), "geri alınan çizgi kopyada"
    assert go.yakin(a(320, 40), renk(0), 12), a(320, 40)

    b = go.Piksel(kopyalar[1])
    hedef = sepya(renk(1))
    assert go.yakin(b(20, 20), hedef, 14) and go.yakin(b(620, 460), hedef, 14), (b(20, 20), hedef)
    assert not go.yakin(hedef, renk(1), 20)
    # The box's text: pixels far from the toned background around where it was placed,
    # and none far away from it.
    ayri = lambda rgb: not go.yakin(rgb, hedef, 60)  # noqa: E731
    yazi = b.say(ayri, (kx - 130, ky - 50, kx + 130, ky + 50))
    disari = b.say(ayri, (0, 0, 640, ky - 70)) + b.say(ayri, (0, ky + 70, 640, 480))
    assert yazi > 150 and disari < 20, (yazi, disari)
    print(f"kopyalar: {[os.path.basename(k) for k in kopyalar]}, yazı pikseli {yazi}")

    # The gallery lists five.
    kg.bekle(lambda: not editor_acik(pr) and pr.galeri_yeri("hucre_4") is not None, go.SURE, "beş karo")
    time.sleep(1.5)
    pr.resim("galeri_sonra")


UZAK = "fedcba9876543210fedcba9876543210"


def uzak_oge(ev, ortam):
    """An own paired device ("Telefon") and one picture of it backed up here: a row of that
    device whose file is a local copy (what its source in the gallery lists)."""
    subprocess.run([KOSUCU, "hazirla", "--ev", ev, "--cihaz", UZAK, "--token", "ab" * 32, "--katman", "0",
                    "--ad", "Telefon"], env=dict(ortam, QT_QPA_PLATFORM="offscreen"), check=True, capture_output=True)
    klasor = os.path.join(ev, "Yedek")
    os.makedirs(klasor)
    yol = os.path.join(klasor, "uzak.jpg")
    kg.exif_tarihli_jpeg(yol, "0xc04040", "2023:06:20 12:00:00")
    simdi = int(time.time() * 1000)
    db = os.path.join(ev, ".local/share/kavilo/kavilo.sqlite")
    with sqlite3.connect(db, timeout=5) as c:
        c.execute("INSERT INTO ogeler (uuid, cihaz_id, klasor_yolu, dosya_adi, goreli_yol, tur, boyut, tarih, "
                  "guncelleme, orijinal_yerel_mi, yedekleyen_cihaz_id, yerel_onbellek_yolu) "
                  "VALUES ('uzak-oge-1', ?, ?, 'uzak.jpg', 'uzak.jpg', 'resim', ?, ?, ?, 0, ?, ?)",
                  (UZAK, klasor, os.path.getsize(yol), simdi, simdi, UZAK, yol))
    return yol


def uzak_duzenlenmez(pr, yol):
    """The device's source in the gallery, its picture in the viewer: no edit button."""
    ozet = open(yol, "rb").read()
    son = time.time() + go.SURE
    while True:
        secici = pr.bekle_bul("kaynak seçici", rol=pr.r.ROLE_COMBO_BOX)
        if "Telefon" in (secici.get_name() or ""):
            break
        if time.time() > son:
            raise SystemExit("zaman aşımı: cihazın kaynağı: " + (secici.get_name() or ""))
        pr.erisim.klavye_ver(secici)
        time.sleep(0.6)
        kg.xdo("key", "Down", "Return")
        time.sleep(0.8)

    def tek_karo():
        m = pr.son(r"Galeri: yerler (.*)$")
        return m and "hucre_0=" in m.group(1) and "hucre_1=" not in m.group(1)

    kg.bekle(tek_karo, go.SURE, "cihazın tek karosu")
    time.sleep(0.8)
    pr.resim("uzak_kaynak")
    go.tikla_hucre(pr, 0)
    pr.bekle_bul("görüntüleyicinin paylaş düğmesi", aciklama=M["galeri_paylas"], rol=pr.r.ROLE_PUSH_BUTTON)
    time.sleep(1.0)
    assert pr.bul(aciklama=M["galeri_duzenle"], rol=pr.r.ROLE_PUSH_BUTTON) is None, "uzak öğede düzenle düğmesi"
    pr.resim("uzak_goruntuleyici")
    assert open(yol, "rb").read() == ozet
    kg.xdo("key", "Escape")
    print("uzak öğe: düzenle düğmesi yok")


def main():
    kg.erisim_oturumunda_calis()
    baslangic = time.time()
    ev, resimler, ortam = kg.kurulmus_ev(KOSUCU, "kavilo_duzenle_", go.fotolar(RENKLER),
                                         ["kavilo.anasayfa.debug=true", "kavilo.galeri.debug=true",
                                          "kavilo.duzenle.debug=true"])
    ortam["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
    db = os.path.join(ev, ".local/share/kavilo/kavilo.sqlite")
    pr = None
    try:
        uzak = uzak_oge(ev, ortam)
        pr = go.Program(KAVILO, ev, ortam, os.path.join(CIKTI, "duzenle_gezinti.log"), CIKTI, "duzenle_")
        kg.bekle(lambda: os.path.exists(db) and len(go.satirlar(db)) == 3, go.SURE, "üç fotoğraf indekslendi")
        go.galeriyi_ac(pr, 3)
        pr.resim("galeri")
        goruntuleyicide_degistir(pr, db, resimler)
        secimden_kopyalar(pr, db, resimler)
        uzak_duzenlenmez(pr, uzak)
        print(f"TAMAM: düzenleyici gezintisi ({time.time() - baslangic:.0f} s)")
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
