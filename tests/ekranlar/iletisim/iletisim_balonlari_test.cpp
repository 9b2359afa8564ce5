// What the balloons show and offer, from literal records: the item balloon's colour,
// icon, status text, buttons, ring and "d/b" for direct and group sends; album
// invitations, expressions, pairing requests and group invitations by state; peer
// texts that try to pass for something else.

#include "ekranlar/iletisim/iletisim_balonlari.h"

#include "destek/test_ortami.h"
#include "l10n/app_l10n.h"
#include "platform/tercih_deposu.h"
#include "widgets/bicimleyiciler.h"

#include <gtest/gtest.h>

using namespace kavilo;
using namespace kavilo::test;

namespace {

// The texts loaded, so that placeholders are filled as the screen fills them.
struct Metinler {
  // The folder has to exist before the store that keeps its file there, hence this order.
  GeciciEv ev;
  TercihDeposu depo{ev.yol() + QStringLiteral("/tercihler.json")};
  Metinler() { tamamla(AppL10n::baslat(depo)); }
};

QString _t(const char *k) { return AppL10n::t(QString::fromLatin1(k)); }

// An item record with plain defaults that tests overwrite as needed. The time is fixed, the size
// of 100 bytes makes sums easy to check (12 records give 1200), and each record gets a group id of
// its own, so records of one send must have theirs set alike.
IletisimKaydi _k(const QString &id, const QString &yon, const QString &durum,
                 const QString &es = QStringLiteral("e1")) {
  IletisimKaydi k;
  k.id = id;
  k.yon = yon;
  k.durum = durum;
  k.esCihazId = es;
  k.tur = QStringLiteral("oge");
  k.grupId = QStringLiteral("g_") + id;
  k.boyut = 100;
  k.dosyaAdi = id + QStringLiteral(".jpg");
  k.zaman = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);
  return k;
}

// Needs at least one record, because the direction is read from the first one; that has to happen
// before the vector is moved away. The member copies stay empty for a direct conversation.
IletisimSatiri _satir(std::vector<IletisimKaydi> kayitlar, std::vector<IletisimKaydi> uyeler = {}) {
  IletisimSatiri s;
  s.tur = IletisimSatirTuru::oge;
  s.giden = kayitlar.front().yon == u"giden";
  s.kayitlar = std::move(kayitlar);
  s.uyeKayitlari = std::move(uyeler);
  return s;
}

// One row of the table: the states of the records in one balloon, then what the balloon must show.
// An empty colour means that no state colour is set.
struct OgeDurumu {
  const char *ad;
  std::vector<const char *> durumlar;
  const char *yon;
  bool grup;
  std::optional<QRgb> renk;
  BalonIkonu ikon;
  QString metin;
  QList<BalonDugmesi> dugmeler;
};

TEST(IletisimBalonlari, OgeBalonuDurumTablosu) {
  Metinler metinler;
  const QString gonderiliyor = _t("iletisim_durum_gonderiliyor");
  // Several records share one balloon, and these rows fix which state wins. One delivered record
  // is enough for blue, but green needs every record downloaded. An expired one turns the balloon
  // red even beside a downloaded one and offers a resend; a refused one beside an expired one
  // shows the refusal and no resend. Incoming balloons have no colour. An unknown state counts as
  // still sending when outgoing and shows nothing when incoming.
  const std::vector<OgeDurumu> durumlar{
      {"gonderiliyor_ulasti",
       {"gonderiliyor", "ulasti"},
       "giden",
       false,
       balon_renk::mavi,
       BalonIkonu::iletildi,
       {},
       {}},
      {"iki_gonderiliyor",
       {"gonderiliyor", "gonderiliyor"},
       "giden",
       false,
       balon_renk::gri,
       BalonIkonu::yok,
       gonderiliyor,
       {}},
      {"iki_indirildi", {"indirildi", "indirildi"}, "giden", false, balon_renk::yesil, BalonIkonu::indirildi, {}, {}},
      {"suresi_doldu_indirildi",
       {"suresi_doldu", "indirildi"},
       "giden",
       false,
       balon_renk::kirmizi,
       BalonIkonu::yok,
       _t("iletisim_durum_gonderilemedi"),
       {BalonDugmesi::tekrarGonder}},
      {"reddedildi_suresi_doldu",
       {"reddedildi", "suresi_doldu"},
       "giden",
       false,
       balon_renk::kirmizi,
       BalonIkonu::yok,
       _t("iletisim_durum_reddedildi"),
       {}},
      {"gelen_bekliyor",
       {"bekliyor"},
       "gelen",
       false,
       std::nullopt,
       BalonIkonu::yok,
       {},
       {BalonDugmesi::indir, BalonDugmesi::reddet}},
      {"gelen_reddedildi",
       {"reddedildi"},
       "gelen",
       false,
       std::nullopt,
       BalonIkonu::yok,
       _t("iletisim_durum_reddedildi"),
       {}},
      {"gelen_reddedildi_grupta", {"reddedildi"}, "gelen", true, std::nullopt, BalonIkonu::yok, {}, {}},
      {"bilinmeyen_durum", {"xyz"}, "giden", false, balon_renk::gri, BalonIkonu::yok, gonderiliyor, {}},
      {"gelen_bilinmeyen_durum", {"xyz"}, "gelen", false, std::nullopt, BalonIkonu::yok, {}, {}},
  };
  for (const OgeDurumu &d : durumlar) {
    std::vector<IletisimKaydi> kayitlar;
    int i = 0;
    for (const char *durum : d.durumlar)
      kayitlar.push_back(_k(QString::number(++i), QString::fromLatin1(d.yon), QString::fromLatin1(durum)));
    // The last two arguments, download fractions by record id and ids whose file is there, stay
    // empty: this table is about states only.
    const OgeBalonBilgisi b = ogeBalonu(_satir(kayitlar), d.grup, {}, {});
    EXPECT_EQ(b.renk, d.renk) << d.ad;
    EXPECT_EQ(b.ikon, d.ikon) << d.ad;
    EXPECT_EQ(b.durumMetni, d.metin) << d.ad;
    EXPECT_EQ(b.dugmeler, d.dugmeler) << d.ad;
    // No row has a running or requested download, so a ring would be wrong in all of them.
    EXPECT_FALSE(b.halka) << d.ad;
  }
}

// In a group each member has a copy of its own, and the balloon is worked out from all copies
// instead of the one record shown.
TEST(IletisimBalonlari, GrupGonderimiUyeKopyalarinaGore) {
  struct D {
    std::vector<const char *> durumlar;
    QRgb renk;
    BalonIkonu ikon;
    QString ozet;
  };
  // The count follows the icon: once someone has downloaded it counts downloads, so one download
  // and two deliveries give 1/3; before that it counts copies that arrived, so two deliveries and
  // one still sending give 2/3. A refused copy did arrive, hence 3/3 in red when all refuse. A
  // single refusal does not keep the balloon from green when the others have downloaded, and the
  // count stays at 2/3.
  const std::vector<D> durumlar{
      {{"indirildi", "ulasti", "ulasti"}, balon_renk::mavi, BalonIkonu::indirildi, "1/3"},
      {{"ulasti", "ulasti", "gonderiliyor"}, balon_renk::mavi, BalonIkonu::iletildi, "2/3"},
      {{"indirildi", "indirildi", "indirildi"}, balon_renk::yesil, BalonIkonu::indirildi, "3/3"},
      {{"reddedildi", "reddedildi", "reddedildi"}, balon_renk::kirmizi, BalonIkonu::iletildi, "3/3"},
      {{"gonderiliyor", "gonderiliyor", "gonderiliyor"}, balon_renk::gri, BalonIkonu::yok, "0/3"},
      {{"reddedildi", "indirildi", "indirildi"}, balon_renk::yesil, BalonIkonu::indirildi, "2/3"},
  };
  for (const D &d : durumlar) {
    std::vector<IletisimKaydi> uyeler;
    int i = 0;
    for (const char *durum : d.durumlar) {
      ++i;
      IletisimKaydi k = _k(QStringLiteral("x%1").arg(i), QStringLiteral("giden"), QString::fromLatin1(durum),
                           QStringLiteral("u%1").arg(i));
      // Replaces the separate group id given by _k, since these copies belong to one send.
      k.grupId = QStringLiteral("g");
      uyeler.push_back(k);
    }
    // Only the first copy is passed as the row's own record; the rest reach the balloon through
    // the member copies.
    const OgeBalonBilgisi b = ogeBalonu(_satir({uyeler.front()}, uyeler), true, {}, {});
    EXPECT_EQ(b.renk, d.renk) << d.ozet.toStdString();
    EXPECT_EQ(b.ikon, d.ikon) << d.ozet.toStdString();
    EXPECT_EQ(b.durumMetni, d.ozet);
    // Never the direct conversation's resend, whatever failed.
    EXPECT_TRUE(b.dugmeler.isEmpty());
  }
}

TEST(IletisimBalonlari, IzgaraVeAltSatir) {
  std::vector<IletisimKaydi> on_iki;
  for (int i = 0; i < 12; ++i)
    on_iki.push_back(_k(QString::number(i), QStringLiteral("gelen"), QStringLiteral("indirildi")));
  // Nine cells are the limit, so 12 items leave 12 - 9 = 3 for the "+3" mark, while the line below
  // still counts all 12 and their 12 × 100 = 1200 bytes.
  OgeBalonBilgisi b = ogeBalonu(_satir(on_iki), false, {}, {});
  EXPECT_EQ(b.hucre, 9);
  EXPECT_EQ(b.sutun, 3);
  EXPECT_EQ(b.fazlasi, QStringLiteral("+3"));
  EXPECT_EQ(b.altSatir, QStringLiteral("12 ") + _t("iletisim_oge") + QStringLiteral(" · ") + boyutFormatla(1200));
  EXPECT_EQ(b.enFazlaGenislik, 290);

  // Two items take two columns but keep the full width of 290; only a single item gets the narrow
  // balloon.
  b = ogeBalonu(_satir({on_iki[0], on_iki[1]}), false, {}, {});
  EXPECT_EQ(b.sutun, 2);
  EXPECT_EQ(b.enFazlaGenislik, 290);
  IletisimKaydi sifir = on_iki[0];
  // A negative size must not be printed or summed: the text after the separator stays empty.
  sifir.boyut = -1; // no size from the peer
  b = ogeBalonu(_satir({sifir}), false, {}, {});
  EXPECT_EQ(b.sutun, 1);
  EXPECT_EQ(b.enFazlaGenislik, 210);
  EXPECT_EQ(b.altSatir, QStringLiteral("1 ") + _t("iletisim_oge") + QStringLiteral(" · "));
  EXPECT_TRUE(b.fazlasi.isEmpty());

  // A peer can send very many items at once. The grid stays at nine cells and the rest, 10000 - 9
  // = 9991, goes into the mark.
  std::vector<IletisimKaydi> cok;
  for (int i = 0; i < 10000; ++i)
    cok.push_back(_k(QString::number(i), QStringLiteral("gelen"), QStringLiteral("bekliyor")));
  b = ogeBalonu(_satir(cok), false, {}, {});
  EXPECT_EQ(b.hucre, 9);
  EXPECT_EQ(b.fazlasi, QStringLiteral("+9991"));
  EXPECT_TRUE(b.altSatir.startsWith(QStringLiteral("10000 ")));
  // The waiting list is not cut to the visible cells, so a download or refusal can cover the
  // hidden items too.
  EXPECT_EQ(b.bekleyenler.size(), 10000);
}

TEST(IletisimBalonlari, HalkaVeHazirKayitlar) {
  IletisimKaydi a = _k("a", QStringLiteral("gelen"), QStringLiteral("bekliyor"));
  // The record is still waiting, but the download has been asked for. That alone brings up the
  // ring at zero and takes the download and refuse buttons away.
  a.indirIstendi = true;
  OgeBalonBilgisi b = ogeBalonu(_satir({a}), false, {}, {});
  EXPECT_TRUE(b.halka);
  // The value is dereferenced or relied on after such checks, so a missing one has to stop the
  // test here. Zero is a known value and differs from no value, which makes the ring spin.
  ASSERT_TRUE(b.halkaDegeri);
  EXPECT_EQ(b.halkaMetni, QStringLiteral("%0"));
  EXPECT_TRUE(b.dugmeler.isEmpty());

  IletisimKaydi c = _k("c", QStringLiteral("gelen"), QStringLiteral("indiriliyor"));
  b = ogeBalonu(_satir({c}), false, {}, {});
  EXPECT_TRUE(b.halka);
  EXPECT_FALSE(b.halkaDegeri) << "no fraction known and nothing else counts: it spins";
  EXPECT_TRUE(b.halkaMetni.isEmpty());

  IletisimKaydi d = _k("d", QStringLiteral("gelen"), QStringLiteral("indirildi"));
  d.yerelYol = QStringLiteral("/gelen/d.jpg");
  // The fraction is the mean over the balloon's records: c is half done and d, already downloaded,
  // counts as whole, so (0.5 + 1) / 2 = 0.75. Only d is ready to open.
  b = ogeBalonu(_satir({c, d}), false, {{QStringLiteral("c"), 0.5}}, {QStringLiteral("d")});
  ASSERT_TRUE(b.halkaDegeri);
  EXPECT_DOUBLE_EQ(*b.halkaDegeri, 0.75);
  EXPECT_EQ(b.halkaMetni, QStringLiteral("%75"));
  EXPECT_EQ(b.hazirlar, QStringList{QStringLiteral("d")});

  // A file that is not there (not in `hazir`), or an incoming record not downloaded, is not ready.
  EXPECT_TRUE(ogeBalonu(_satir({d}), false, {}, {}).hazirlar.isEmpty());
  // Having a path is not enough: an incoming record that is still waiting is no candidate, even
  // though its path is set.
  IletisimKaydi e = _k("e", QStringLiteral("gelen"), QStringLiteral("bekliyor"));
  e.yerelYol = QStringLiteral("/x");
  EXPECT_FALSE(hazirAdayi(e));
  // Once a file has been moved, its new path takes precedence over the local one, which is still
  // set on this record.
  d.tasinanYol = QStringLiteral("/galeri/d.jpg");
  EXPECT_EQ(kayitYolu(d), QStringLiteral("/galeri/d.jpg"));
}

TEST(IletisimBalonlari, AlbumDavetleri) {
  Metinler metinler;
  IletisimKaydi k = _k("a", QStringLiteral("giden"), QStringLiteral("kapatildi"));
  k.tur = QStringLiteral("album");
  k.dosyaAdi = QStringLiteral("Yaz");
  // For an album this field holds the number of items as text; it is the 7 at the start of the
  // line below the name.
  k.ogeTuru = QStringLiteral("7");
  TekBalonBilgisi b = albumBalonu(k);
  EXPECT_EQ(b.renk, balon_renk::gri);
  EXPECT_EQ(b.durumMetni, _t("iletisim_album_kapatildi"));
  EXPECT_TRUE(b.dugmeler.isEmpty());
  EXPECT_EQ(b.altSatir, QStringLiteral("7 ") + _t("iletisim_oge") + QStringLiteral(" · ") + boyutFormatla(100));

  // The same record is turned around and its state changed, so the remaining fields can't be the
  // cause of a different balloon.
  k.yon = QStringLiteral("gelen");
  k.durum = QStringLiteral("bekliyor");
  b = albumBalonu(k);
  EXPECT_FALSE(b.renk);
  EXPECT_TRUE(b.durumMetni.isEmpty());
  // List equality includes the order, so this also fixes refuse before accept.
  EXPECT_EQ(b.dugmeler, (QList<BalonDugmesi>{BalonDugmesi::albumReddet, BalonDugmesi::albumKabul}));

  // After acceptance both sides can close the album and see the same text; the green colour is
  // kept for the sender.
  for (const char *yon : {"giden", "gelen"}) {
    k.yon = QString::fromLatin1(yon);
    k.durum = QStringLiteral("indirildi");
    b = albumBalonu(k);
    EXPECT_EQ(b.renk.has_value(), k.yon == u"giden");
    if (b.renk) {
      EXPECT_EQ(*b.renk, balon_renk::yesil);
    }
    EXPECT_EQ(b.durumMetni, _t("iletisim_album_kabul_edildi"));
    EXPECT_EQ(b.dugmeler, QList<BalonDugmesi>{BalonDugmesi::albumKapat});
  }
  k.yon = QStringLiteral("giden");
  k.durum = QStringLiteral("reddedildi");
  EXPECT_EQ(albumBalonu(k).renk, balon_renk::kirmizi);
  k.durum = QStringLiteral("ulasti");
  EXPECT_EQ(albumBalonu(k).renk, balon_renk::mavi);
}

TEST(IletisimBalonlari, Ifadeler) {
  IletisimKaydi k = _k("i", QStringLiteral("giden"), QStringLiteral("gonderiliyor"));
  k.tur = QStringLiteral("emoji");
  // Emoji stand without a background and without a state colour, even while still being sent; the
  // same state on an expression further down gives grey.
  k.icerik = QStringLiteral("😀😀");
  TekBalonBilgisi b = ifadeBalonu(k);
  EXPECT_TRUE(b.zeminYok);
  EXPECT_FALSE(b.renk);
  EXPECT_EQ(b.metin, QStringLiteral("😀😀"));

  k.tur = QStringLiteral("ifade");
  // The content is only a code, and the balloon shows the text belonging to it, never the code
  // itself.
  k.icerik = QStringLiteral("if_03");
  b = ifadeBalonu(k);
  EXPECT_EQ(b.renk, balon_renk::gri);
  EXPECT_EQ(b.metin, _t("iletisim_if_03"));
  k.durum = QStringLiteral("ulasti");
  EXPECT_EQ(ifadeBalonu(k).renk, balon_renk::mavi);
  k.yon = QStringLiteral("gelen");
  EXPECT_FALSE(ifadeBalonu(k).renk);

  // The code comes from the peer and is matched strictly: numbers outside the list, a missing
  // leading zero, nothing at all and markup all end in the same neutral text instead of being
  // shown.
  for (const char *kod : {"if_99", "if_00", "if_1", "", "<b>x</b>"}) {
    k.icerik = QString::fromLatin1(kod);
    EXPECT_EQ(ifadeBalonu(k).metin, _t("iletisim_ifade_bilinmeyen")) << kod;
  }
  // A valid code does not help when the record's type is unknown.
  k.tur = QStringLiteral("foo");
  k.icerik = QStringLiteral("if_01");
  EXPECT_EQ(ifadeBalonu(k).metin, _t("iletisim_ifade_bilinmeyen"));
}

TEST(IletisimBalonlari, EslesmeIstekleri) {
  Metinler metinler;
  IletisimKaydi k = _k("e", QStringLiteral("gelen"), QStringLiteral("bekliyor"));
  k.tur = QStringLiteral("eslesme");
  k.dosyaAdi = QStringLiteral("Ayşe");
  // Handle and name are joined to "@ayse · Ayşe". The category decides which group text is filled
  // in.
  k.icerik = QStringLiteral(R"({"handle":"ayse","kategori":"arkadaslar"})");
  TekBalonBilgisi b = eslesmeBalonu(k, false);
  EXPECT_EQ(b.metin, AppL10n::t(QStringLiteral("iletisim_eslesme_gelen"),
                                {{QStringLiteral("kim"), QStringLiteral("@ayse · Ayşe")},
                                 {QStringLiteral("grup"), _t("katman_arkadas")}}));
  EXPECT_EQ(b.dugmeler, (QList<BalonDugmesi>{BalonDugmesi::eslesmeEngelle, BalonDugmesi::eslesmeReddet,
                                             BalonDugmesi::eslesmeKabul}));
  EXPECT_TRUE(b.durumMetni.isEmpty());
  b = eslesmeBalonu(k, true);
  EXPECT_TRUE(b.mesgul);
  EXPECT_TRUE(b.dugmeler.isEmpty()) << "a progress indicator stands in their place";

  // A name that already begins with @ is shown alone, without the handle from the content in front
  // of it.
  k.dosyaAdi = QStringLiteral("@zaten");
  EXPECT_TRUE(eslesmeBalonu(k, false).metin.contains(QStringLiteral("@zaten")));
  EXPECT_FALSE(eslesmeBalonu(k, false).metin.contains(QStringLiteral("@ayse")));

  // The first is not JSON, the second is JSON with the wrong types. Both must fall back to the
  // name alone and the group text katman_kendi, without failing.
  for (const char *bozuk : {"[", R"({"handle":5,"kategori":[]})"}) {
    k.icerik = QString::fromLatin1(bozuk);
    k.dosyaAdi = QStringLiteral("Veli");
    EXPECT_EQ(eslesmeBalonu(k, false).metin,
              AppL10n::t(QStringLiteral("iletisim_eslesme_gelen"), {{QStringLiteral("kim"), QStringLiteral("Veli")},
                                                                    {QStringLiteral("grup"), _t("katman_kendi")}}))
        << bozuk;
  }

  // The sender's side: delivered but unanswered still reads as waiting and can be withdrawn. After
  // the withdrawal no button is left.
  k.yon = QStringLiteral("giden");
  k.durum = QStringLiteral("ulasti");
  b = eslesmeBalonu(k, false);
  EXPECT_EQ(b.durumMetni, _t("iletisim_eslesme_bekliyor"));
  EXPECT_EQ(b.dugmeler, QList<BalonDugmesi>{BalonDugmesi::eslesmeGeriCek});
  k.durum = QStringLiteral("kapatildi");
  b = eslesmeBalonu(k, false);
  EXPECT_EQ(b.durumMetni, _t("iletisim_eslesme_geri_cekildi"));
  EXPECT_TRUE(b.dugmeler.isEmpty());
}

TEST(IletisimBalonlari, GrupDavetleri) {
  Metinler metinler;
  IletisimKaydi k = _k("d", QStringLiteral("gelen"), QStringLiteral("bekliyor"));
  k.tur = QStringLiteral("grup_davet");
  // The name is a number and not text, so it is left empty and only the space after the symbol
  // remains. The markup in the symbol stays literal characters. Without a kind the line below
  // falls back to katman_arkadas.
  k.icerik = QStringLiteral(R"({"simge":"<b>","ad":42})");
  TekBalonBilgisi b = grupDavetBalonu(k, false);
  EXPECT_EQ(b.metin, QStringLiteral("<b> "));
  EXPECT_EQ(b.altSatir, _t("katman_arkadas"));
  EXPECT_EQ(b.dugmeler, (QList<BalonDugmesi>{BalonDugmesi::grupKabul, BalonDugmesi::grupReddet}));
  EXPECT_TRUE(grupDavetBalonu(k, true).mesgul);

  // Only the first of the five symbols is kept, so a peer can't fill the balloon with them.
  k.icerik = QStringLiteral(R"({"simge":"🏠🎉🌟🔥💯","ad":"Ev","tur":"aile"})");
  b = grupDavetBalonu(k, false);
  EXPECT_EQ(b.metin, QStringLiteral("🏠 Ev"));
  EXPECT_EQ(b.altSatir, _t("katman_ailem"));
  // With unreadable content the default symbol stands in front of an empty name.
  k.icerik = QStringLiteral("[");
  EXPECT_EQ(grupDavetBalonu(k, false).metin, QStringLiteral("👥 "));

  // The same accepted state reads differently on each side: the sender sees that the other joined,
  // the receiver that they accepted it themselves.
  k.yon = QStringLiteral("giden");
  k.durum = QStringLiteral("indirildi");
  EXPECT_EQ(grupDavetBalonu(k, false).durumMetni, _t("grup_davet_katildi"));
  k.yon = QStringLiteral("gelen");
  EXPECT_EQ(grupDavetBalonu(k, false).durumMetni, _t("grup_davet_kabul_ettin"));
  EXPECT_TRUE(grupDavetBalonu(k, false).dugmeler.isEmpty());
  k.durum = QStringLiteral("reddedildi");
  EXPECT_EQ(grupDavetBalonu(k, false).durumMetni, _t("grup_davet_reddettin"));
}

TEST(IletisimBalonlari, EsMetinleriDuzMetinVeTekSatir) {
  Metinler metinler;
  // U+202E reverses the text after it, so this name would appear as "fotoexe.jpg" and hide its
  // ending. The control is written out as a visible code instead, and the real ending stays
  // readable. The isolates on the next line are treated the same way.
  EXPECT_EQ(guvenliSatir(QStringLiteral("foto\u202Egpj.exe")), QStringLiteral("foto\u2039U+202E\u203Agpj.exe"));
  EXPECT_EQ(guvenliSatir(QStringLiteral("a\u2066b\u2069")), QStringLiteral("a\u2039U+2066\u203Ab\u2039U+2069\u203A"));
  // Each line break character becomes one space, which is why \r\n leaves two; the control
  // character at the end leaves no trace.
  EXPECT_EQ(guvenliSatir(QStringLiteral("bir\niki\r\nüç\u0007")), QStringLiteral("bir iki  üç"));
  // A placeholder inside a peer's name stays as typed.
  IletisimKaydi k = _k("s", QStringLiteral("gelen"), QStringLiteral("silindi"));
  // This name looks like the placeholder for the size. If texts were filled in one after another
  // over the whole result, the name would be replaced by the size as well.
  k.dosyaAdi = QStringLiteral("{boyut}");
  k.boyut = 2048;
  const QString iz = silindiIzi(k);
  EXPECT_TRUE(iz.contains(QStringLiteral("{boyut}"))) << iz.toStdString();
  // The trace of a deleted record is lower case throughout, so the expected texts below are
  // lowered as well.
  EXPECT_EQ(iz, iz.toLower());
  k.tur = QStringLiteral("emoji");
  EXPECT_EQ(silindiIzi(k), _t("iletisim_emoji_silindi").toLower());
  k.tur = QStringLiteral("ifade");
  EXPECT_EQ(silindiIzi(k), _t("iletisim_ifade_silindi").toLower());
}

} // namespace
