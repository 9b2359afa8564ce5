// Local commands through a real loopback connection to the single-instance server: the
// key file, the key check, LIST and SEND with their matching, their errors and the
// offline queue.

#include "baslangic/baslangic_yardimcisi.h"

#include "cekirdek/saat.h"
#include "servisler/uygulama/komut_servisi.h"
#include "servisler/uygulama/tekil_calisma_servisi.h"
#include "servisler/yedek/bekleyen_gonderim_servisi.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <memory>

using namespace kavilo;

namespace {

// Sends command lines to KomutServisi over a loopback port and compares whole replies, then looks
// at what was left in the queue file. The fixture binds the port, tohumla() stores the device
// table below in the database, and baslat() starts the service and hands back the key that later
// requests must carry. The same table answers the online question, so a reply depends on both the
// stored row and the table. The handler, the status callback and the queue pointer are static,
// shared by all tests of the program, and are therefore cleared before and after each one. A test
// that needs devices seeds them before it sends its first request.
struct TohumCihaz {
  const char *id;
  const char *kullanici;
  const char *ad;
  int katman;
  // Empty for c5: that device is missing from LIST and cannot be a SEND target, although it counts
  // as online.
  const char *token;
  // True for c4, which has a token and is still left out of LIST and of target matching.
  bool koptu;
  // Not stored in the database; the durumSor callback set in SetUp() reads it from the table.
  bool cevrimici;
};

// In insertion order (the order LIST answers in).
const TohumCihaz kCihazlar[] = {
    {"c1", "Veli", "Masa PC", 1, "t1", false, true},     {"c2", "veli", "Dizüstü", 1, "t2", false, false},
    {"c3", "ali", "Masa Laptop", 0, "t3", false, false}, {"c4", "ayse", "Tablet", 2, "t4", true, false},
    {"c5", "ayse", "Telefon", 2, "", false, true},       {"c6", "zeynep", "Oda", 2, "t6", false, false},
};

// Member order matters: ev comes first because db and kuyrukYolu build their paths from it, kapsam
// needs saat_, and kuyruk needs kuyrukYolu. Destruction runs the other way round, so the folder
// object outlives those that use its paths.
class KomutTesti : public ::testing::Test {
protected:
  test::GeciciEv ev;
  // A fixed start time in milliseconds, which lets the tests predict the ids and creation times of
  // queued sends.
  SahteSaat saat_{1'750'000'000'123};
  SaatKapsami kapsam{saat_};
  Veritabani db{ev.yol() + QStringLiteral("/kavilo.sqlite")};
  QString kuyrukYolu = ev.yol() + QStringLiteral("/bekleyen_gonderimler.json");
  BekleyenGonderimServisi kuyruk{kuyrukYolu};
  TekilSunucu sunucu;
  quint16 port = 0;

  // The handler stays null here; baslat() is what brings it in. Tests can so tell a service that
  // started from one that did not.
  void SetUp() override {
    sifirla();
    port = test::bosPort();
    ASSERT_TRUE(sunucu.dinle(port));
    KomutServisi::bekleyenler = &kuyruk;
    // Captures nothing and reads just the constant table, so it holds no reference to the fixture.
    // An id that is not in the table counts as offline.
    KomutServisi::durumSor = [](const Cihaz &c) {
      for (const TohumCihaz &t : kCihazlar)
        if (c.cihazId == QLatin1String(t.id))
          return t.cevrimici ? CihazBaglantiDurumu::lan : CihazBaglantiDurumu::yok;
      return CihazBaglantiDurumu::yok;
    };
  }
  // Runs before the members are destroyed, so the static pointer is null by the time kuyruk goes
  // away.
  void TearDown() override { sifirla(); }
  static void sifirla() {
    TekilCalismaServisi::komutIsleyici = nullptr;
    KomutServisi::durumSor = nullptr;
    KomutServisi::bekleyenler = nullptr;
  }

  // Saves the rows one after another in table order, because the expected LIST reply and the lists
  // of ambiguous targets rely on that order.
  void tohumla() {
    for (const TohumCihaz &t : kCihazlar) {
      auto c = CihazlarCompanion::insert(QLatin1String(t.id), QString::fromUtf8(t.ad));
      c.kullaniciAdi = QString::fromUtf8(t.kullanici);
      c.katman = t.katman;
      c.guvenToken = QLatin1String(t.token);
      c.eslesmeKoptu = t.koptu;
      c.platform = QStringLiteral("linux");
      test::tamamla(db.cihazlar().cihazKaydet(c));
    }
  }
  // Takes the key from the file, not from the service, as another local program would. It is
  // trimmed, so checks on the exact bytes have to read the file themselves. A file that cannot be
  // opened gives an empty string.
  QString baslat() {
    test::tamamla(KomutServisi::baslat(db));
    QFile f(KomutServisi::anahtarYolu());
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).trimmed() : QString();
  }
  // The whole reply, as text.
  QString iste(const QByteArray &satir) {
    // The newline ends the request. A missing reply is recorded as a failure and becomes an empty
    // string, so the caller's comparison goes on without reading an empty optional.
    const auto y = test::hamIstek(port, satir + '\n', 10000);
    EXPECT_TRUE(y.has_value()) << satir.constData();
    return y ? QString::fromUtf8(*y) : QString();
  }
  // Base64 keeps blanks and line ends out of the payload, so a device name such as "Masa PC"
  // cannot split the line. For example {"a":1} travels as eyJhIjoxfQ==.
  QString gonder(const QString &anahtar, const QJsonObject &yuk) {
    return iste("SEND " + anahtar.toLatin1() + ' ' + QJsonDocument(yuk).toJson(QJsonDocument::Compact).toBase64());
  }
  // Makes a real one-byte file and returns its full path, since SEND refuses a payload without an
  // existing file.
  QString dosya(const QString &ad) {
    const QString p = ev.yol() + u'/' + ad;
    QFile f(p);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    return p;
  }
  // A missing file and content that is not a JSON array both give an empty array, so isEmpty()
  // also holds when nothing was ever queued.
  QJsonArray kuyrukDosyasi() const {
    QFile f(kuyrukYolu);
    return f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll()).array() : QJsonArray();
  }
};

TEST_F(KomutTesti, AnahtarDosyasiBirKezOlusurSahibineAcikVeKorunur) {
  // The folder is not there either, so the start has to create it before the key.
  ASSERT_FALSE(QFileInfo::exists(QFileInfo(KomutServisi::anahtarYolu()).absolutePath()));
  const QString anahtar = baslat();
  EXPECT_EQ(KomutServisi::anahtarYolu(), ev.destek() + QStringLiteral("/komut.anahtar"));
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(anahtar).hasMatch()) << anahtar.toStdString();
  QFile f(KomutServisi::anahtarYolu());
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // Reads the raw bytes: baslat() trims and would hide a trailing newline.
  EXPECT_EQ(f.readAll().size(), 64) << "satır sonu yok";
  // The mask keeps the owner, group and other bits and drops Qt's separate "user" bits (0x0700),
  // which describe the current user. What remains must be exactly 0x6000, read and write for the
  // owner.
  EXPECT_EQ(QFileInfo(f).permissions() & 0x7077, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  ASSERT_TRUE(TekilCalismaServisi::komutIsleyici);

  // A second start reads the same key; the file is not rewritten.
  TekilCalismaServisi::komutIsleyici = nullptr;
  // The handler was cleared just before, so the LIST below works only if this second start
  // installed it again.
  EXPECT_EQ(baslat(), anahtar);
  EXPECT_TRUE(iste("LIST " + anahtar.toLatin1()).startsWith(QStringLiteral("LIST: ")));

  // A key written by hand is trimmed, kept as it is and made owner-only.
  TekilCalismaServisi::komutIsleyici = nullptr;
  {
    QFile el(KomutServisi::anahtarYolu());
    ASSERT_TRUE(el.open(QIODevice::WriteOnly | QIODevice::Truncate));
    el.write("  elle-yazilmis \n");
    el.close();
    el.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                      QFileDevice::ReadOther);
  }
  EXPECT_EQ(baslat(), QStringLiteral("elle-yazilmis"));
  QFile el(KomutServisi::anahtarYolu());
  ASSERT_TRUE(el.open(QIODevice::ReadOnly));
  // Trimming happens on the value in use; the blanks and the newline stay in the file byte for
  // byte.
  EXPECT_EQ(el.readAll(), QByteArray("  elle-yazilmis \n"));
  // Group and other had read rights (0x0044) before the start; none of their bits may be left
  // after it.
  EXPECT_EQ(QFileInfo(el).permissions() & 0x0077, 0);
  EXPECT_TRUE(iste("LIST elle-yazilmis").startsWith(QStringLiteral("LIST: ")));
}

TEST_F(KomutTesti, AnahtarHazirlanamazsaKomutlarHazirDegil) {
  // A folder at that path cannot be opened as a file for reading or writing, whatever rights the
  // user has.
  ASSERT_TRUE(QDir().mkpath(KomutServisi::anahtarYolu())); // a folder where the file goes
  test::GunlukYakalayici gunluk;
  test::tamamla(KomutServisi::baslat(db));
  // The failed start still completes, but leaves the handler null; the server then answers with
  // its own "not ready" error, whatever the key.
  EXPECT_FALSE(TekilCalismaServisi::komutIsleyici);
  EXPECT_TRUE(gunluk.iceriyor(QStringLiteral("KomutServisi: anahtar hazırlanamadı: ")));
  EXPECT_EQ(iste("LIST x"), QStringLiteral("ERR: komut sistemi hazır değil\n"));
}

TEST_F(KomutTesti, YanlisAnahtarNeyinYanlisOldugunuSoylemez) {
  tohumla();
  const QByteArray anahtar = baslat().toLatin1();
  // The payload names c2, a known device, but no files. With the right key the reply would be
  // about the files, so the refusals below must come from the key check.
  const QString yuk = QString::fromLatin1(
      QJsonDocument(QJsonObject{{"kisi", "veli\\dizüstü"}}).toJson(QJsonDocument::Compact).toBase64());
  // Covers a key one character short, one too long and in the wrong case, so neither a prefix
  // match nor a match that ignores case can pass. The lower-case "send" is still taken as the
  // command and reaches the key check.
  const QByteArray istekler[] = {
      "LIST yanlis",
      "LIST " + anahtar.left(63),
      "LIST " + anahtar + "0",
      "LIST " + anahtar.toUpper(),
      "LIST  " + anahtar, // two blanks: the key part is empty
      "SEND yanlis " + yuk.toLatin1(),
      "send " + anahtar.left(10) + " " + yuk.toLatin1(),
  };
  for (const QByteArray &istek : istekler)
    EXPECT_EQ(iste(istek), QStringLiteral("ERR: yetkisiz (anahtar uyuşmuyor)\n")) << istek.constData();
  EXPECT_TRUE(kuyrukDosyasi().isEmpty());
}

TEST_F(KomutTesti, ListeEslesmisCihazlarAnahtarSirasiyla) {
  tohumla();
  const QByteArray anahtar = baslat().toLatin1();
  // Compared as text because a parsed object would lose the order of the keys. c4 (broken pairing)
  // and c5 (no token) are absent, and c1 is the one marked online.
  const QString beklenen = QStringLiteral(
      "LIST: [{\"kullanici\":\"Veli\",\"cihaz\":\"Masa PC\",\"katman\":1,\"platform\":\"linux\",\"cevrimici\":true},"
      "{\"kullanici\":\"veli\",\"cihaz\":\"Dizüstü\",\"katman\":1,\"platform\":\"linux\",\"cevrimici\":false},"
      "{\"kullanici\":\"ali\",\"cihaz\":\"Masa Laptop\",\"katman\":0,\"platform\":\"linux\",\"cevrimici\":false},"
      "{\"kullanici\":\"zeynep\",\"cihaz\":\"Oda\",\"katman\":2,\"platform\":\"linux\",\"cevrimici\":false}]\n");
  EXPECT_EQ(iste("LIST " + anahtar), beklenen);
  // The command word may be in lower case, and a further word after the key does not change the
  // reply.
  EXPECT_EQ(iste("list " + anahtar + " fazlasi"), beklenen);
  EXPECT_EQ(iste("LIST " + anahtar + " "), beklenen) << "the guard trims the line";
}

struct HedefDurumu {
  const char *ad;
  // A QJsonValue and not a string, so that Undefined can stand for a payload without this key.
  QJsonValue kisi;
  // Without the closing newline, which the test adds.
  QString yanit;
  const char *kuyrukCihazi; // the device a queued send goes to, or none
};

// GoogleTest finds this through the namespace of the type, so both must stay in the same one. It
// prints the case name instead of the raw bytes of the struct.
void PrintTo(const HedefDurumu &d, std::ostream *os) { *os << d.ad; }

class KomutHedefTablosu : public KomutTesti, public ::testing::WithParamInterface<HedefDurumu> {};

TEST_P(KomutHedefTablosu, HedefEslesmesi) {
  const HedefDurumu &d = GetParam();
  tohumla();
  const QString anahtar = baslat();
  const QString var = dosya(QStringLiteral("foto.jpg"));
  // One real file among a missing path, a number and a folder. The send still goes through, and
  // foto.jpg alone may reach the queue.
  QJsonObject yuk{{"dosyalar", QJsonArray{var, ev.yol() + QStringLiteral("/yok.jpg"), 7, ev.yol()}}};
  if (!d.kisi.isUndefined())
    yuk.insert(QStringLiteral("kisi"), d.kisi);
  EXPECT_EQ(gonder(anahtar, yuk), d.yanit + u'\n');

  const QJsonArray kuyrukta = kuyrukDosyasi();
  // No queue device means an error reply, for an online target too, and then nothing may have been
  // written.
  if (!d.kuyrukCihazi) {
    EXPECT_TRUE(kuyrukta.isEmpty());
    return;
  }
  ASSERT_EQ(kuyrukta.size(), 1);
  const QJsonObject g = kuyrukta[0].toObject();
  const QString cihaz = QLatin1String(d.kuyrukCihazi);
  // Microseconds since the epoch (of the clock's millisecond), an underscore, the device.
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^1750000000123[0-9]{3}_") + cihaz + u'$')
                  .match(g.value("id").toString())
                  .hasMatch())
      << g.value("id").toString().toStdString();
  EXPECT_EQ(g.value("dosyalar").toArray(), QJsonArray{var});
  EXPECT_EQ(g.value("cihazId").toString(), cihaz);
  EXPECT_TRUE(g.value("kullaniciId").isNull());
  // Cuts the name out of the reply: "KUYRUK: " is 8 characters long. For veli\Dizüstü the suffix
  // starts at 20, so 20 - 8 = 12 characters are taken, which is the whole name.
  EXPECT_EQ(g.value("ad").toString(), d.yanit.mid(8, d.yanit.indexOf(QStringLiteral(" çevrimdışı")) - 8));
  EXPECT_EQ(QDateTime::fromString(g.value("olusturma").toString(), Qt::ISODateWithMs), saat_.simdi());
}

// The leading blank separates it from the device name, and its first word is where the test above
// cuts that name out.
const QString kKuyrukSonu = QStringLiteral(" çevrimdışı; çevrimiçi olunca gönderilecek (karşıda onay çıkar)");
const QString kBulunamadi = QStringLiteral(" eşleşmiş cihazlarda bulunamadı (kavilo cihazlar ile bak)");
const QString kBirdenCok = QStringLiteral(" birden çok cihaza uyuyor: ");

// A target is user\device; a slash and "@" signs work too, case is ignored and part of a device
// name is enough. "masa" fits both Masa PC and Masa Laptop and is refused, while "ali\dizüstü"
// finds nothing because the user must fit as well. Without a device part, "veli\" means all
// devices of that user, and a missing target fits all four paired devices. Replies show the stored
// names, but errors about matching quote the target as it was typed.
INSTANTIATE_TEST_SUITE_P(
    Komut, KomutHedefTablosu,
    ::testing::Values(
        HedefDurumu{"kullaniciVeCihaz", "veli\\Dizüstü", "KUYRUK: veli\\Dizüstü" + kKuyrukSonu, "c2"},
        HedefDurumu{"egikCizgiKucukHarfVeAt", "@VELI/@dizü", "KUYRUK: veli\\Dizüstü" + kKuyrukSonu, "c2"},
        HedefDurumu{"boslukluHedef", "  Veli\\dizüstü ", "KUYRUK: veli\\Dizüstü" + kKuyrukSonu, "c2"},
        HedefDurumu{"kullaniciAdiTekBasina", "@Ali", "KUYRUK: ali\\Masa Laptop" + kKuyrukSonu, "c3"},
        HedefDurumu{"kullanicininTumCihazlari", "veli\\",
                    "ERR: \"veli\\\"" + kBirdenCok + "Veli\\Masa PC, veli\\Dizüstü", nullptr},
        HedefDurumu{"cihazAdiParcasi", "masa", "ERR: \"masa\"" + kBirdenCok + "Veli\\Masa PC, ali\\Masa Laptop",
                    nullptr},
        HedefDurumu{"hedefYok", QJsonValue::Undefined,
                    "ERR: \"\"" + kBirdenCok + "Veli\\Masa PC, veli\\Dizüstü, ali\\Masa Laptop, zeynep\\Oda", nullptr},
        HedefDurumu{"kopmusEslesme", "tablet", "ERR: \"tablet\"" + kBulunamadi, nullptr},
        HedefDurumu{"tokensiz", "ayse\\telefon", "ERR: \"ayse\\telefon\"" + kBulunamadi, nullptr},
        HedefDurumu{"baskaKullanicininCihazi", "ali\\dizüstü", "ERR: \"ali\\dizüstü\"" + kBulunamadi, nullptr},
        HedefDurumu{"cevrimiciAktarimYok", "veli\\masa",
                    "ERR: internet dosya aktarım servisi yok; Veli\\Masa PC çevrimiçi ama dosyalar gönderilemiyor",
                    nullptr}));

TEST_F(KomutTesti, GonderimHatalari) {
  tohumla();
  const QByteArray anahtar = baslat().toLatin1();
  // Both the target and the files are bad here. The reply is about the files, which fixes the
  // order: files are checked before the target.
  const QByteArray yok =
      QJsonDocument(QJsonObject{{"kisi", "bulunmayan"}, {"dosyalar", QJsonArray{ev.yol() + "/yok.jpg", ev.yol()}}})
          .toJson(QJsonDocument::Compact)
          .toBase64();
  // The payload is checked in steps, each with its own error: base64, UTF-8, JSON, then being an
  // object. With two blanks after the key the payload part is empty, which passes as base64 and
  // fails as JSON. With no payload part at all, the line counts as an unknown command.
  const struct {
    QByteArray istek;
    QString yanit; // the whole reply, or its start when it ends in "…"
  } durumlar[] = {
      {"SEND " + anahtar + " " + yok, "ERR: gönderilecek var olan dosya yok"},
      {"SEND " + anahtar + " " + QByteArray("{\"kisi\":\"veli\\\\dizüstü\"}").toBase64(),
       "ERR: gönderilecek var olan dosya yok"},
      {"SEND " + anahtar + " !!yok!!", "ERR: yük base64 değil"},
      {"SEND " + anahtar + "  " + yok, "ERR: yük JSON değil: …"},
      {"SEND " + anahtar + " " + QByteArray("[1,2]").toBase64(), "ERR: yük bir JSON nesnesi değil"},
      {"SEND " + anahtar + " " + QByteArray("{\"kisi\":\"\xff\xfe\"}").toBase64(), "ERR: yük UTF-8 değil"},
      {"SEND " + anahtar, "ERR: bilinmeyen komut"},
  };
  for (const auto &d : durumlar) {
    const QString y = iste(d.istek);
    // The JSON parser's own message follows the prefix, so only the start is compared, plus a
    // single newline at the very end. The mark is one QChar, hence chopped(1).
    if (d.yanit.endsWith(u'…'))
      EXPECT_TRUE(y.startsWith(d.yanit.chopped(1)) && y.endsWith(u'\n') && y.count(u'\n') == 1)
          << d.istek.constData() << " → " << y.toStdString();
    else
      EXPECT_EQ(y, d.yanit + u'\n') << d.istek.constData();
  }
  EXPECT_TRUE(kuyrukDosyasi().isEmpty());
}

TEST_F(KomutTesti, CevrimdisiGonderimlerSirayla) {
  tohumla();
  const QString anahtar = baslat();
  const QString a = dosya(QStringLiteral("a.jpg"));
  const QString b = dosya(QStringLiteral("b.jpg"));
  test::GunlukYakalayici gunluk;
  // Two sends in the same millisecond get two ids; the online one is refused, said once.
  EXPECT_TRUE(gonder(anahtar, {{"kisi", "veli\\dizüstü"}, {"dosyalar", QJsonArray{a}}, {"bekle", 0}})
                  .startsWith(QStringLiteral("KUYRUK: ")));
  for (int i = 0; i < 2; ++i)
    EXPECT_TRUE(gonder(anahtar, {{"kisi", "Masa PC"}, {"dosyalar", QJsonArray{a}}})
                    .startsWith(QStringLiteral("ERR: internet dosya aktarım servisi yok")));
  EXPECT_TRUE(gonder(anahtar, {{"kisi", "zeynep\\"}, {"dosyalar", QJsonArray{b, a}}})
                  .startsWith(QStringLiteral("KUYRUK: zeynep\\Oda")));
  // Four sends were made, but the two to the online device were refused and must leave no entry.
  const QJsonArray k = kuyrukDosyasi();
  ASSERT_EQ(k.size(), 2);
  // The device ids in the table hold no underscore, so the split gives exactly the time and the
  // device.
  const QStringList id0 = k[0].toObject().value("id").toString().split(u'_');
  const QStringList id1 = k[1].toObject().value("id").toString().split(u'_');
  ASSERT_EQ(id0.size(), 2);
  ASSERT_EQ(id1.size(), 2);
  EXPECT_EQ(id0[1], QStringLiteral("c2"));
  EXPECT_EQ(id1[1], QStringLiteral("c6"));
  // Dividing the microseconds by 1000 gives back the clock's millisecond.
  EXPECT_EQ(id0[0].toLongLong() / 1000, 1750000000123);
  // The fake clock stands still between the sends, so the id has to move on by itself: after
  // 1750000000123000, for example, comes 1750000000123001.
  EXPECT_EQ(id1[0].toLongLong(), id0[0].toLongLong() + 1) << "the same millisecond, another id";
  // The files keep the order of the request, not an alphabetical one.
  EXPECT_EQ(k[1].toObject().value("dosyalar").toArray(), (QJsonArray{b, a}));
  // Said once in the process (an earlier test of this program may have said it already).
  EXPECT_LE(gunluk.satirlar().filter(QStringLiteral("KomutServisi: internet dosya aktarım servisi yok")).size(), 1);
  // The service's own list holds them as well: a pass hands them over in that order.
  ASSERT_EQ(kuyruk.gonderimler().deger().size(), 2);
}

} // namespace

// A queue file that cannot be written: SEND answers an error instead of "KUYRUK", the send
// waits in memory, and the next write that succeeds keeps both.
TEST_F(KomutTesti, KuyrukYazilamazsaHataVeBellekteBekler) {
  tohumla();
  const QString anahtar = baslat();
  const QString a = dosya(QStringLiteral("a.jpg"));
  // The queue's folder is taken by a file: no one (root included) can make it.
  const QString engel = ev.yol() + QStringLiteral("/engel");
  // The temporary QFile closes at the end of the statement and leaves an empty file, so no folder
  // of that name can be made.
  QFile(engel).open(QIODevice::WriteOnly);
  const QString yol = engel + QStringLiteral("/bekleyen_gonderimler.json");
  BekleyenGonderimServisi yazilamaz{yol};
  // Replaces the fixture's queue before the first send; TearDown() sets the static pointer back to
  // null.
  KomutServisi::bekleyenler = &yazilamaz;
  test::GunlukYakalayici gunluk;
  EXPECT_EQ(gonder(anahtar, {{"kisi", "veli\\dizüstü"}, {"dosyalar", QJsonArray{a}}}),
            QStringLiteral("ERR: gönderim kuyruğa yazılamadı; veli\\Dizüstü çevrimdışı, gönderim yalnız bu oturumda "
                           "bekliyor\n"));
  // The send is kept although the write failed, which is what the reply promises for this session.
  ASSERT_EQ(yazilamaz.gonderimler().deger().size(), 1);
  EXPECT_EQ(yazilamaz.gonderimler().deger()[0].cihazId, QStringLiteral("c2"));
  EXPECT_FALSE(QFileInfo::exists(yol));
  EXPECT_TRUE(gunluk.iceriyor(QStringLiteral("BekleyenGonderim: kaydet hata")))
      << gunluk.satirlar().join(u'\n').toStdString();

  // The folder can be written again: the next send is answered as queued and the file
  // holds both.
  ASSERT_TRUE(QFile::remove(engel));
  ASSERT_TRUE(QDir().mkpath(engel));
  EXPECT_TRUE(gonder(anahtar, {{"kisi", "zeynep\\"}, {"dosyalar", QJsonArray{a}}})
                  .startsWith(QStringLiteral("KUYRUK: zeynep\\Oda")));
  // Opened by hand because kuyrukDosyasi() reads the path of the fixture's own queue.
  QFile f(yol);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QJsonArray k = QJsonDocument::fromJson(f.readAll()).array();
  // One successful write stores the whole list, so the earlier send to c2 is in the file too,
  // ahead of the new one to c6.
  ASSERT_EQ(k.size(), 2);
  EXPECT_EQ(k[0].toObject().value("cihazId").toString(), QStringLiteral("c2"));
  EXPECT_EQ(k[1].toObject().value("cihazId").toString(), QStringLiteral("c6"));
}
