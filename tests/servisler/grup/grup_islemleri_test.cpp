// The user's group operations over three real devices (databases, preferences, secret
// files, conversation services) joined by the conversations' in-memory relay: the error
// codes and the rows, records and signals each operation leaves.

#include "servisler/grup/grup_cihazi.h"

#include "baslangic/grup_komutlari.h"

#include "veritabani/sql_baglantisi.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kavilo;
using namespace kavilo::test;

namespace {

QString sonuc(const GrupServisi::Hata &h) { return h.value_or(QStringLiteral("-")); }
QString sonuc(const GrupSonucu &s) { return s.hata.value_or(QStringLiteral("-")); }

class GrupIslemleri : public GrupAgi {
protected:
  // Member rows "device:role:status", sorted.
  static QStringList satirlar(GrupCihazi *c, const QString &kume = kKume) {
    QStringList l;
    for (const GrupUyesi &u : tamamla(c->db.iletisim().grupUyeleriGetir(kume)))
      l << u.cihazId + u':' + u.rol + u':' + u.durum;
    l.sort();
    return l;
  }
  static QStringList roller(GrupCihazi *c, const QString &kume = kKume) {
    QStringList l;
    if (const auto d = tamamla(c->grup.durumOku(kume)))
      for (const GrupUyesiDurum &u : d->uyeler)
        l << u.c + u':' + u.r;
    return l;
  }
  static std::vector<IletisimKaydi> kayitlar(GrupCihazi *c, const QString &kume = kKume) {
    IletisimSorgulari::IletisimSorgusu s;
    s.kumeId = kume;
    s.grupDahil = true;
    return tamamla(c->db.iletisim().iletisimSorgu(s));
  }
  static QString satirDurumu(GrupCihazi *c, const QString &kume) {
    const auto g = tamamla(c->db.iletisim().grupGetir(kume));
    return g ? g->durum : QStringLiteral("<yok>");
  }
  static void grupSatiri(GrupCihazi *c, const QString &kume, const QString &durum) {
    GruplarCompanion g = GruplarCompanion::insert(kume, "G", "aile", "x", saat().simdi(), saat().simdi());
    g.durum = durum;
    tamamla(c->db.iletisim().grupKaydet(g));
  }
  // The founder and the admin see M2 join; everyone on v2.
  void ucluGrup() { katil(); }
};

} // namespace

TEST_F(GrupIslemleri, KurmaHatalariVeSinirlar) {
  f->esle(QStringLiteral("A0000001"), 2);
  f->esle(QStringLiteral("K0000001"), 0);
  f->esle(QStringLiteral("B0000001"), 1);
  CihazlarCompanion kopuk = CihazlarCompanion::insert(QStringLiteral("B0000001"), QStringLiteral("Kopuk"));
  kopuk.eslesmeKoptu = true;
  tamamla(f->db.cihazlar().cihazKaydet(kopuk));
  QStringList yedi;
  for (int j = 0; j < 8; ++j) {
    const QString id = QStringLiteral("E%1000000").arg(j);
    f->esle(id, 1);
    yedi << id;
  }
  const QStringList sekiz = yedi;
  yedi.removeLast();
  const QString kirk(40, u'a');
  struct Durum {
    QString ad;
    QString tur;
    QStringList cihazlar;
    QString beklenen;
  };
  const std::vector<Durum> tablo{
      {QStringLiteral("  ") + kirk + QStringLiteral(" "), "aile", {kM1}, "-"},
      {kirk + u'a', "aile", {kM1}, "ad"},
      {QStringLiteral("   "), "aile", {kM1}, "ad"},
      {"Aile", "aile", {}, "uye_yok"},
      {"Aile", "aile", yedi, "-"},
      {"Aile", "aile", sekiz, "limit_uye"},
      // Counted twice for the limit.
      {"Aile", "aile", QStringList(yedi.mid(0, 6)) << yedi.at(0) << yedi.at(1), "limit_uye"},
      {"Aile", "aile", {QStringLiteral("A0000001")}, "tur_uyumsuz"},
      {"Aile", "aile", {QStringLiteral("K0000001")}, "tur_uyumsuz"},
      {"Aile", "arkadas", {kM1}, "tur_uyumsuz"},
      {"Aile", "aile", {QStringLiteral("B0000001")}, "eslesme_yok"},
      {"Aile", "aile", {QStringLiteral("Y0000001")}, "eslesme_yok"},
      // The first failing device ends it, before anything is written.
      {"Aile", "aile", {kM1, QStringLiteral("A0000001")}, "tur_uyumsuz"},
  };
  for (const Durum &d : tablo) {
    const auto onceki = tamamla(f->db.iletisim().tumGruplar()).size();
    const GrupSonucu r = tamamla(f->grup.grupKur(d.ad, QString(), d.tur, d.cihazlar));
    EXPECT_EQ(sonuc(r), d.beklenen) << d.ad.toStdString() << ' ' << d.cihazlar.join(',').toStdString();
    EXPECT_EQ(tamamla(f->db.iletisim().tumGruplar()).size(), onceki + (d.beklenen == u"-" ? 1 : 0));
  }
  // A device given twice gets one invitation.
  const GrupSonucu iki = tamamla(f->grup.grupKur(" Aile ", "🏠", "aile", {kM1, kM2, kM1}));
  ASSERT_TRUE(iki.kumeId);
  EXPECT_EQ(satirlar(f.get(), *iki.kumeId),
            (QStringList{kF + ":kurucu:aktif", kM1 + ":uye:davetli", kM2 + ":uye:davetli"}));
  const auto davetler = kayitlar(f.get(), *iki.kumeId);
  ASSERT_EQ(davetler.size(), 2u);
  for (const IletisimKaydi &k : davetler) {
    EXPECT_EQ(k.tur, "grup_davet");
    EXPECT_TRUE(k.id.startsWith("gd_" + *iki.kumeId + u'_' + k.esCihazId.left(8) + u'_')) << k.id.toStdString();
    EXPECT_TRUE(k.icerik.startsWith(R"({"kume":")" + *iki.kumeId + R"(","ad":"Aile","simge":"🏠","tur":"aile","durum":{)"))
        << k.icerik.toStdString();
    EXPECT_TRUE(k.icerik.contains(R"(},"zaman":)"));
  }
  const auto d = tamamla(f->grup.durumOku(*iki.kumeId));
  ASSERT_TRUE(d);
  EXPECT_EQ(d->ad, "Aile");
  EXPECT_EQ(d->surum, 1);
  EXPECT_TRUE(iki.kumeId->startsWith(kF.left(8) + u'_'));
  // The invitation reaches M1 (trusted, connected) as the pending sender's grup_davet.
  ASSERT_TRUE(bekleKadar([&] { return satirDurumu(m1.get(), *iki.kumeId) == u"bekliyor"; }));
  // "<b>…</b>" and "{n}" stay as typed.
  const GrupSonucu html = tamamla(f->grup.grupKur("<b>Aile</b> {n}", "", "aile", {kM1}));
  ASSERT_TRUE(html.kumeId);
  EXPECT_EQ(tamamla(f->grup.durumOku(*html.kumeId))->ad, "<b>Aile</b> {n}");
  EXPECT_EQ(tamamla(f->grup.durumOku(*html.kumeId))->simge, GrupDurumu::kVarsayilanSimge);
}

TEST_F(GrupIslemleri, OnAktifGruptaKurmaVeKabulReddedilir) {
  // v1's group counts (aktif); 9 more active; closed and left ones do not count.
  for (int j = 0; j < 9; ++j)
    grupSatiri(f.get(), QStringLiteral("g%1").arg(j), j % 2 ? "aktif" : "bekliyor");
  grupSatiri(f.get(), "kapali1", "kapali");
  grupSatiri(f.get(), "cikti1", "cikarildi");
  EXPECT_EQ(sonuc(tamamla(f->grup.grupKur("Aile", "", "aile", {kM1}))), "limit_grup");
  tamamla(f->db.iletisim().grupSil("g0"));
  EXPECT_EQ(sonuc(tamamla(f->grup.grupKur("Aile", "", "aile", {kM1}))), "-");

  // M2 with 10 other active groups cannot accept; the invitation stays pending.
  for (int j = 0; j < 10; ++j)
    grupSatiri(m2.get(), QStringLiteral("g%1").arg(j), "aktif");
  m2->sinyal(kF, QJsonObject{{"asama", "grup_davet"}, {"id", "gd_" + kKume + "_M2_1"}, {"durum", imzaliOrnek(v1, fA).toJson()}});
  const auto kayit = tamamla(m2->db.iletisim().iletisimKaydiGetir("gd_" + kKume + "_M2_1"));
  ASSERT_TRUE(kayit);
  EXPECT_EQ(sonuc(tamamla(m2->grup.davetYanitla(*kayit, true))), "limit_grup");
  EXPECT_EQ(tamamla(m2->db.iletisim().iletisimKaydiGetir(kayit->id))->durum, "bekliyor");
  EXPECT_EQ(m2->satirDurumu(), "bekliyor");
  EXPECT_TRUE(m2->yol.asamalar("grup_yanit").empty());
  tamamla(m2->db.iletisim().grupSil("g0"));
  EXPECT_EQ(sonuc(tamamla(m2->grup.davetYanitla(*kayit, true))), "-");
  EXPECT_EQ(tamamla(m2->db.iletisim().iletisimKaydiGetir(kayit->id))->durum, "indirildi");
  ASSERT_EQ(m2->yol.asamalar("grup_yanit", kF).size(), 1u);
  // Answered once: a second answer is refused.
  EXPECT_EQ(sonuc(tamamla(m2->grup.davetYanitla(*kayit, true))), "gecersiz");
  ASSERT_TRUE(bekleKadar([&] { return m2->satirDurumu() == u"aktif"; }));
  // Not a pending incoming invitation, or content that does not read.
  IletisimKaydi bozuk = *kayit;
  bozuk.icerik = "{";
  EXPECT_EQ(sonuc(tamamla(m2->grup.davetYanitla(bozuk, true))), "gecersiz");
  bozuk = *kayit;
  bozuk.yon = "giden";
  EXPECT_EQ(sonuc(tamamla(m2->grup.davetYanitla(bozuk, true))), "gecersiz");
}

TEST_F(GrupIslemleri, KayitHatasindaYarimGrupKalmaz) {
  // A failing insert into each table the founding writes: nothing of the group stays,
  // nor its seed, and the error is `kayit`.
  const std::vector<QString> tetikler{
      "CREATE TRIGGER t BEFORE INSERT ON gruplar BEGIN SELECT RAISE(ABORT, 'x'); END",
      "CREATE TRIGGER t BEFORE INSERT ON grup_uyeleri WHEN NEW.durum = 'aktif' BEGIN SELECT RAISE(ABORT, 'x'); END",
      "CREATE TRIGGER t BEFORE INSERT ON grup_uyeleri WHEN NEW.durum = 'davetli' BEGIN SELECT RAISE(ABORT, 'x'); END",
      "CREATE TRIGGER t BEFORE INSERT ON iletisim_kayitlari BEGIN SELECT RAISE(ABORT, 'x'); END",
  };
  auto tohumSayisi = [&] {
    QFile dosya(f->klasor.filePath("gizli.json"));
    return dosya.open(QIODevice::ReadOnly) ? dosya.readAll().count("grup_anahtar_") : qsizetype(-1);
  };
  const qsizetype tohumOnce = tohumSayisi();
  for (const QString &t : tetikler) {
    tamamla(f->db.calistir([t](vt::SqlBaglantisi &b) { b.sorgu(t, {}, [](const vt::Satir &) {}); }));
    const auto once = tamamla(f->db.iletisim().tumGruplar()).size();
    const GrupSonucu r = tamamla(f->grup.grupKur("Aile", "", "aile", {kM1, kM2}));
    EXPECT_EQ(sonuc(r), "kayit") << t.toStdString();
    EXPECT_EQ(tamamla(f->db.iletisim().tumGruplar()).size(), once);
    IletisimSorgulari::IletisimSorgusu davetler;
    davetler.grupDahil = true;
    for (const IletisimKaydi &k : tamamla(f->db.iletisim().iletisimSorgu(davetler)))
      EXPECT_NE(k.tur, "grup_davet") << k.id.toStdString();
    EXPECT_EQ(tohumSayisi(), tohumOnce) << t.toStdString();
    tamamla(f->db.calistir([](vt::SqlBaglantisi &b) { b.sorgu("DROP TRIGGER t", {}, [](const vt::Satir &) {}); }));
  }
  EXPECT_EQ(sonuc(tamamla(f->grup.grupKur("Aile", "", "aile", {kM1, kM2}))), "-");
}

TEST_F(GrupIslemleri, YetkilerHicbirSeyYazmadanReddeder) {
  ucluGrup();
  struct Durum {
    const char *kim;
    const char *islem;
    QString hedef;
    const char *beklenen;
  };
  const std::vector<Durum> tablo{
      {"M2", "ad", {}, "yetki"},         {"M2", "cikar", kM1, "yetki"},     {"M2", "cikar", kF, "yetki"},
      {"M2", "sil", {}, "yetki"},        {"M2", "davet", "Z", "yetki"},     {"M2", "geri", kM1, "yetki"},
      {"M1", "cikar", kF, "yetki"},      {"M1", "yon", kM2, "yetki"},       {"M1", "kurucu", kM2, "yetki"},
      {"M1", "sil", {}, "yetki"},        {"F", "yon", kF, "uye_yok"},       {"F", "yon", "Z0000001", "uye_yok"},
      {"F", "cikar", kF, "yetki"},       {"F", "cikar", "Z0000001", "uye_yok"},
      {"F", "kurucu", "Z0000001", "uye_yok"}, {"F", "kurucu", kF, "yetki"}, {"F", "davet", kM1, "zaten_uye"},
      {"F", "davet", "Z0000001", "eslesme_yok"},
  };
  auto cihaz = [&](const char *k) { return QString(k) == "F" ? f.get() : QString(k) == "M1" ? m1.get() : m2.get(); };
  for (const Durum &d : tablo) {
    GrupCihazi *c = cihaz(d.kim);
    const auto gidenOnce = c->yol.gidenler.size();
    const QStringList satirOnce = satirlar(c);
    const QString islem = d.islem;
    QString r;
    if (islem == u"ad")
      r = sonuc(tamamla(c->grup.adDegistir(kKume, "Yeni", "")));
    else if (islem == u"cikar")
      r = sonuc(tamamla(c->grup.cikar(kKume, d.hedef)));
    else if (islem == u"sil")
      r = sonuc(tamamla(c->grup.grupSil(kKume)));
    else if (islem == u"davet")
      r = sonuc(tamamla(c->grup.davetEt(kKume, d.hedef)));
    else if (islem == u"geri")
      r = sonuc(tamamla(c->grup.davetiGeriCek(kKume, d.hedef)));
    else if (islem == u"yon")
      r = sonuc(tamamla(c->grup.yoneticiYap(kKume, d.hedef, true)));
    else
      r = sonuc(tamamla(c->grup.kurucuDevret(kKume, d.hedef)));
    EXPECT_EQ(r, d.beklenen) << d.kim << ' ' << d.islem << ' ' << d.hedef.toStdString();
    EXPECT_EQ(c->surum(), 2) << d.kim << ' ' << d.islem;
    EXPECT_EQ(c->yol.gidenler.size(), gidenOnce) << d.kim << ' ' << d.islem;
    EXPECT_EQ(satirlar(c), satirOnce);
  }
  EXPECT_EQ(sonuc(tamamla(f->grup.adDegistir(kKume, QString(41, u'x'), ""))), "ad");
  // A non-founder admin renames and removes plain members.
  EXPECT_EQ(sonuc(tamamla(m1->grup.adDegistir(kKume, "  Yeni  ", "🎉"))), "-");
  ASSERT_TRUE(bekleKadar([&] { return hepsiSurumde(3); }));
  EXPECT_EQ(tamamla(f->db.iletisim().grupGetir(kKume))->ad, "Yeni");
  EXPECT_EQ(tamamla(m2->db.iletisim().grupGetir(kKume))->simge, "🎉");
  // The founder's role changes, then the hand-over.
  EXPECT_EQ(sonuc(tamamla(f->grup.yoneticiYap(kKume, kM2, true))), "-");
  ASSERT_TRUE(bekleKadar([&] { return hepsiSurumde(4); }));
  EXPECT_EQ(roller(m2.get()), (QStringList{kF + ":kurucu", kM1 + ":yonetici", kM2 + ":yonetici"}));
  EXPECT_EQ(sonuc(tamamla(f->grup.yoneticiYap(kKume, kM2, false))), "-");
  EXPECT_EQ(sonuc(tamamla(f->grup.kurucuDevret(kKume, kM2))), "-");
  ASSERT_TRUE(bekleKadar([&] { return hepsiSurumde(6); }));
  EXPECT_EQ(roller(m1.get()), (QStringList{kF + ":yonetici", kM1 + ":yonetici", kM2 + ":kurucu"}));
  // The old founder is now a plain admin: closing is the new founder's.
  EXPECT_EQ(sonuc(tamamla(f->grup.grupSil(kKume))), "yetki");
  EXPECT_EQ(sonuc(tamamla(m2->grup.grupSil(kKume))), "-");
  ASSERT_TRUE(bekleKadar([&] {
    return satirDurumu(f.get(), kKume) == u"kapali" && satirDurumu(m1.get(), kKume) == u"kapali" &&
           satirDurumu(m2.get(), kKume) == u"kapali";
  }));
  // Closed: nobody has rights; leaving does nothing; the archive goes only by arsivSil.
  EXPECT_EQ(sonuc(tamamla(m2->grup.adDegistir(kKume, "X", ""))), "yetki");
  tamamla(f->grup.ayril(kKume));
  EXPECT_EQ(satirDurumu(f.get(), kKume), "kapali");
  tamamla(f->grup.arsivSil(kKume));
  EXPECT_EQ(satirDurumu(f.get(), kKume), "<yok>");
  EXPECT_TRUE(satirlar(f.get()).isEmpty());
  EXPECT_TRUE(kayitlar(f.get()).empty());
  EXPECT_TRUE(tamamla(f->gizli.oku(GrupServisi::anahtarKey(kKume))).value_or(QString()).isEmpty());
}

TEST_F(GrupIslemleri, DavetSiniriVeImzalayan) {
  // 5 members and 2 pending admit one more invitation, then `limit_uye`.
  std::vector<GrupUyesiDurum> bes = v1.uyeler;
  for (int j = 0; j < 3; ++j)
    bes.push_back(ornekUye(QStringLiteral("U%1000000").arg(j), "uye", m2A));
  const GrupDurumu v2 = *v1.yeniSurum(kF, {.uyeler = bes});
  f->tut(imzaliOrnek(v2, fA), &fA);
  m1->tut(imzaliOrnek(v2, fA), &m1A);
  for (const QString &c : {QStringLiteral("P0000001"), QStringLiteral("P0000002"), QStringLiteral("P0000003"),
                           QStringLiteral("P0000004")}) {
    f->esle(c);
    m1->esle(c);
  }
  tamamla(f->db.iletisim().grupUyesiSil(kKume, kM2));
  f->davetli("P0000001");
  f->davetli("P0000002");
  EXPECT_EQ(sonuc(tamamla(f->grup.davetEt(kKume, "P0000003"))), "-");
  EXPECT_EQ(sonuc(tamamla(f->grup.davetEt(kKume, "P0000004"))), "limit_uye");
  // Inviting an invited device again rewrites its row and adds one record.
  sahte.ilerlet(5);
  EXPECT_EQ(sonuc(tamamla(f->grup.davetEt(kKume, "P0000003"))), "-");
  int p3 = 0;
  for (const IletisimKaydi &k : kayitlar(f.get()))
    p3 += k.esCihazId == u"P0000003" ? 1 : 0;
  EXPECT_EQ(p3, 2);
  EXPECT_EQ(f->surum(), 2); // F signed the held version: invited with it as it is

  // M1 holds a version F signed: it signs held + 1 first (signer and time only), so that
  // invitees take it from M1.
  EXPECT_EQ(sonuc(tamamla(m1->grup.davetEt(kKume, "P0000004"))), "-");
  const auto m1Durum = tamamla(m1->grup.durumOku(kKume));
  ASSERT_TRUE(m1Durum);
  EXPECT_EQ(m1Durum->surum, 3);
  EXPECT_EQ(m1Durum->imzalayan, kM1);
  EXPECT_EQ(m1Durum->uyeler, v2.uyeler);
  EXPECT_EQ(m1Durum->ad, v2.ad);
  for (const IletisimKaydi &k : kayitlar(m1.get())) {
    const auto i = ImzaliGrupDurumu::coz(QJsonDocument::fromJson(k.icerik.toUtf8()).object().value("durum"));
    ASSERT_TRUE(i);
    EXPECT_EQ(i->d.imzalayan, kM1);
  }
  ASSERT_TRUE(bekleKadar([&] { return f->surum() == 3; }));

  // Left or closed: `yetki`, even with the state still stored.
  tamamla(m1->grup.ayril(kKume));
  EXPECT_EQ(m1->satirDurumu(), "cikarildi");
  EXPECT_EQ(sonuc(tamamla(m1->grup.davetEt(kKume, "P0000002"))), "yetki");
  EXPECT_EQ(sonuc(tamamla(m1->grup.davetEt("yok", "P0000002"))), "grup_yok");
}

TEST_F(GrupIslemleri, AyrilmaTablosu) {
  // The founder leaving: the first `yonetici` among the others succeeds, else the first
  // other member (state order: ascending device id).
  struct Durum {
    std::vector<std::pair<const char *, const char *>> digerleri; // device, role
    const char *ardil;
  };
  const std::vector<Durum> tablo{
      {{{"A0000001", "uye"}, {"B0000001", "yonetici"}}, "B0000001"},
      {{{"A0000001", "uye"}, {"B0000001", "uye"}}, "A0000001"},
  };
  int n = 0;
  for (const Durum &d : tablo) {
    const QString kume = QStringLiteral("F0000001_a%1").arg(n++);
    std::vector<GrupUyesiDurum> uyeler{ornekUye(kF, "kurucu", fA)};
    for (const auto &[c, r] : d.digerleri) {
      uyeler.push_back(ornekUye(c, r, m1A));
      f->esle(c);
    }
    f->tut(imzaliOrnek(ornekDurum(kume, 1, uyeler, kF), fA), &fA);
    const auto once = f->yol.gidenler.size();
    tamamla(f->grup.ayril(kume));
    EXPECT_EQ(satirDurumu(f.get(), kume), "cikarildi");
    const auto v2 = tamamla(f->grup.durumOku(kume));
    ASSERT_TRUE(v2);
    EXPECT_EQ(v2->surum, 2);
    EXPECT_EQ(v2->kurucuCihazId(), QString(d.ardil));
    EXPECT_EQ(v2->uye(kF)->r, "yonetici");
    // v2 to both others, then the leave request to v2's admins only.
    QStringList giden;
    for (auto i = once; i < f->yol.gidenler.size(); ++i)
      giden << f->yol.gidenler[i].veri.value("asama").toString() + u' ' + f->yol.gidenler[i].hedef;
    QStringList beklenen{"grup_durum A0000001", "grup_durum B0000001"};
    for (const GrupUyesiDurum &u : v2->uyeler)
      if (u.c != kF && u.yoneticiMi())
        beklenen << "grup_ayril " + u.c;
    EXPECT_EQ(giden, beklenen);
  }
  // Alone: deleted locally, nothing sent. Pending (not in the state): the same.
  const QString yalniz = QStringLiteral("F0000001_y");
  f->tut(imzaliOrnek(ornekDurum(yalniz, 1, {ornekUye(kF, "kurucu", fA)}, kF), fA), &fA);
  const QString bekleyen = QStringLiteral("M1000001_b");
  f->tut(imzaliOrnek(ornekDurum(bekleyen, 1, {ornekUye(kM1, "kurucu", m1A)}, kM1), m1A), nullptr, "bekliyor");
  const auto once = f->yol.gidenler.size();
  tamamla(f->grup.ayril(yalniz));
  tamamla(f->grup.ayril(bekleyen));
  EXPECT_EQ(satirDurumu(f.get(), yalniz), "<yok>");
  EXPECT_EQ(satirDurumu(f.get(), bekleyen), "<yok>");
  EXPECT_EQ(f->yol.gidenler.size(), once);
  EXPECT_TRUE(tamamla(f->gizli.oku(GrupServisi::anahtarKey(yalniz))).value_or(QString()).isEmpty());
}

TEST_F(GrupIslemleri, UyeVeYoneticiAyrilirYoneticilerCikarir) {
  ucluGrup();
  // A plain member: grup_ayril to the admins only; the admins remove it (v3) and send v3 to
  // it too; it takes v3 and stays `cikarildi`.
  tamamla(m2->grup.ayril(kKume));
  EXPECT_EQ(m2->satirDurumu(), "cikarildi");
  EXPECT_EQ(m2->yol.asamalar("grup_ayril").size(), 2u);
  EXPECT_EQ(m2->yol.asamalar("grup_ayril", kF).size(), 1u);
  EXPECT_EQ(m2->yol.asamalar("grup_ayril", kM1).size(), 1u);
  ASSERT_TRUE(bekleKadar([&] { return f->surum() >= 3 && m1->surum() >= 3 && m2->surum() >= 3; }));
  ASSERT_TRUE(bekleKadar([&] { return !tamamla(m2->grup.durumOku(kKume))->uye(kM2); }));
  EXPECT_EQ(m2->satirDurumu(), "cikarildi");
  EXPECT_FALSE(tamamla(f->grup.durumOku(kKume))->uye(kM2));
  // No longer listed: no leave request at the next connect.
  const auto ayrilOnce = m2->yol.asamalar("grup_ayril").size();
  m2->yol.baglan();
  m2->grup.cevrimiciOldu(kF);
  tamamla(m2->grup.sinyalIsle(kF, "grup_sorgu", {})); // let the loop run the resends
  EXPECT_EQ(m2->yol.asamalar("grup_ayril").size(), ayrilOnce);

  // A non-founder admin leaves as a member does; the founder removes it.
  const qint64 s = f->surum();
  tamamla(m1->grup.ayril(kKume));
  EXPECT_EQ(m1->yol.asamalar("grup_ayril").size(), 1u);
  ASSERT_TRUE(bekleKadar([&] { return f->surum() == s + 1; }));
  EXPECT_EQ(roller(f.get()), (QStringList{kF + ":kurucu"}));
  // The founder, alone now, deletes locally.
  tamamla(f->grup.ayril(kKume));
  EXPECT_EQ(f->satirDurumu(), "<yok>");
}

TEST_F(GrupIslemleri, CevrimdisiYoneticiyeAyrilmaTekrarGider) {
  ucluGrup();
  // M1 offline; F (founder) leaves: v3 hands M1 the founder role. The server drops what
  // goes to M1, so F sends v3 and its leave request again at M1's presence.
  m1->yol.bagli = false;
  tamamla(f->grup.ayril(kKume));
  EXPECT_EQ(f->satirDurumu(), "cikarildi");
  ASSERT_TRUE(bekleKadar([&] { return m2->surum() == 3; }));
  EXPECT_EQ(m1->surum(), 2);
  m1->yol.bagli = true;
  f->grup.cevrimiciOldu(kM1);
  ASSERT_TRUE(bekleKadar([&] { return m1->surum() == 4; }));
  EXPECT_EQ(roller(m1.get()), (QStringList{kM1 + ":kurucu", kM2 + ":uye"}));
  // F took v4 (sent to the leaver too) and stays out; the resending ends.
  ASSERT_TRUE(bekleKadar([&] { return f->surum() == 4; }));
  EXPECT_EQ(f->satirDurumu(), "cikarildi");
  const auto ayrilOnce = f->yol.asamalar("grup_ayril").size();
  f->yol.baglan();
  sahte.ilerlet(GrupServisi::kCevrimiciSessizlikMs);
  f->grup.cevrimiciOldu(kM1);
  ASSERT_TRUE(bekleKadar([&] { return m2->surum() == 4; }));
  EXPECT_EQ(f->yol.asamalar("grup_ayril").size(), ayrilOnce);
}

TEST_F(GrupIslemleri, YanitCevrimdisiDavetEdeneTekrarGider) {
  const QJsonObject davet{{"asama", "grup_davet"}, {"id", "gd_" + kKume + "_M2_1"}, {"durum", imzaliOrnek(v1, fA).toJson()}};
  m2->sinyal(kF, davet);
  const auto kayit = tamamla(m2->db.iletisim().iletisimKaydiGetir("gd_" + kKume + "_M2_1"));
  ASSERT_TRUE(kayit);
  // F is offline when M2 accepts: the answer is lost.
  f->yol.bagli = false;
  EXPECT_EQ(sonuc(tamamla(m2->grup.davetYanitla(*kayit, true))), "-");
  EXPECT_EQ(m2->satirDurumu(), "bekliyor");
  f->yol.bagli = true;
  // At F's presence transition the answer goes again; F adds M2.
  m2->grup.cevrimiciOldu(kF);
  ASSERT_TRUE(bekleKadar([&] { return m2->satirDurumu() == u"aktif" && f->surum() == 2; }));
  // After 14 days nothing more goes.
  const QString ikinci = QStringLiteral("F0000001_k2");
  GrupDurumu k2 = v1;
  k2.kume = ikinci;
  m2->sinyal(kF, QJsonObject{{"asama", "grup_davet"}, {"id", "gd_" + ikinci + "_M2_1"}, {"durum", imzaliOrnek(k2, fA).toJson()}});
  const auto kayit2 = tamamla(m2->db.iletisim().iletisimKaydiGetir("gd_" + ikinci + "_M2_1"));
  ASSERT_TRUE(kayit2);
  f->yol.bagli = false;
  EXPECT_EQ(sonuc(tamamla(m2->grup.davetYanitla(*kayit2, true))), "-");
  f->yol.bagli = true;
  sahte.ilerlet(GrupServisi::kYanitTekrarMs + 1000);
  const auto yanitOnce = m2->yol.asamalar("grup_yanit").size();
  m2->yol.baglan();
  tamamla(m2->grup.sinyalIsle(kF, "grup_sorgu", {}));
  EXPECT_EQ(m2->yol.asamalar("grup_yanit").size(), yanitOnce);
}

TEST_F(GrupIslemleri, RetVeYenidenDavet) {
  // Declining: the record, the pending row and the key go; `kabul` false goes.
  m2->sinyal(kF, QJsonObject{{"asama", "grup_davet"}, {"id", "gd_" + kKume + "_M2_1"}, {"durum", imzaliOrnek(v1, fA).toJson()}});
  auto kayit = tamamla(m2->db.iletisim().iletisimKaydiGetir("gd_" + kKume + "_M2_1"));
  ASSERT_TRUE(kayit);
  EXPECT_EQ(sonuc(tamamla(m2->grup.davetYanitla(*kayit, false))), "-");
  ASSERT_EQ(m2->yol.asamalar("grup_yanit", kF).size(), 1u);
  EXPECT_EQ(m2->yol.asamalar("grup_yanit", kF)[0].value("kabul"), QJsonValue(false));
  EXPECT_EQ(m2->satirDurumu(), "<yok>");
  EXPECT_TRUE(kayitlar(m2.get()).empty());
  ASSERT_TRUE(bekleKadar([&] { return f->uyeler().size() == 2u; })); // F deleted the invited row

  // A re-invitation into a group whose conversation M2 keeps (a record of the group): the
  // invitation becomes `reddedildi`, the row `cikarildi`, the record stays.
  auto eski = IletisimKayitlariCompanion::insert("F0000001_1_M2_0", kF, "gelen", "F0000001_1", "oge", "indirildi",
                                                 saat().simdi(), saat().simdi());
  eski.kumeId = kKume;
  tamamla(m2->db.iletisim().iletisimKaydet(eski));
  GrupDurumu v2 = *v1.yeniSurum(kF, {.ad = QStringLiteral("Yine")});
  m2->sinyal(kF, QJsonObject{{"asama", "grup_davet"}, {"id", "gd_" + kKume + "_M2_2"}, {"durum", imzaliOrnek(v2, fA).toJson()}});
  kayit = tamamla(m2->db.iletisim().iletisimKaydiGetir("gd_" + kKume + "_M2_2"));
  ASSERT_TRUE(kayit);
  EXPECT_EQ(sonuc(tamamla(m2->grup.davetYanitla(*kayit, false))), "-");
  EXPECT_EQ(m2->satirDurumu(), "cikarildi");
  EXPECT_EQ(tamamla(m2->db.iletisim().iletisimKaydiGetir(kayit->id))->durum, "reddedildi");
  EXPECT_TRUE(tamamla(m2->db.iletisim().iletisimKaydiGetir("F0000001_1_M2_0")));
  // Leaving while a joining is pending, with older records: the same, nothing goes.
  GrupDurumu v3 = *v2.yeniSurum(kF, {.ad = QStringLiteral("Ucuncu")});
  m2->sinyal(kF, QJsonObject{{"asama", "grup_davet"}, {"id", "gd_" + kKume + "_M2_3"}, {"durum", imzaliOrnek(v3, fA).toJson()}});
  EXPECT_EQ(m2->satirDurumu(), "bekliyor");
  const auto once = m2->yol.gidenler.size();
  tamamla(m2->grup.ayril(kKume));
  EXPECT_EQ(m2->satirDurumu(), "cikarildi");
  EXPECT_EQ(tamamla(m2->db.iletisim().iletisimKaydiGetir("gd_" + kKume + "_M2_3"))->durum, "reddedildi");
  EXPECT_TRUE(tamamla(m2->db.iletisim().iletisimKaydiGetir("F0000001_1_M2_0")));
  EXPECT_EQ(m2->yol.gidenler.size(), once);

  // Withdrawn: the record closed, the row gone; a late acceptance is ignored.
  f->davetli(kM2);
  auto giden = IletisimKayitlariCompanion::insert("gd_" + kKume + "_M2000001_9", kM2, "giden", "g", "grup_davet",
                                                  "ulasti", saat().simdi(), saat().simdi());
  giden.kumeId = kKume;
  tamamla(f->db.iletisim().iletisimKaydet(giden));
  EXPECT_EQ(sonuc(tamamla(f->grup.davetiGeriCek(kKume, kM2))), "-");
  EXPECT_EQ(tamamla(f->db.iletisim().iletisimKaydiGetir(*giden.id))->durum, "kapatildi");
  EXPECT_EQ(f->uyeler().size(), 2u);
  f->sinyal(kM2, QJsonObject{{"asama", "grup_yanit"}, {"kume", kKume}, {"kabul", true}, {"pk", m2A.acikAnahtar}});
  EXPECT_EQ(f->surum(), 1);
}

TEST_F(GrupIslemleri, GonderimVeCikarilanaTeklifBiter) {
  // Pending: nothing goes.
  m2->tut(imzaliOrnek(v1, fA), nullptr, "bekliyor");
  QTemporaryDir klasor;
  const QString a = klasor.filePath("a.txt"), b = klasor.filePath("b.txt");
  for (const QString &yol : {a, b}) {
    QFile d(yol);
    ASSERT_TRUE(d.open(QIODevice::WriteOnly));
    d.write("icerik");
  }
  EXPECT_EQ(tamamla(m2->grup.gonder(kKume, {a})), 0);
  EXPECT_EQ(tamamla(m2->grup.ifadeGonder(kKume, "if_01")), 0);
  tamamla(m2->db.iletisim().grupSil(kKume));
  // The invited M2 gets nothing; no other trusted member: 0.
  tamamla(f->db.cihazlar().cihazSil(kM1));
  EXPECT_EQ(tamamla(f->grup.gonder(kKume, {a})), 0);
  f->esle(kM1);
  EXPECT_EQ(tamamla(f->grup.gonder(kKume, {a, b})), 1);
  EXPECT_TRUE(f->yol.asamalar("iletisim_teklif", kM2).empty());

  ucluGrup();
  EXPECT_EQ(tamamla(f->grup.gonder(kKume, {a, b})), 2);
  EXPECT_EQ(tamamla(f->grup.ifadeGonder(kKume, "if_01")), 2);
  // One batch across both recipients.
  QSet<QString> partiler;
  for (const IletisimKaydi &k : kayitlar(f.get()))
    if (k.tur == u"oge" && k.esCihazId == kM2)
      partiler.insert(k.grupId);
  ASSERT_EQ(partiler.size(), 1);
  int ayniParti = 0;
  for (const IletisimKaydi &k : kayitlar(f.get()))
    ayniParti += k.grupId == *partiler.begin() ? 1 : 0;
  EXPECT_EQ(ayniParti, 4);
  // M2's delivery reports are in first: a report that came after the removal would
  // reopen an expired record, as a late report does.
  ASSERT_TRUE(bekleKadar([&] {
    for (const IletisimKaydi &k : kayitlar(f.get()))
      if (k.tur == u"oge" && k.esCihazId == kM2 && k.durum != u"ulasti")
        return false;
    return true;
  }));
  // F removes M2 before it downloads: F's offers to M2 expire in the apply; M1's stay.
  EXPECT_EQ(sonuc(tamamla(f->grup.cikar(kKume, kM2))), "-");
  for (const IletisimKaydi &k : kayitlar(f.get())) {
    if (k.tur != u"oge")
      continue;
    if (k.esCihazId == kM2)
      EXPECT_EQ(k.durum, "suresi_doldu") << k.id.toStdString();
    else
      EXPECT_NE(k.durum, "suresi_doldu") << k.id.toStdString();
  }
  ASSERT_TRUE(bekleKadar([&] { return m2->satirDurumu() == u"cikarildi"; }));
  // Offering the expired batch again: members only.
  EXPECT_EQ(tamamla(f->servis.tekrarGonder(kM2, *partiler.begin())), 0);
  // (A download request of an expired record is answered `suresi_doldu` by the
  // conversations' request handler.)
}

TEST_F(GrupIslemleri, StdinKomutlari) {
  // The end-to-end tests' command lines, answered by one event each.
  GrupServisi *eski = GrupServisi::ornek();
  Veritabani *eskiDb = db;
  GrupServisi::ornekAyarla(&f->grup);
  db = &f->db;
  std::vector<QJsonObject> olaylar;
  auto yaz = [&](const QJsonObject &o) { olaylar.push_back(o); };
  auto calistir = [&](const QString &satir) -> QJsonObject {
    const auto once = olaylar.size();
    EXPECT_TRUE(grupKomutuCalistir(satir, yaz)) << satir.toStdString();
    EXPECT_TRUE(bekleKadar([&] { return olaylar.size() > once; })) << satir.toStdString();
    return olaylar.empty() ? QJsonObject() : olaylar.back();
  };
  const QString ad = QString::fromLatin1(QStringLiteral("<b>Aile</b> 🏠").toUtf8().toBase64());
  const QString simge = QString::fromLatin1(QStringLiteral("🏠").toUtf8().toBase64());
  const QJsonObject kur = calistir("grup-islem kur aile " + ad + ' ' + simge + ' ' + kM1 + ' ' + kM2);
  EXPECT_EQ(kur.value("hata"), QJsonValue(QJsonValue::Null));
  const QString kume = kur.value("kumeId").toString();
  ASSERT_FALSE(kume.isEmpty());
  const QJsonObject goster = calistir("grup-islem goster " + kume);
  EXPECT_EQ(goster.value("durum").toString(), "aktif");
  EXPECT_EQ(goster.value("ad").toString(), "<b>Aile</b> 🏠");
  EXPECT_EQ(goster.value("uyeler").toArray().size(), 3);
  EXPECT_EQ(calistir("grup-islem cikar " + kume + ' ' + kF).value("hata").toString(), "yetki");
  EXPECT_EQ(calistir("grup-gonder " + kume + " /yok").value("alici").toInt(), 0);
  EXPECT_EQ(calistir("grup-yanitla yok evet").value("hata").toString(), "gecersiz");
  EXPECT_EQ(calistir("grup-islem bilinmez x").value("hata").toString(), "gecersiz");
  EXPECT_FALSE(grupKomutuCalistir("gonder x y", yaz));
  GrupServisi::ornekAyarla(eski);
  db = eskiDb;
}

TEST_F(GrupIslemleri, IletisimVeSinyalYokken) {
  // Without a conversation service nobody counts as paired and nothing is sent; without a
  // signalling client the own id is "" and no held state names this device.
  GrupBagimliliklari b;
  b.db = &f->db;
  b.gizli = &f->gizli;
  GrupServisi yalin(b);
  tamamla(yalin.baslat());
  EXPECT_EQ(sonuc(tamamla(yalin.grupKur("Aile", "", "aile", {kM1}))), "eslesme_yok");
  EXPECT_EQ(tamamla(yalin.gonder(kKume, {f->klasor.filePath("tercihler.json")})), 0);
  EXPECT_EQ(tamamla(yalin.ifadeGonder(kKume, "if_01")), 0);
  EXPECT_EQ(sonuc(tamamla(yalin.adDegistir(kKume, "X", ""))), "yetki");
  EXPECT_EQ(sonuc(tamamla(yalin.davetEt(kKume, kM2))), "yetki");
  EXPECT_EQ(f->surum(), 1);
}
