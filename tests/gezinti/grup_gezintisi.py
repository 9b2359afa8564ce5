#!/usr/bin/env python3
"""A family group founded, joined and managed between three real programs, with real
input events.

kavilo-sunucu on a loopback port of its own; three homes that the sync harness finished as
the setup scripts do, each with an account on the server: F ("ali", LAN on 127.0.0.2), M1
("veli", 127.0.0.3) and M2 ("ayse", 127.0.0.4), each pair family-paired through the server
by kavilo-ag before the programs start. The three real kavilo programs run side by side
under one X server (run under xvfb-run), each with its accessibility tree on an AT-SPI bus
of the walk's own and its standard input open for the test commands (KAVILO_AG_KOMUTLARI=1);
pyatspi finds the widgets by their accessible names, xdotool clicks and types, sqlite3
reads the homes:

- F, with real input: the home's floating menu, its "Grup kur" entry, the family kind, the
  name "<b>Aile</b>" typed, the 🏠 tile, M1 and M2 ticked, "Grubu kur". F holds the group
  `aktif` as typed; M1 and M2 each hold one invitation `bekliyor`; the group's conversation
  opens on F in the founding screen's place and its members screen lists both `Davetli`.
- M1 accepts on standard input. F stopped, M2 accepts (its answer to the offline founder is
  dropped by the server); F, started again, adds M2 at M2's next resend. All three hold the
  group `aktif` in one version, and every members screen (the devices page's group row, the
  conversation's members button) shows F `Kurucu`, M1 and M2 `Üye`, and the name as typed.
- F makes M1 `Yönetici` from M1's row menu and renames the group from the title bar's menu:
  all three follow. M2's members screen shows no menu; its removal of F on standard input
  gives `yetki` and no device changes.
- F sends two photos to the group on standard input: two recipients, one batch each. F
  removes M2 from its row menu (confirmed) before it downloads: M2 `cikarildi`, F's records
  to M2 `suresi_doldu`, M2's download (standard input) ends its records `suresi_doldu`, and
  the batch sent again on asking reaches no one out of the group. F's invite sheet then
  offers M2, not M1, and closes on its scrim.
- M1 stopped, F leaves from the members screen (confirmed). M1, started again, ends
  `kurucu` in a version without F, which F's row takes; F's group menu (a right click on
  the devices page's group row) offers the archive's deletion, which deletes the group.
- A second group of F and M2 (`grup-islem kur`), accepted; M2 stopped, F leaves it from its
  group menu. M2, back, gets F's next version and leave request at its presence and ends
  `kurucu`, alone; F's row takes M2's version, and M2 started again hears no more of it.

Pictures go to the output folder: the floating menu open on both tabs, the founding screen
empty and filled, the conversation in the founding screen's place, the members screen per
view (founder with invited rows, founder, admin, member, lone founder), the row and title
menus, the rename and confirmation dialogs, the invite sheet, the group menu, the
directory's group rows; M1's directory and members screen and M2's lone-founder view in
the dark theme. Skipped (77) without pyatspi or the AT-SPI bus.

Usage: grup_gezintisi.py <kavilo> <kavilo-sunucu> <kavilo-ag> <kavilo_senkron_kosucu> <output folder>
"""

import json
import os
import shutil
import sqlite3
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
from sinyal_surecleri import Sunucu  # noqa: E402

# Generous: the CI machine is small and busy.
SURE = 90
T = kg.METINLER
CIHAZLAR = {
    "f": {"kimlik": "f1f1f1f1f1f1f1f1f1f1f1f1f1f1f1f1", "ad": "Ali masası", "adres": "127.0.0.2", "hesap": "ali",
          "karsi": "127.0.0.3,127.0.0.4"},
    "m": {"kimlik": "e2e2e2e2e2e2e2e2e2e2e2e2e2e2e2e2", "ad": "Veli masası", "adres": "127.0.0.3", "hesap": "veli",
          "karsi": "127.0.0.2,127.0.0.4"},
    "n": {"kimlik": "d3d3d3d3d3d3d3d3d3d3d3d3d3d3d3d3", "ad": "Ayşe masası", "adres": "127.0.0.4", "hesap": "ayse",
          "karsi": "127.0.0.2,127.0.0.3"},
}
YERLER = {"f": (0, 0), "m": (1300, 0), "n": (2600, 0)}
AD = "<b>Aile</b>"
SIMGE = "\U0001F3E0"
YENI_AD = "Aile & Dostlar"
ROLLER = {T["grup_rol_kurucu"], T["grup_rol_yonetici"], T["grup_rol_uye"], T["grup_davetli"]}


def b64(metin):
    """Names and icons on the group commands: Base64 of their UTF-8."""
    import base64
    return base64.b64encode(metin.encode("utf-8")).decode("ascii")


def taraf(harf, kok, sunucu):
    return kg.EslesmeTarafi(KAVILO, KOSUCU, AG, CIKTI, harf, CIHAZLAR[harf], kok, sunucu, "acik", "", "grup_",
                            YERLER[harf], sure=SURE, komutlar=True)


# ---- Reading the homes ----


def grup(t, kume=None):
    """(status, name, icon, kind, version) of `t`'s row of the group `kume` (of its one
    group row when None), or None."""
    try:
        if kume is None:
            satirlar = kg.sorgula(t.db, "SELECT durum, ad, simge, tur, surum FROM gruplar")
        else:
            satirlar = kg.sorgula(t.db, "SELECT durum, ad, simge, tur, surum FROM gruplar WHERE kume_id = ?", kume)
    except sqlite3.Error:
        return None
    return satirlar[0] if len(satirlar) == 1 else None


def uyeler(t, kume=None):
    """device → (role, status) of `t`'s member rows (of the group `kume` when given)."""
    try:
        return {c: (r, d) for c, r, d in kg.sorgula(t.db, "SELECT cihaz_id, rol, durum FROM grup_uyeleri"
                                                          + (" WHERE kume_id = ?" if kume else ""),
                                                    *([kume] if kume else []))}
    except sqlite3.Error:
        return None


def aktifler(t, kume):
    """device → role of the `aktif` member rows of `t`'s group `kume`."""
    return {c: r for c, (r, d) in (uyeler(t, kume) or {}).items() if d == "aktif"}


def ogeler(t, yon, es):
    """(record id, status, batch) of `t`'s item records of direction `yon` with `es`."""
    try:
        return kg.sorgula(t.db, "SELECT id, durum, grup_id FROM iletisim_kayitlari WHERE tur = 'oge' AND yon = ? "
                                "AND es_cihaz_id = ? ORDER BY id", yon, es.kimlik)
    except sqlite3.Error:
        return None


def davetler(t, durum=None):
    """(record id, status) of the group invitations `t` received (those in `durum`)."""
    try:
        return [r for r in kg.sorgula(t.db, "SELECT id, durum FROM iletisim_kayitlari WHERE tur = 'grup_davet' "
                                            "AND yon = 'gelen'") if durum is None or r[1] == durum]
    except sqlite3.Error:
        return None


def hepsi_bekle(taraflar, kosul, aciklama):
    """Until `kosul(t)` holds for each side (a row not there yet reads as not)."""
    def tamam():
        try:
            return all(kosul(t) for t in taraflar)
        except (TypeError, AttributeError):
            return False

    kg.bekle(tamam, SURE,
             f"{aciklama}: " + json.dumps({t.harf: [grup(t), uyeler(t)] for t in taraflar}, ensure_ascii=False))


def gelen_sinyaller(t, es, sure=0):
    """The group signals from `es` that `t` printed so far (waiting `sure` seconds more),
    each as (stage, version of the carried state or None); the events read are dropped."""
    import queue
    sonuc, son = [], time.time() + sure
    while True:
        try:
            o = t.program.kuyruk.get(timeout=max(0.05, son - time.time()))
        except queue.Empty:
            if time.time() >= son:
                return sonuc
            continue
        if o.get("olay") == "grupSinyali" and o.get("gonderenCihazId") == es.kimlik:
            sonuc.append((o.get("asama"), o.get("surum")))


def cevrimici_bekle(t, es, deger):
    """Until the server tells `t` that `es` is (not) online."""
    son = time.time() + SURE
    while True:
        t.program.komut("cevrimici " + es.kimlik)
        if t.program.olay("cevrimici", 30, lambda o: o.get("cihazId") == es.kimlik)["deger"] == deger:
            return
        if time.time() > son:
            raise SystemExit(f"zaman aşımı: {t.harf}: {es.harf} çevrimiçi {deger} olmadı")
        time.sleep(0.5)


# ---- The screens ----


def fab_menusu(t, resim):
    """`t`'s floating menu opened (its main button, then its entries show)."""
    e = t.erisim
    giris = lambda: e.bul(ad=T["grup_kur"], rol=pyatspi.ROLE_PUSH_BUTTON)  # noqa: E731
    if giris() is None:
        kg.tikla_bekle(e, lambda: e.bul(ad="Menü", rol=pyatspi.ROLE_PUSH_BUTTON), lambda: giris() is not None,
                       f"{t.harf}: hızlı menü", SURE)
    time.sleep(0.6)  # the entries' opening animation, for the picture only
    t.resim(resim)
    return giris


def isaretli(d):
    return kg.durumda(d, pyatspi.STATE_CHECKED)


def isaretle(t, hedef, aciklama):
    """Clicks the checkable node `hedef()` finds until it is checked."""
    kg.tikla_bekle(t.erisim, hedef, lambda: isaretli(hedef()), f"{t.harf}: {aciklama}", SURE)


def grubu_kur(f, m1, m2):
    """On F: the floating menu's founding entry, the form filled with real input, founded."""
    e = f.erisim
    giris = fab_menusu(f, "01_hizli_menu_anasayfa")
    alan = lambda: e.bul(ad=T["grup_kur_ad"], rol=pyatspi.ROLE_TEXT)  # noqa: E731
    kg.tikla_bekle(e, giris, lambda: alan() is not None, "f: grup kurma ekranı", SURE)
    time.sleep(0.5)
    f.resim("02_kurma_bos")
    # The family kind: its checkable button, then its candidates' ticks.
    isaretle(f, lambda: e.bul(ad=T["katman_ailem"]), "aile türü")
    kutu = lambda t: e.bul(ad="@" + t.hesap, rol=pyatspi.ROLE_CHECK_BOX)  # noqa: E731
    f.bul("m1'in kutusu", ad="@" + m1.hesap, rol=pyatspi.ROLE_CHECK_BOX)
    son = time.time() + SURE
    while e.metin(alan()) != AD:
        if time.time() > son:
            raise SystemExit(f"zaman aşımı: f: ad yazılamadı: {e.metin(alan())!r}")
        kg.yaz(e, alan(), AD)
        time.sleep(0.3)
    isaretle(f, lambda: e.bul(ad=SIMGE), "simge")
    for t in (m1, m2):
        isaretle(f, lambda: kutu(t), t.hesap + " seçildi")
    assert e.bul(ad="3/8") is not None, "f: üye sayacı 3/8 değil"
    time.sleep(0.3)
    f.resim("03_kurma_dolu")
    dugme = lambda: e.bul(desen=T["grup_kur_buton"] + "$", rol=pyatspi.ROLE_PUSH_BUTTON)  # noqa: E731
    kg.tikla_bekle(e, dugme, lambda: grup(f) is not None, "f: grup kuruldu", SURE)
    kg.bekle(lambda: alan() is None, SURE, "f: kurma ekranı kapandı")


def uye_ekrani(t):
    """The nodes of `t`'s members screen, in tree order: those after its title (the screens
    below it, the devices page with its rows of the same people, still show in the tree)."""
    dugumler = []
    for d in t.erisim.hepsi():
        try:
            if d.get_role() == pyatspi.ROLE_LABEL and (d.get_name() or "").startswith(SIMGE + " "):
                dugumler = []
                continue
        except t.erisim.GLib.GError:
            continue
        dugumler.append(d)
    return dugumler


def uye_rolleri(t):
    """member title → role text, as `t`'s members screen shows them (a row's role label
    follows its title)."""
    sonuc, baslik = {}, None
    for d in uye_ekrani(t):
        try:
            if d.get_role() != pyatspi.ROLE_LABEL:
                continue
            ad = d.get_name() or ""
        except t.erisim.GLib.GError:
            continue
        if ad.startswith("@"):
            baslik = ad
        elif ad in ROLLER and baslik is not None:
            sonuc[baslik], baslik = ad, None
    return sonuc


def roller_bekle(t, beklenen, aciklama):
    kg.bekle(lambda: uye_rolleri(t) == beklenen, SURE, f"{t.harf}: {aciklama}: {uye_rolleri(t)} ≠ {beklenen}")


def uyeler_dugmesi(t):
    return t.erisim.bul(ad=T["grup_uyeler"], rol=pyatspi.ROLE_PUSH_BUTTON)


def uyeler_ekrani(t, ad):
    """`t`'s members screen of the group named `ad`: from the conversation when it shows,
    else from the devices page's group row; waits for its title."""
    e = t.erisim
    baslik = SIMGE + " " + ad
    if e.bul(ad=baslik, rol=pyatspi.ROLE_LABEL) is not None:
        return
    if uyeler_dugmesi(t) is None:
        t.cihazlar_sekmesi()
        kg.tikla_bekle(e, lambda: e.bul(ad=ad, rol=pyatspi.ROLE_FILLER), lambda: uyeler_dugmesi(t) is not None,
                       f"{t.harf}: grubun sohbeti", SURE)
    kg.tikla_bekle(e, lambda: uyeler_dugmesi(t), lambda: e.bul(ad=baslik, rol=pyatspi.ROLE_LABEL) is not None,
                   f"{t.harf}: üyeler ekranı", SURE)


def menu_sec(t, dugme, tuslar, sonra, aciklama):
    """Opens the popup menu of the button `dugme()` finds and takes an entry with the keys
    `tuslar` (popups are out of the accessibility tree), until `sonra()` holds."""
    pid = t.program.p.pid
    son = time.time() + SURE
    while not sonra():
        if time.time() > son:
            raise SystemExit(f"zaman aşımı: {t.harf}: {aciklama}")
        once = kg.Pencere.pencere_sayisi(pid)
        kg.tikla_bekle(t.erisim, dugme, lambda: kg.Pencere.pencere_sayisi(pid) > once, f"{t.harf}: menü açıldı",
                       SURE)
        time.sleep(0.3)  # the menu's first frame, for the picture only
        t.resim("menu_" + aciklama.replace(" ", "_"))
        kg.xdo("key", *tuslar)
        kg.bekle_deger(lambda: sonra() or None, 10, aciklama, hata=False)


def satir_menusu(t, baslik):
    """The menu button of the members screen's row titled `baslik`, or None."""
    gecti = False
    for d in uye_ekrani(t):
        try:
            ad = d.get_name() or ""
            if d.get_role() == pyatspi.ROLE_LABEL and ad.startswith("@"):
                gecti = ad == baslik
            elif gecti and ad == "⋮" and d.get_role() == pyatspi.ROLE_PUSH_BUTTON:
                return d
        except t.erisim.GLib.GError:
            continue
    return None


def menuler(t):
    """The menu buttons of `t`'s members screen (the title bar's first)."""
    return [d for d in uye_ekrani(t) if (d.get_name() or "") == "⋮"]


def koke_don(t):
    """Back from the members screen and the conversation to the root view (their back
    buttons, the members screen's first)."""
    e = t.erisim
    geriler = ("←", T["geri"])
    geri = lambda: next((d for ad in geriler for d in [e.bul(ad=ad, rol=pyatspi.ROLE_PUSH_BUTTON)]  # noqa: E731
                         if d is not None), None)
    ustte = lambda: (uyeler_dugmesi(t) is not None  # noqa: E731
                     or e.bul(desen="^" + SIMGE + " ", rol=pyatspi.ROLE_LABEL) is not None)
    son = time.time() + SURE
    while ustte():
        if time.time() > son:
            raise SystemExit(f"zaman aşımı: {t.harf}: geri dönülemedi")
        try:
            e.tikla(geri())
        except (e.GLib.GError, SystemExit):
            pass
        time.sleep(0.8)


def onayla(t, sonra, aciklama):
    """The confirmation dialog's OK, until `sonra()` holds."""
    kg.tikla_bekle(t.erisim, lambda: t.erisim.bul(ad=T["tamam"], rol=pyatspi.ROLE_PUSH_BUTTON), sonra,
                   f"{t.harf}: {aciklama}", SURE)


def grup_menusu(t, ad, giris, resim):
    """`t`'s group menu of the devices page's row named `ad` (a right click on it), the
    sheet's entry named `giris` found, pictured, and clicked once."""
    e = t.erisim
    dugme = lambda: e.bul(ad=giris, rol=pyatspi.ROLE_PUSH_BUTTON)  # noqa: E731
    son = time.time() + SURE
    while dugme() is None:
        if time.time() > son:
            raise SystemExit(f"zaman aşımı: {t.harf}: grup menüsü: {giris}")
        satir = e.bul(ad=ad, rol=pyatspi.ROLE_FILLER)
        if satir is not None:
            x, y, w, h = e.kutu(satir)
            kg.xdo("mousemove", x + w // 2, y + h // 2, "click", 3)
        kg.bekle_deger(dugme, 5, "grup menüsü", hata=False)
    time.sleep(0.5)  # the sheet's opening, for the picture only
    t.resim(resim)
    e.tikla(dugme())


def yeniden_baslat(t, koyu):
    t.bitir()
    kg.tercih_yaz(os.path.join(t.destek, "tercihler.json"), "tema_modu", {"i": "2" if koyu else "1"})
    t.baslat()
    t.program.olay("hazir", SURE)


def gezinti(f, m1, m2, sunucu):
    for x, y in ((f, m1), (f, m2), (m1, m2)):
        kg.aileyle_esles(AG, sunucu, x, y, SURE)
    for t in (f, m1, m2):
        t.baslat()
    for t in (f, m1, m2):
        t.program.olay("hazir", SURE)
        t.bul("profil düğmesi", ad="@" + t.hesap, rol=pyatspi.ROLE_LABEL)
    for t, es in ((f, m1), (f, m2)):
        cevrimici_bekle(t, es, True)

    # 1. F founds the group with real input; each member holds one invitation.
    grubu_kur(f, m1, m2)
    assert grup(f)[:4] == ("aktif", AD, SIMGE, "aile"), grup(f)
    (kume,), = kg.sorgula(f.db, "SELECT kume_id FROM gruplar")
    for t in (m1, m2):
        kg.bekle(lambda: len(davetler(t) or []) == 1 and davetler(t)[0][1] == "bekliyor" and grup(t)
                 and grup(t)[0] == "bekliyor", SURE, f"{t.harf}: davet: {davetler(t)} {grup(t)}")
    # In the founding screen's place, the group's conversation; its members button.
    f.bul("grubun sohbeti", ad=T["grup_uyeler"], rol=pyatspi.ROLE_PUSH_BUTTON)
    time.sleep(0.5)
    f.resim("04_sohbet_kurucu")
    uyeler_ekrani(f, AD)
    davetli = T["grup_davetli"]
    roller_bekle(f, {"@ali (" + T["grup_sen"] + ")": T["grup_rol_kurucu"], "@veli": davetli, "@ayse": davetli},
                 "davetliler")
    time.sleep(0.3)
    f.resim("05_uyeler_kurucu_davetliler")

    # 2. M1 accepts; F stopped, M2 accepts; F back adds M2 at M2's next resend.
    (d1, _), = davetler(m1)
    m1.program.komut(f"grup-yanitla {d1} evet")
    assert m1.program.olay("grupYanit", SURE)["hata"] is None
    hepsi_bekle((f, m1), lambda t: grup(t)[0] == "aktif" and uyeler(t).get(m1.kimlik) == ("uye", "aktif"),
                "m1 katıldı")
    f.bitir()
    cevrimici_bekle(m2, f, False)
    (d2, _), = davetler(m2)
    m2.program.komut(f"grup-yanitla {d2} evet")
    assert m2.program.olay("grupYanit", SURE)["hata"] is None
    time.sleep(2)
    assert grup(m2)[0] == "bekliyor", grup(m2)
    f.baslat()
    f.program.olay("hazir", SURE)
    ucu = (f, m1, m2)
    hepsi_bekle(ucu, lambda t: grup(t) is not None and grup(t)[0] == "aktif"
                and uyeler(t) == {f.kimlik: ("kurucu", "aktif"), m1.kimlik: ("uye", "aktif"),
                                  m2.kimlik: ("uye", "aktif")}, "üçü de üye")
    hepsi_bekle(ucu, lambda t: grup(t)[1:] == grup(f)[1:], "tek sürüm")
    assert grup(f)[1:4] == (AD, SIMGE, "aile"), grup(f)

    # Every members screen: F the founder, M1 and M2 members, the name as typed.
    sen = " (" + T["grup_sen"] + ")"
    for t in ucu:
        uyeler_ekrani(t, AD)
        beklenen = {"@ali": T["grup_rol_kurucu"], "@veli": T["grup_rol_uye"], "@ayse": T["grup_rol_uye"]}
        beklenen = {k + (sen if k == "@" + t.hesap else ""): v for k, v in beklenen.items()}
        roller_bekle(t, beklenen, "roller")
        time.sleep(0.3)
        t.resim("06_uyeler")

    # 3. F makes M1 an admin from its row menu and renames the group: all follow.
    menu_sec(f, lambda: satir_menusu(f, "@veli"), ("Down", "Return"),
             lambda: uyeler(f).get(m1.kimlik) == ("yonetici", "aktif"), "yonetici yap")
    hepsi_bekle(ucu, lambda t: (uyeler(t) or {}).get(m1.kimlik) == ("yonetici", "aktif")
                and grup(t)[4] == grup(f)[4], "m1 yönetici")
    roller_bekle(m2, {"@ali": T["grup_rol_kurucu"], "@veli": T["grup_rol_yonetici"], "@ayse" + sen: T["grup_rol_uye"]},
                 "m1 yönetici")
    baslik = T["grup_ad_degistir"]
    dialog = lambda: f.erisim.bul(ad=baslik, rol=pyatspi.ROLE_DIALOG)  # noqa: E731
    menu_sec(f, lambda: menuler(f)[0] if menuler(f) else None, ("Down", "Return"), lambda: dialog() is not None,
             "ad degistir")
    d = dialog()
    alan = f.bul("ad alanı", rol=pyatspi.ROLE_TEXT, kok=d)
    assert f.erisim.metin(alan) == AD, f.erisim.metin(alan)
    son = time.time() + SURE
    while f.erisim.metin(alan) != YENI_AD:
        if time.time() > son:
            raise SystemExit(f"zaman aşımı: f: yeni ad yazılamadı: {f.erisim.metin(alan)!r}")
        kg.yaz(f.erisim, alan, YENI_AD)
        time.sleep(0.3)
    f.resim("07_ad_degistir")
    f.tikla_bekle(f.dugme(T["kaydet"], kok=d), lambda: dialog() is None, "ad kaydedildi")
    hepsi_bekle(ucu, lambda t: grup(t)[1] == YENI_AD and grup(t)[4] == grup(f)[4], "yeni ad")
    for t in ucu:
        kg.bekle(lambda: t.erisim.bul(ad=SIMGE + " " + YENI_AD, rol=pyatspi.ROLE_LABEL) is not None, SURE,
                 f"{t.harf}: üyeler ekranında yeni ad")
    time.sleep(0.3)
    f.resim("08_uyeler_kurucu")
    m1.resim("08_uyeler_yonetici")
    m2.resim("08_uyeler_uye")

    # M2, a plain member, has no menu; its removal of F gives `yetki`, and nothing changes.
    assert not menuler(m2), "m2: üyeler ekranında menü var"
    onceki = {t.harf: (grup(t), uyeler(t)) for t in ucu}
    m2.program.komut(f"grup-islem cikar {kume} {f.kimlik}")
    assert m2.program.olay("grupIslem", SURE, lambda o: o["islem"] == "cikar")["hata"] == "yetki"
    time.sleep(3)
    assert {t.harf: (grup(t), uyeler(t)) for t in ucu} == onceki, "m2'nin çıkarması bir şey değiştirdi"

    # The floating menu on the devices tab; M1's screens in the dark theme.
    koke_don(f)
    f.cihazlar_sekmesi()
    kg.bekle(lambda: f.erisim.bul(ad=YENI_AD, rol=pyatspi.ROLE_FILLER) is not None, SURE, "f: grup satırı")
    fab_menusu(f, "09_hizli_menu_cihazlar")
    yeniden_baslat(m1, True)
    m1.cihazlar_sekmesi()
    kg.bekle(lambda: m1.erisim.bul(ad=YENI_AD, rol=pyatspi.ROLE_FILLER) is not None, SURE, "m1: grup satırı")
    time.sleep(0.5)
    m1.resim("10_rehber_koyu")
    uyeler_ekrani(m1, YENI_AD)
    time.sleep(0.3)
    m1.resim("11_uyeler_yonetici_koyu")

    # 4. F sends two photos to the group: two recipients, one batch each. F removes M2 (its
    # row menu, confirmed) before it downloads: M2 `cikarildi`, F's records to M2
    # `suresi_doldu`, and so ends M2's download.
    klasor = os.path.join(f.ev, "gonderilecek")
    os.makedirs(klasor)
    fotolar = [os.path.join(klasor, f"grup{i}.jpg") for i in range(2)]
    for yol, renk in zip(fotolar, ("red", "green")):
        kg.exif_tarihli_jpeg(yol, renk, "2024:07:14 10:00:00")
    f.program.komut(f"grup-gonder {kume} {' '.join(fotolar)}")
    assert f.program.olay("grupGonderildi", SURE)["alici"] == 2
    for t in (m1, m2):
        kg.bekle(lambda: len(ogeler(t, "gelen", f) or []) == 2, SURE, f"{t.harf}: iki öğe")
        assert len({g[2] for g in ogeler(t, "gelen", f)}) == 1, ogeler(t, "gelen", f)
    assert {g[1] for g in ogeler(m2, "gelen", f)} == {"bekliyor"}, ogeler(m2, "gelen", f)
    kg.bekle(lambda: {g[1] for g in ogeler(f, "giden", m2)} == {"ulasti"}, SURE,
             f"f: m2'ye kayıtlar ulaştı: {ogeler(f, 'giden', m2)}")
    uyeler_ekrani(f, YENI_AD)
    onay = lambda: f.erisim.bul(ad=T["tamam"], rol=pyatspi.ROLE_PUSH_BUTTON)  # noqa: E731
    menu_sec(f, lambda: satir_menusu(f, "@ayse"), ("Down", "Down", "Down", "Return"), lambda: onay() is not None,
             "cikar")
    f.resim("12_cikar_onay")
    onayla(f, lambda: (grup(m2, kume) or ("",))[0] == "cikarildi", "m2 çıkarıldı")
    hepsi_bekle((f, m1), lambda t: m2.kimlik not in aktifler(t, kume) and grup(t, kume)[4] == grup(f, kume)[4],
                "m2'siz sürüm")
    kg.bekle(lambda: {g[1] for g in ogeler(f, "giden", m2)} == {"suresi_doldu"}, SURE,
             f"f: m2'ye kayıtlar süresi doldu: {ogeler(f, 'giden', m2)}")
    roller_bekle(f, {"@ali" + sen: T["grup_rol_kurucu"], "@veli": T["grup_rol_yonetici"]}, "m2 çıkarıldı")
    time.sleep(0.3)
    f.resim("13_uyeler_m2_cikarildi")
    for g in ogeler(m2, "gelen", f):
        m2.program.komut(f"indir {f.kimlik} {g[0]}")
        m2.program.olay("indir", SURE)
    kg.bekle(lambda: {g[1] for g in ogeler(m2, "gelen", f)} == {"suresi_doldu"}, SURE,
             f"m2: indirme süresi doldu: {ogeler(m2, 'gelen', f)}")
    # Sent again on asking, the batch goes to members only: nothing to M2.
    parti, = {g[2] for g in ogeler(f, "giden", m2)}
    f.program.komut(f"tekrar {m2.kimlik} {parti}")
    assert f.program.olay("tekrar", SURE, lambda o: o["cihazId"] == m2.kimlik)["sayi"] == 0
    time.sleep(2)
    assert len(ogeler(m2, "gelen", f)) == 2, ogeler(m2, "gelen", f)

    # The invite sheet from the members screen: M2, out of the group, is a candidate again
    # (M1, a member, is not); its scrim closes it with nothing sent.
    ekle = lambda: f.erisim.bul(desen=T["grup_uye_ekle"] + "$", rol=pyatspi.ROLE_PUSH_BUTTON)  # noqa: E731
    aday = lambda t: f.erisim.bul(ad="@" + t.hesap, rol=pyatspi.ROLE_PUSH_BUTTON)  # noqa: E731
    kg.tikla_bekle(f.erisim, ekle, lambda: aday(m2) is not None, "f: davet sayfası", SURE)
    assert aday(m1) is None, "f: davet sayfasında üye m1"
    time.sleep(0.5)  # the sheet's opening, for the picture only
    f.resim("13b_davet_sayfasi")
    son = time.time() + SURE
    while aday(m2) is not None:
        if time.time() > son:
            raise SystemExit("zaman aşımı: f: davet sayfası kapanmadı")
        f.program.pencere.tikla(640, 120)
        kg.bekle_deger(lambda: aday(m2) is None or None, 5, "davet sayfası", hata=False)
    assert davetler(m2, "bekliyor") == [], davetler(m2)

    # 5. M1 stopped, F leaves (the members screen's leave row, confirmed). M1 started again
    # ends `kurucu` in a version without F, which F's row takes; F's group menu then
    # offers the archive's deletion, which deletes.
    m1.bitir()
    cevrimici_bekle(f, m1, False)
    birak = lambda: f.erisim.bul(desen=T["grup_birak"] + "$", rol=pyatspi.ROLE_PUSH_BUTTON)  # noqa: E731
    kg.tikla_bekle(f.erisim, birak, lambda: onay() is not None, "f: gruptan ayrıl", SURE)
    f.resim("14_birak_onay")
    onayla(f, lambda: (grup(f, kume) or ("",))[0] == "cikarildi", "f ayrıldı")
    m1.baslat()
    m1.program.olay("hazir", SURE)
    kg.bekle(lambda: (grup(m1, kume) or ("",))[0] == "aktif" and aktifler(m1, kume) == {m1.kimlik: "kurucu"},
             SURE * 2, f"m1: F'siz kurucu: {grup(m1, kume)} {uyeler(m1, kume)}")
    kg.bekle(lambda: (grup(f, kume) or ("",))[0] == "cikarildi" and grup(f, kume)[4] == grup(m1, kume)[4], SURE,
             f"f: m1'in sürümü: {grup(f, kume)} / {grup(m1, kume)}")
    koke_don(f)
    f.cihazlar_sekmesi()
    grup_menusu(f, YENI_AD, T["grup_arsiv_sil"], "15_grup_menusu_arsiv")
    kg.bekle(lambda: not kg.sorgula(f.db, "SELECT kume_id FROM gruplar"), SURE, "f: arşiv silindi")

    # 6. A second group of F and M2 (standard input), accepted. M2 stopped, F leaves it from
    # its group menu; M2, back, ends `kurucu` alone, and F's row takes that version.
    f.program.komut(f"grup-islem kur aile {b64('Biz')} {b64(SIMGE)} {m2.kimlik}")
    r = f.program.olay("grupIslem", SURE, lambda o: o["islem"] == "kur")
    assert r["hata"] is None, r
    kume2 = r["kumeId"]
    kg.bekle(lambda: len(davetler(m2, "bekliyor") or []) == 1, SURE, f"m2: ikinci davet: {davetler(m2)}")
    (d3, _), = davetler(m2, "bekliyor")
    m2.program.komut(f"grup-yanitla {d3} evet")
    assert m2.program.olay("grupYanit", SURE)["hata"] is None
    hepsi_bekle((f, m2), lambda t: grup(t, kume2)[0] == "aktif" and len(aktifler(t, kume2)) == 2, "m2 katıldı")
    surum2 = grup(f, kume2)[4]
    m2.bitir()
    cevrimici_bekle(f, m2, False)
    kg.bekle(lambda: f.erisim.bul(ad="Biz", rol=pyatspi.ROLE_FILLER) is not None, SURE, "f: ikinci grubun satırı")
    grup_menusu(f, "Biz", T["grup_birak"], "16_grup_menusu")
    onayla(f, lambda: (grup(f, kume2) or ("",))[0] == "cikarildi", "f ikinci gruptan ayrıldı")
    m2.baslat()
    kg.bekle(lambda: (grup(m2, kume2) or ("",))[0] == "aktif" and aktifler(m2, kume2) == {m2.kimlik: "kurucu"},
             SURE * 2, f"m2: tek başına kurucu: {grup(m2, kume2)} {uyeler(m2, kume2)}")
    kg.bekle(lambda: (grup(f, kume2) or ("",))[0] == "cikarildi" and grup(f, kume2)[4] == grup(m2, kume2)[4], SURE,
             f"f: m2'nin sürümü: {grup(f, kume2)} / {grup(m2, kume2)}")
    # At its presence M2 got F's next version (M2 the founder) and F's leave request.
    sinyaller = gelen_sinyaller(m2, f)
    assert ("grup_ayril", None) in [(a, None) for a, _ in sinyaller] and any(
        v == surum2 + 1 for _, v in sinyaller), sinyaller
    time.sleep(0.5)
    f.resim("17_rehber_ayrilinan_grup")
    # F's row took M2's version, which ends the resending: M2 started again (dark) hears
    # nothing more from F at its presence.
    yeniden_baslat(m2, True)
    cevrimici_bekle(f, m2, True)
    assert not [a for a, _ in gelen_sinyaller(m2, f, 8) if a == "grup_ayril"], "f hâlâ ayrılma gönderiyor"
    uyeler_ekrani(m2, "Biz")
    roller_bekle(m2, {"@ayse" + sen: T["grup_rol_kurucu"]}, "tek başına kurucu")
    time.sleep(0.3)
    m2.resim("18_uyeler_tek_kurucu_koyu")


def main():
    kok = tempfile.mkdtemp(prefix="kavilo_grup_")
    sunucu, taraflar = None, []
    baslangic = time.time()
    try:
        klasor = os.path.join(kok, "sunucu")
        os.makedirs(klasor)
        sunucu = Sunucu(SUNUCU, klasor)
        taraflar = [taraf(h, kok, sunucu) for h in "fmn"]
        try:
            kg.taraflarla_yuru(taraflar, gezinti, sunucu)
        finally:
            gunluk = sunucu.durdur()
            if os.environ.get("KAVILO_GEZINTI_GUNLUK"):
                print(gunluk)
        print(f"tamam: grup kuruldu, katılındı, yönetildi ({time.time() - baslangic:.0f} s)")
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
