// The devices page's rules without widgets: what a pasted invitation offers, the pairing
// password, cleaned peer names, request labels, platform icons, and what the list holds
// for each mode, query, people, paired rows (broken too) and network devices.

#include "ekranlar/cihazlar/cihazlar_kurallari.h"

#include <gtest/gtest.h>

using namespace kavilo;

namespace {

// Stands for this device's own id. An invitation that carries it must read as the device's own,
// and the network and account lists must leave it out.
const QString kKendi = QStringLiteral("kendi0000000000000000000000000000");

// Splices ek in as raw text after the name, so a case can give a field the wrong JSON type. A
// non-empty ek has to begin with a comma, or the whole text stops being JSON and the case tests
// something else.
QString davet(const QString &ek) {
  return QStringLiteral(R"({"tip":"kavilo_davet_v2","cihazId":"b1","cihazAdi":"B")") + ek + u'}';
}

// By default the row is a standing pairing without a user handle; koptu marks the pairing as
// broken while the row itself stays.
Cihaz cihaz(const QString &id, const QString &ad, bool koptu = false, const QString &kullanici = {}) {
  Cihaz c;
  c.cihazId = id;
  c.ad = ad;
  c.eslesmeKoptu = koptu;
  c.kullaniciAdi = kullanici;
  return c;
}

// The id is built from the handle, so people with different handles get different ids without each
// case spelling one out.
BulunanKullanici kisi(const QString &ad, QList<BulunanCihaz> cihazlar) {
  BulunanKullanici k;
  k.kullaniciId = ad + QStringLiteral("_id");
  k.kullaniciAdi = ad;
  k.cihazlar = std::move(cihazlar);
  return k;
}

} // namespace

// Validity and the LAN road are judged apart: a bad address, port or code leaves the invitation
// gecerli and just closes the LAN road. A wrong tip or a missing cihazId refuses the whole text.
TEST(CihazlarKurallari, DavetOkumasiYolunuSecer) {
  using D = DavetOkumasi::Durum;
  const QString lan = QStringLiteral(R"(,"ip":"192.168.1.5","port":34801,"qr_kod":"482913")");
  // The row with 70,000 letters is well-formed JSON with the right tip and id, so its length is
  // what gets it refused; the same invitation without x is valid two rows later. That later row
  // has no cihazAdi and so expects the fallback name "Cihaz". A port may come as a number or as
  // digits in quotes, but a qr_kod written as a bare number does not count as a code.
  struct Durum {
    QString metin;
    D durum;
    bool lanYolu;
    QString ad;
  } tablo[] = {
      {QStringLiteral("merhaba"), D::gecersiz, false, {}},
      {QStringLiteral(R"({"tip":"kavilo_davet_v1","cihazId":"b1"})"), D::gecersiz, false, {}},
      {QStringLiteral(R"({"tip":"kavilo_davet_v2"})"), D::gecersiz, false, {}},
      {QStringLiteral(R"({"tip":"kavilo_davet_v2","cihazId":"b1","x":")") + QString(70'000, u'a') +
           QStringLiteral("\"}"),
       D::gecersiz,
       false,
       {}},
      {QStringLiteral(R"({"tip":"kavilo_davet_v2","cihazId":")") + kKendi + QStringLiteral("\"}"), D::kendi, false, {}},
      {QStringLiteral(R"({"tip":"kavilo_davet_v2","cihazId":"b1"})"), D::gecerli, false, QStringLiteral("Cihaz")},
      {davet(lan), D::gecerli, true, QStringLiteral("B")},
      {davet(QStringLiteral(R"(,"ip":"192.168.1.5","port":"34801","qr_kod":"482913")")), D::gecerli, true,
       QStringLiteral("B")},
      // The LAN road needs an IPv4 literal, a port 1-65535 and a code text.
      {davet(QStringLiteral(R"(,"ip":"192.168.1.5","port":"abc","qr_kod":"482913")")), D::gecerli, false,
       QStringLiteral("B")},
      {davet(QStringLiteral(R"(,"ip":"192.168.1.5","port":0,"qr_kod":"482913")")), D::gecerli, false,
       QStringLiteral("B")},
      {davet(QStringLiteral(R"(,"ip":"192.168.1.5","port":70000,"qr_kod":"482913")")), D::gecerli, false,
       QStringLiteral("B")},
      {davet(QStringLiteral(R"(,"ip":"example.org","port":34801,"qr_kod":"482913")")), D::gecerli, false,
       QStringLiteral("B")},
      {davet(QStringLiteral(R"(,"ip":"192.168.1.256","port":34801,"qr_kod":"482913")")), D::gecerli, false,
       QStringLiteral("B")},
      {davet(QStringLiteral(R"(,"ip":"١٩٢.1.1.1","port":34801,"qr_kod":"482913")")), D::gecerli, false,
       QStringLiteral("B")},
      {davet(QStringLiteral(R"(,"ip":"192.168.1.5","port":34801)")), D::gecerli, false, QStringLiteral("B")},
      {davet(QStringLiteral(R"(,"ip":"192.168.1.5","port":34801,"qr_kod":482913)")), D::gecerli, false,
       QStringLiteral("B")},
      // A code of the wrong form still takes the LAN road: the LAN client refuses it.
      {davet(QStringLiteral(R"(,"ip":"192.168.1.5","port":34801,"qr_kod":"48291")")), D::gecerli, true,
       QStringLiteral("B")},
  };
  for (const Durum &d : tablo) {
    const DavetOkumasi o = davetOku(d.metin, kKendi);
    // Cut to 120 characters so that a failure on the 70,000-letter row stays readable.
    SCOPED_TRACE(d.metin.left(120).toStdString());
    EXPECT_EQ(o.durum, d.durum);
    EXPECT_EQ(o.lanYoluVar(), d.lanYolu);
    // Rows with another outcome leave ad empty as a filler, so the name is compared for valid
    // invitations alone.
    if (d.durum == D::gecerli) {
      EXPECT_EQ(o.cihazAdi, d.ad);
    }
  }
  // The table checks that a road exists; this reads what it holds. The port goes in as the text
  // "34801" and must come out as the number 34801.
  const DavetOkumasi o =
      davetOku(davet(QStringLiteral(R"(,"ip":"10.0.0.2","port":"34801","qr_kod":"482913")")), kKendi);
  EXPECT_EQ(o.cihazId, QStringLiteral("b1"));
  EXPECT_EQ(*o.ip, QStringLiteral("10.0.0.2"));
  EXPECT_EQ(*o.port, 34801);
  EXPECT_EQ(*o.kod, QStringLiteral("482913"));
}

TEST(CihazlarKurallari, SifreVeAdTemizligi) {
  // The password is trimmed before its length is judged: "  abc " has six characters but three
  // after trimming and is refused, while "abcd " leaves four and is accepted without its space.
  EXPECT_FALSE(eslesmeSifresi(QStringLiteral("    ")));
  EXPECT_FALSE(eslesmeSifresi(QStringLiteral("  abc ")));
  EXPECT_EQ(eslesmeSifresi(QStringLiteral("abcd ")), QStringLiteral("abcd"));

  // A name with nothing left after cleaning gives no value instead of an empty string, so a caller
  // can fall back to another label.
  EXPECT_FALSE(bildirilenAdTemizle(QStringLiteral("  \t ")));
  EXPECT_FALSE(bildirilenAdTemizle(QStringLiteral("\x01\x02")));
  // The bell character and U+202E, which would reverse the order of the text shown after it, are
  // dropped from inside the name; the outer spaces go too, and the one before PC stays.
  EXPECT_EQ(bildirilenAdTemizle(QStringLiteral(" Ali\u0007nin\u202E PC ")), QStringLiteral("Alinin PC"));
  // Markup passes through unescaped, so whatever shows the name has to treat it as plain text.
  EXPECT_EQ(bildirilenAdTemizle(QStringLiteral("<b>kalın</b>")), QStringLiteral("<b>kalın</b>"));
  // At most 63 UTF-8 bytes, never half a character.
  const std::optional<QString> uzun = bildirilenAdTemizle(QString(40, QChar(0x015F)) + QStringLiteral("😀"));
  ASSERT_TRUE(uzun);
  EXPECT_LE(uzun->toUtf8().size(), 63);
  // Each of the 40 letters takes two bytes in UTF-8: 31 make 62 bytes and a 32nd would make 64, so
  // the cut falls there and the emoji is lost with the rest.
  EXPECT_EQ(*uzun, QString(31, QChar(0x015F)));
  const std::optional<QString> emoji =
      bildirilenAdTemizle(QString(15, u'a') + QString(13, u' ') + QStringLiteral("😀😀😀😀😀😀😀😀😀😀😀"));
  ASSERT_TRUE(emoji);
  EXPECT_LE(emoji->toUtf8().size(), 63);
  // An emoji is two UTF-16 units in a QString and four bytes in UTF-8. A cut by units could leave
  // the first half at the end, which is what a trailing high surrogate would show.
  EXPECT_FALSE(emoji->back().isHighSurrogate());
}

TEST(CihazlarKurallari, EtiketlerVeSimgeler) {
  const std::vector<Cihaz> rows{cihaz(QStringLiteral("p1"), QStringLiteral("  Salon  ")),
                                cihaz(QStringLiteral("p2"), QStringLiteral(" "))};
  // The name in the paired row, trimmed, wins over the name sent with the request.
  EXPECT_EQ(bekleyenIstekEtiketi(QStringLiteral("p1"), QStringLiteral("x"), rows), QStringLiteral("Salon"));
  // A row whose name is blank counts as unnamed, so the request's own name is used.
  EXPECT_EQ(bekleyenIstekEtiketi(QStringLiteral("p2"), QStringLiteral("Ad"), rows), QStringLiteral("Ad"));
  // With no row and no name the id is the label. Eight characters are shown whole; the 16 of the
  // next case are cut to the first eight and an ellipsis.
  EXPECT_EQ(bekleyenIstekEtiketi(QStringLiteral("12345678"), {}, rows), QStringLiteral("12345678"));
  EXPECT_EQ(bekleyenIstekEtiketi(QStringLiteral("0123456789abcdef"), {}, rows), QStringLiteral("01234567…"));

  // The two functions differ on purpose in this table: satir is what platformIkonu gives and kendi
  // what kendiHesapIkonu gives. Linux is a computer in the first and generic in the second, and an
  // empty platform is a phone in the first and generic in the second. Merging them would break
  // five of the eight rows.
  struct {
    const char *platform;
    PlatformIkonu satir, kendi;
  } tablo[] = {
      {"windows", PlatformIkonu::bilgisayar, PlatformIkonu::bilgisayar},
      {"PC", PlatformIkonu::bilgisayar, PlatformIkonu::bilgisayar},
      {"linux", PlatformIkonu::bilgisayar, PlatformIkonu::genel},
      {"macos", PlatformIkonu::bilgisayar, PlatformIkonu::genel},
      {"ios", PlatformIkonu::iphone, PlatformIkonu::genel},
      {"tablet", PlatformIkonu::telefon, PlatformIkonu::tablet},
      {"telefon", PlatformIkonu::telefon, PlatformIkonu::telefon},
      {"", PlatformIkonu::telefon, PlatformIkonu::genel},
  };
  for (const auto &t : tablo) {
    EXPECT_EQ(platformIkonu(QString::fromLatin1(t.platform)), t.satir) << t.platform;
    EXPECT_EQ(kendiHesapIkonu(QString::fromLatin1(t.platform)), t.kendi) << t.platform;
  }
}

TEST(CihazlarKurallari, ListeKipVeSorguyaGore) {
  // Rows: "Salon" paired, "Ofis" broken; people: ali (one paired, one new), ayse (only
  // the paired device); network: this device, the broken one and a new one.
  const std::vector<Cihaz> rows{cihaz(QStringLiteral("p1"), QStringLiteral("Salon"), false, QStringLiteral("ali")),
                                cihaz(QStringLiteral("p2"), QStringLiteral("Ofis"), true, QStringLiteral("veli"))};
  const QList<BulunanKullanici> kisiler{
      kisi(QStringLiteral("ali"), {{QStringLiteral("p1"), QStringLiteral("Salon"), QStringLiteral("pc"), true},
                                   {QStringLiteral("n1"), QStringLiteral("Tel"), QStringLiteral("ios"), false}}),
      kisi(QStringLiteral("ayse"), {{QStringLiteral("p1"), QStringLiteral("Salon"), QStringLiteral("pc"), true}})};
  // Of these three devices, the first is this device and the second already has a row, though a
  // broken one, so Mutfak alone can appear in the network section.
  const QList<KesifCihaz> kesif{{kKendi, QStringLiteral("Ben"), QStringLiteral("10.0.0.1")},
                                {QStringLiteral("p2"), QStringLiteral("Ofis"), QStringLiteral("10.0.0.2")},
                                {QStringLiteral("k1"), QStringLiteral("Mutfak"), QStringLiteral("10.0.0.3")}};
  // The names are compared in order: the rows go in as Salon, Ofis and come out as Ofis, Salon.
  // "ali" finds Salon through its handle and the person by the full handle, while "al" finds no
  // person. "@ali" takes the server's people as they are, ayse included, and sets gizli although
  // Salon stays in the list. The folder mode holds for an empty query and gives way once something
  // is typed.
  struct Durum {
    QString metin;
    bool kisilerVar; // people found by the server
    bool klasor;
    int ogeler;
    QStringList eslesmis, ag, kisi;
    bool sadeceSonuc, gizli, klasorKipi;
    QString bos;
  } tablo[] = {
      {QString(),
       false,
       false,
       0,
       {QStringLiteral("Ofis"), QStringLiteral("Salon")},
       {QStringLiteral("Mutfak")},
       {},
       false,
       false,
       false,
       {}},
      {QString(),
       false,
       true,
       0,
       {QStringLiteral("Ofis"), QStringLiteral("Salon")},
       {QStringLiteral("Mutfak")},
       {},
       false,
       false,
       true,
       {}},
      {QStringLiteral("sal"), false, true, 0, {QStringLiteral("Salon")}, {}, {}, false, false, false, {}},
      {QStringLiteral("ali"),
       true,
       false,
       0,
       {QStringLiteral("Salon")},
       {},
       {QStringLiteral("ali")},
       false,
       false,
       false,
       {}},
      {QStringLiteral("al"), true, false, 0, {QStringLiteral("Salon")}, {}, {}, false, false, false, {}},
      {QStringLiteral("@ali"),
       true,
       false,
       0,
       {QStringLiteral("Salon")},
       {},
       {QStringLiteral("ali"), QStringLiteral("ayse")},
       false,
       true,
       false,
       {}},
      {QStringLiteral("@ali"), false, false, 0, {QStringLiteral("Salon")}, {}, {}, false, false, false, {}},
      {QStringLiteral("/"), false, true, 0, {}, {}, {}, true, false, false, QStringLiteral("cihazlar_arama_yaz")},
      {QStringLiteral("#tatil"),
       false,
       false,
       0,
       {},
       {},
       {},
       true,
       false,
       false,
       QStringLiteral("cihazlar_arama_sonuc_yok")},
      {QStringLiteral("/tatil"), false, false, 3, {}, {}, {}, true, false, false, {}},
      {QStringLiteral("mut"), false, false, 0, {}, {QStringLiteral("Mutfak")}, {}, false, false, false, {}},
  };
  for (const Durum &d : tablo) {
    SCOPED_TRACE(d.metin.toStdString() + (d.kisilerVar ? " kişiler" : "") + (d.klasor ? " klasör" : ""));
    // A new state for each row, so that people or items from an earlier row cannot leak into the
    // next.
    SayfaDurumu s;
    s.sorguMetni = d.metin;
    s.klasorKipi = d.klasor;
    s.kendiId = kKendi;
    s.cihazlar = rows;
    s.kesifler = kesif;
    // Without this the state has no people, which is how "@ali" is tested before the server has
    // found anyone: the paired section must then not be hidden.
    if (d.kisilerVar)
      s.kisiler = kisiler;
    s.ogeSayisi = d.ogeler;
    const RehberListesi r = rehberListesi(s);
    QStringList eslesmis, ag, kisi;
    for (const Cihaz &c : r.eslesmisler)
      eslesmis << c.ad;
    for (const KesifCihaz &k : r.agdakiler)
      ag << k.ad;
    for (const BulunanKullanici &k : r.kisiler)
      kisi << k.kullaniciAdi;
    EXPECT_EQ(eslesmis, d.eslesmis);
    EXPECT_EQ(ag, d.ag);
    EXPECT_EQ(kisi, d.kisi);
    EXPECT_EQ(r.sadeceSonuclar, d.sadeceSonuc);
    EXPECT_EQ(r.eslesmisGizli, d.gizli);
    EXPECT_EQ(r.klasorKipi, d.klasorKipi);
    EXPECT_EQ(r.bosAnahtar, d.bos);
    // The list carries whether there are items, not how many; "/tatil" with 3 gives true and also
    // clears the "no result" text that "#tatil" with 0 gets.
    EXPECT_EQ(r.ogeler, d.ogeler > 0);
  }
  // A person is found by a paired row's handle only while the pairing stands.
  EXPECT_TRUE(kullaniciCihazi(rows, QStringLiteral("ali")));
  EXPECT_FALSE(kullaniciCihazi(rows, QStringLiteral("veli")));
  // The lookup by id follows the same rule as the one by handle: p2 has a row, but its pairing is
  // broken.
  EXPECT_FALSE(eslesmisCihaz(rows, QStringLiteral("p2")));
  // No people yet and a search still running must be reported as loading, so that it can be told
  // apart from a search that found nobody.
  SayfaDurumu yukleniyor;
  yukleniyor.sorguMetni = QStringLiteral("@ali");
  yukleniyor.kullaniciAramasiSuruyor = true;
  EXPECT_TRUE(rehberListesi(yukleniyor).kisilerYukleniyor);
}

TEST(CihazlarKurallari, AdresSorgusuHedefleri) {
  // The fourth device has an empty id and is missing from every expected list: there is nothing to
  // ask an address for.
  std::vector<Cihaz> cihazlar(4);
  const char *idler[] = {"A", "B", "C", ""};
  for (int i = 0; i < 4; ++i)
    cihazlar[std::size_t(i)].cihazId = QString::fromLatin1(idler[i]);
  struct Durum {
    const char *ad;
    QSet<QString> lan;
    QSet<QString> yakinda;
    QStringList beklenen;
  } tablo[] = {{"hepsi", {}, {}, {"A", "B", "C"}},
               {"landa olan sorulmaz", {"B"}, {}, {"A", "C"}},
               {"az once sorulan sorulmaz", {}, {"A"}, {"B", "C"}},
               {"hicbiri", {"A", "B"}, {"C"}, {}}};
  for (const Durum &d : tablo) {
    SCOPED_TRACE(d.ad);
    // The check for a recent question is passed in as a function, so a plain set replaces any
    // clock here. In the last row lan removes A and B, yakinda removes C, and the empty id drops
    // out by itself.
    EXPECT_EQ(adresSorgulanacaklar(cihazlar, d.lan, [&](const QString &id) { return d.yakinda.contains(id); }),
              d.beklenen);
  }
}

// The own-account card offers the account's devices that have no row (a broken pairing
// is a row) and never this device itself, in the server's order.
TEST(CihazlarKurallari, KendiHesapCihazlari) {
  const BulunanCihaz bu{kKendi, QStringLiteral("Bu masa"), QStringLiteral("pc"), true};
  // The last field is true here and false for b, yet both are offered when there are no rows: the
  // rows passed in decide, not this flag.
  const BulunanCihaz a{QStringLiteral("a1"), QStringLiteral("Laptop"), QStringLiteral("pc"), true};
  const BulunanCihaz b{QStringLiteral("b1"), QString(), QStringLiteral("telefon"), false};
  const BulunanCihaz c{QStringLiteral("c1"), QStringLiteral("Eski"), QStringLiteral("tablet"), false};
  // An entry without an id is dropped in every case. That is why the final check, with no own id
  // given, expects 4 of the 5 devices: this device's entry then stays in.
  const BulunanCihaz bos{QString(), QStringLiteral("?"), QString(), true};
  const BulunanKullanici hesap = kisi(QStringLiteral("ben"), {bu, a, b, c, bos});
  auto idler = [](const QList<BulunanCihaz> &l) {
    QStringList s;
    for (const BulunanCihaz &x : l)
      s << x.cihazId;
    return s;
  };
  struct Durum {
    const char *ad;
    std::vector<Cihaz> satirlar;
    QStringList beklenen;
  } tablo[] = {
      {"satır yok", {}, {QStringLiteral("a1"), QStringLiteral("b1"), QStringLiteral("c1")}},
      {"biri eşleşmiş",
       {cihaz(QStringLiteral("b1"), QStringLiteral("T"))},
       {QStringLiteral("a1"), QStringLiteral("c1")}},
      {"kopmuş da satırdır",
       {cihaz(QStringLiteral("c1"), QStringLiteral("E"), true)},
       {QStringLiteral("a1"), QStringLiteral("b1")}},
      {"hepsi eşleşmiş",
       {cihaz(QStringLiteral("a1"), QString()), cihaz(QStringLiteral("b1"), QString()),
        cihaz(QStringLiteral("c1"), QString())},
       {}},
  };
  for (const Durum &d : tablo)
    EXPECT_EQ(idler(kendiHesapCihazlari(hesap, d.satirlar, kKendi)), d.beklenen) << d.ad;
  // Without an own id nothing is taken for this device but the empty one.
  EXPECT_EQ(idler(kendiHesapCihazlari(hesap, {}, QString())).size(), 4);
}

// A found item's cell: the stored thumbnail only when its file exists, else the remote
// thumbnail of another device's item, else this device's own.
TEST(CihazlarKurallari, OgeHucreTuru) {
  // An empty cihazId means the item belongs to this device; any other id used here marks another
  // device's item.
  auto oge = [](const char *cihazId, const char *thumb) {
    Oge o;
    o.cihazId = QString::fromLatin1(cihazId);
    o.thumbnailYolu = QString::fromLatin1(thumb);
    return o;
  };
  // Whether the file exists is handed in, so no file is needed. The last row sets dosyaVar with an
  // empty path and still expects yerel: the flag counts only together with a path.
  struct Durum {
    Oge o;
    bool dosyaVar;
    OgeHucreTuru beklenen;
  } tablo[] = {
      {oge("", "/t/a.jpg"), true, OgeHucreTuru::dosya},   {oge("P1", "/t/a.jpg"), true, OgeHucreTuru::dosya},
      {oge("P1", "/t/a.jpg"), false, OgeHucreTuru::uzak}, {oge("P1", ""), false, OgeHucreTuru::uzak},
      {oge("", "/t/a.jpg"), false, OgeHucreTuru::yerel},  {oge("", ""), false, OgeHucreTuru::yerel},
      {oge("", ""), true, OgeHucreTuru::yerel},
  };
  for (const Durum &d : tablo)
    EXPECT_EQ(ogeHucreTuru(d.o, d.dosyaVar), d.beklenen)
        << d.o.cihazId.toStdString() << d.o.thumbnailYolu.toStdString();
}

// The network section's line while it lists nothing, by what this device has.
TEST(CihazlarKurallari, AgBolumununBosSatiri) {
  // The causes are ranked: a missing LAN service first, then a missing address, then missing mDNS.
  // With neither address nor mDNS the line names the missing network, and the plain "nothing
  // found" line needs all three present.
  struct Durum {
    bool lan, adres, mdns;
    const char *anahtar;
  } tablo[] = {{false, true, true, "cihazlar_ag_hizmeti_yok"},
               {true, false, true, "cihazlar_ag_yok"},
               {true, false, false, "cihazlar_ag_yok"},
               {true, true, false, "cihazlar_ag_mdns_yok"},
               {true, true, true, "cihazlar_ag_bos"}};
  for (const Durum &d : tablo)
    EXPECT_EQ(agBolumuBosAnahtari(d.lan, d.adres, d.mdns), QString::fromLatin1(d.anahtar)) << d.anahtar;
}
