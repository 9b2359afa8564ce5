// The conversation peers and the strip's cards from literal rows: paired devices first,
// broken or tokenless ones only while they have records, names from the row, the source
// device, a pairing request or the id, unread by the read mark, code-unit ties; the
// card colours and the founding card; the badge's "99" and "99+".

#include "ekranlar/iletisim/iletisim_bandi.h"

#include <gtest/gtest.h>

using namespace kavilo;

namespace {

// Defaults to a paired, unbroken device with katman 1. token and koptu each switch off one
// condition for being listed without records. The name also serves as the connection state in the
// colour test.
Cihaz _c(const QString &id, const QString &ad, bool token = true, bool koptu = false, int katman = 1) {
  Cihaz c;
  c.cihazId = id;
  c.ad = ad;
  c.guvenToken = token ? QStringLiteral("t") : QString();
  c.eslesmeKoptu = koptu;
  c.katman = katman;
  return c;
}

// Builds a direct record, as kumeId stays empty. Times here are in milliseconds, unlike the
// seconds many tables use.
IletisimKaydi _r(const QString &es, qint64 ms, const QString &yon = QStringLiteral("gelen"),
                 const QString &durum = QStringLiteral("ulasti"), const QString &tur = QStringLiteral("oge")) {
  IletisimKaydi k;
  k.esCihazId = es;
  k.zaman = QDateTime::fromMSecsSinceEpoch(ms);
  k.yon = yon;
  k.durum = durum;
  k.tur = tur;
  return k;
}

// Writes each peer as id=name@handle#unread and leaves out an empty handle or a zero count, so
// "X=X#1" is an unnamed peer with one unread record.
QStringList _idler(const std::vector<IletisimCihazi> &l) {
  QStringList s;
  for (const IletisimCihazi &e : l)
    s << e.cihazId + u'=' + e.ad + (e.kullaniciAdi.isEmpty() ? QString() : u'@' + e.kullaniciAdi) +
             (e.okunmamis ? u'#' + QString::number(e.okunmamis) : QString());
  return s;
}

TEST(IletisimBandi, IletisimCihazlariDurumlari) {
  struct D {
    const char *ad;
    std::vector<Cihaz> cihazlar;
    std::vector<KaynakCihaz> kaynaklar;
    std::vector<IletisimKaydi> kayitlar;
    bool okunduYuklu;
    QStringList beklenen;
  };
  // The spaces around the name and the leading @ are there to be removed: the expected text is
  // S1=Kaynak@kay.
  KaynakCihaz kaynak;
  kaynak.cihazId = QStringLiteral("S1");
  kaynak.ad = QStringLiteral(" Kaynak ");
  kaynak.kullaniciAdi = QStringLiteral("@kay");
  IletisimKaydi eslesme =
      _r(QStringLiteral("E1"), 500, QStringLiteral("gelen"), QStringLiteral("bekliyor"), QStringLiteral("eslesme"));
  eslesme.dosyaAdi = QStringLiteral("Ayşe");
  eslesme.icerik = QStringLiteral(R"({"handle":"ayse"})");
  // Differs from eslesme in the peer and in content that can't be parsed. The name must survive
  // that and only the handle be lost, giving E2=Ayşe.
  IletisimKaydi bozukEslesme = eslesme;
  bozukEslesme.esCihazId = QStringLiteral("E2");
  bozukEslesme.icerik = QStringLiteral("[");
  // With the mark at 1000 ms, X has 900 and 1000 read, 1001 unread, a deleted 2000 and an outgoing
  // 1500, hence X=X#1. In the tie case B comes before a and b because capital letters have lower
  // code units. In the last case R at 300 precedes Q at 100, and P, which has no records, comes
  // last although it is paired.
  const std::vector<D> durumlar{
      {"bos", {}, {}, {}, true, {}},
      {"kirik_ve_tokensiz_kayitsiz_yok",
       {_c("B", "Kırık", true, true), _c("T", "Tokensiz", false), _c("P", "Masa")},
       {},
       {},
       true,
       {"P=Masa"}},
      {"kirik_kayitla_var", {_c("B", "Kırık", true, true)}, {}, {_r("B", 100)}, true, {"B=Kırık"}},
      {"bilinmeyen_sekiz_karakter", {}, {}, {_r("ABCDEFGHIJKL", 100)}, true, {"ABCDEFGHIJKL=ABCDEFGH"}},
      {"kaynak_adi_kirpilir_at_duser", {}, {kaynak}, {_r("S1", 100)}, true, {"S1=Kaynak@kay"}},
      {"eslesme_adi_ve_handle", {}, {}, {eslesme, bozukEslesme}, true, {"E1=Ayşe@ayse", "E2=Ayşe"}},
      {"okundu_yuklenmedi_sifir", {}, {}, {_r("X", 100), _r("X", 200)}, false, {"X=X"}},
      {"okunandan_sonrasi_sayilir",
       {},
       {},
       {_r("X", 900), _r("X", 1000), _r("X", 1001), _r("X", 2000, QStringLiteral("gelen"), QStringLiteral("silindi")),
        _r("X", 1500, QStringLiteral("giden"))},
       true,
       {"X=X#1"}},
      {"esitlik_kod_birimi",
       {_c("b", "beta"), _c("B", "Beta"), _c("a", "alfa")},
       {},
       {},
       true,
       {"B=Beta", "a=alfa", "b=beta"}},
      {"kayitli_once_yeni_once",
       {_c("P", "Masa"), _c("Q", "Dizüstü")},
       {},
       {_r("Q", 100, QStringLiteral("giden")), _r("R", 300, QStringLiteral("giden"))},
       true,
       {"R=R", "Q=Dizüstü", "P=Masa"}},
  };
  // A record exactly at the mark counts as read; only later ones are unread.
  const OkunduMs okundu = [](const QString &) { return qint64(1000); };
  for (const D &d : durumlar)
    EXPECT_EQ(_idler(iletisimCihazlari(d.cihazlar, d.kaynaklar, d.kayitlar, d.okunduYuklu ? okundu : OkunduMs{})),
              d.beklenen)
        << d.ad;
  // A deleted incoming record still moves the newest time.
  auto l = iletisimCihazlari({}, {}, {_r("X", 5000, QStringLiteral("gelen"), QStringLiteral("silindi"))}, okundu);
  // Stops the test here on a wrong size, since l[0] is read next.
  ASSERT_EQ(l.size(), 1u);
  EXPECT_EQ(l[0].sonKayit->toMSecsSinceEpoch(), 5000);
  EXPECT_EQ(l[0].okunmamis, 0);
}

// 99 is the last number shown as it is. Zero gives empty text, and 100 is the first value to be
// shortened.
TEST(IletisimBandi, RozetMetni) {
  EXPECT_EQ(rozetMetni(0), QString());
  EXPECT_EQ(rozetMetni(99), QStringLiteral("99"));
  EXPECT_EQ(rozetMetni(100), QStringLiteral("99+"));
}

TEST(IletisimBandi, KartRenkleri) {
  // Takes the state from the device's name, so a test row picks its connection by being called
  // lan, net or uyku; any other name means no connection.
  auto durum = [](const Cihaz &c) {
    if (c.ad == u"lan")
      return CihazBaglantiDurumu::lan;
    if (c.ad == u"net")
      return CihazBaglantiDurumu::internet;
    if (c.ad == u"uyku")
      return CihazBaglantiDurumu::uyuyor;
    return CihazBaglantiDurumu::yok;
  };
  // A peer without a device row has no state to ask for and gets the neutral colour.
  EXPECT_EQ(esKartiRengi(std::nullopt, durum), kMaviGri);
  // The device is on the local network and still gets the broken pairing's red, so the break
  // outranks the connection. This red differs from the one for an unreachable device on the next
  // line.
  EXPECT_EQ(esKartiRengi(_c("K", "lan", true, true), durum), 0xFFF44336u);
  EXPECT_EQ(esKartiRengi(_c("A", "yok"), durum), 0xFFC62828u);
  EXPECT_EQ(esKartiRengi(_c("A", "lan"), durum), 0xFF2E7D32u);
  EXPECT_EQ(esKartiRengi(_c("A", "net"), durum), 0xFF1976D2u);
  EXPECT_EQ(esKartiRengi(_c("A", "uyku"), durum), 0xFF64B5F6u);

  Grup g;
  g.kumeId = QStringLiteral("G");
  g.durum = QStringLiteral("aktif");
  auto uye = [](const char *id) {
    GrupUyesi u;
    u.kumeId = QStringLiteral("G");
    u.cihazId = QString::fromLatin1(id);
    u.durum = QStringLiteral("aktif");
    return u;
  };
  // K is broken and T has no token, yet both are named lan: were they counted, they would look
  // reachable. BEN is this device's own row.
  QHash<QString, Cihaz> satirlar{
      {"L1", _c("L1", "lan")},           {"L2", _c("L2", "lan")},      {"N", _c("N", "net")},    {"Y", _c("Y", "yok")},
      {"K", _c("K", "lan", true, true)}, {"T", _c("T", "lan", false)}, {"BEN", _c("BEN", "yok")}};
  const std::vector<GrupUyesi> hepsiLan{uye("BEN"), uye("L1"), uye("L2"), uye("K"), uye("T")};
  // Only L1 and L2 decide this, and both are on the local network. BEN is in the list with no
  // connection and must not pull the colour down.
  EXPECT_EQ(grupBaglantiRengi(g, hepsiLan, QStringLiteral("BEN"), satirlar, durum), 0xFF2E7D32u);
  // Y is the only member that counts, so the group shows as unreachable. K's lan doesn't help it.
  EXPECT_EQ(grupBaglantiRengi(g, {uye("Y"), uye("K")}, QStringLiteral("BEN"), satirlar, durum), 0xFFC62828u);
  // One member on the local network and one over the internet give the internet colour; green
  // needs more than a single local member.
  EXPECT_EQ(grupBaglantiRengi(g, {uye("L1"), uye("N")}, QStringLiteral("BEN"), satirlar, durum), 0xFF1976D2u);
  // A broken member, a tokenless one and one without a row leave nobody to judge by, which gives
  // the neutral colour and not the unreachable red.
  EXPECT_EQ(grupBaglantiRengi(g, {uye("K"), uye("T"), uye("YOK")}, QStringLiteral("BEN"), satirlar, durum), kMaviGri);
  // The same members gave green while the group was active, so the change of colour comes from the
  // group's state alone.
  g.durum = QStringLiteral("bekliyor");
  EXPECT_EQ(grupBaglantiRengi(g, hepsiLan, QStringLiteral("BEN"), satirlar, durum), kMaviGri);
}

TEST(IletisimBandi, KartlarVeGrupKurKarti) {
  Grup g;
  g.kumeId = QStringLiteral("G");
  // The record has no peer id; its kumeId alone ties it to the group's card.
  IletisimKaydi r = _r(QString(), 2000);
  r.kumeId = QStringLiteral("G");
  const OkunduMs okundu = [](const QString &) { return qint64(1000); };
  // Only groups: their cards, no founding card.
  auto k = bantKartlari({g}, {}, {r, r}, {}, okundu);
  ASSERT_EQ(k.size(), 1u);
  EXPECT_EQ(k[0].anahtar, QStringLiteral("grb_G"));
  EXPECT_EQ(k[0].okunmamis, 2);
  // The record is newer than any mark used here, but without a loaded mark it isn't counted.
  EXPECT_EQ(bantKartlari({g}, {}, {r}, {}, {})[0].okunmamis, 0);
  // Own devices only: no founding card; a family device adds it last.
  auto esler = iletisimCihazlari({_c("O", "Kendi", true, false, 0)}, {}, {});
  k = bantKartlari({}, {}, {}, esler, okundu);
  ASSERT_EQ(k.size(), 1u);
  EXPECT_EQ(k[0].anahtar, QStringLiteral("ilb_O"));
  esler = iletisimCihazlari({_c("O", "Kendi", true, false, 0), _c("F", "Aile", true, false, 1)}, {}, {});
  k = bantKartlari({g}, {}, {}, esler, okundu);
  // The four cards are the group, the own device, the family device and the founding card. The
  // size is asserted first because back() needs a card to exist.
  ASSERT_EQ(k.size(), 4u);
  EXPECT_EQ(k.back().tur, BantKarti::Tur::grupKur);
  // A record from an unknown id gives no founding card.
  esler = iletisimCihazlari({}, {}, {_r("Z", 10)});
  // The single card is Z's own. Having a record makes Z a peer, but the founding card needs a
  // known device.
  EXPECT_EQ(bantKartlari({}, {}, {}, esler, okundu).size(), 1u);
}

} // namespace
