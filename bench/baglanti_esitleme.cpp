// Link sync and the link folder mirror at their largest, each beside a reference from
// the same run:
//  - the export of 6000 links and 20 000 deletion records, encoded as the peer receives
//    it, against the sqlite3 shell writing the same rows with json_group_array;
//  - its merge into another device's 6000 links (3000 changed there later, 1000 deleted,
//    1000 new to it) against the sqlite3 shell applying the same writes in one
//    transaction on a copy of that database, with the event loop's longest stall while
//    the merge runs;
//  - the mirror's first pass over 6000 links into an empty folder against a bare loop
//    writing the same 6000 texts to temporaries renamed over their names, and an
//    unchanged pass against `ls -f` of the folder.

#include "kabuk.h"
#include "olay_dongusu.h"

#include "platform/saat_dilimi.h"
#include "platform/tercih_deposu.h"
#include "servisler/baglantilar/baglanti_degisim_kaydi.h"
#include "servisler/baglantilar/baglanti_esitleme_servisi.h"
#include "servisler/baglantilar/baglanti_klasor_servisi.h"
#include "veritabani/baglanti_sorgulari.h"
#include "veritabani/tablolar.h"
#include "veritabani/veritabani.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <cstdio>
#include <vector>

using namespace kavilo;

namespace {

constexpr int kBaglanti = 6000;
constexpr int kSilinen = 20000;
constexpr int kDegisen = 3000;
constexpr int kSilinenOrtak = 1000; // the peer deleted these of the other device's links
constexpr qint64 kEski = 1'700'000'000'000;
constexpr qint64 kYeni = kEski + 86'400'000;

QString uuid(char on, int i) {
  return QStringLiteral("%1%2-0000-4000-8000-000000000000").arg(QChar(on)).arg(i, 7, 10, QChar(u'0'));
}

// The links of a device: `ortak` shared ones (U…), then `yeni` of its own (N…).
QCoro::Task<void> doldur(Veritabani &v, int ortak, int yeni) {
  auto is = [ortak, yeni](vt::SqlBaglantisi &b) {
    const QDateTime an = QDateTime::fromMSecsSinceEpoch(kEski);
    auto ekle = [&](const QString &u, int i) {
      auto c = BaglantilarCompanion::insert(u, QStringLiteral("https://site.example/yol/%1?q=%1").arg(i), an);
      c.baslik = QStringLiteral("Bağlantı başlığı %1").arg(i);
      c.tur = QStringLiteral("sayfa");
      c.logo = QStringLiteral("https://logo.example/%1.png").arg(i);
      b.ekle(c);
    };
    for (int i = 0; i < ortak; ++i)
      ekle(uuid('U', i), i);
    for (int i = 0; i < yeni; ++i)
      ekle(uuid('N', i), 100'000 + i);
  };
  co_await v.islem(std::move(is));
}

// The peer's change log: its shared links 0…2999 renamed later, deletions of the other
// device's links 5000…5999 and of 19 000 links it never had.
QCoro::Task<void> gunlukDoldur(Veritabani &v, BaglantiDegisimKaydi &k) {
  for (int i = 0; i < kDegisen; ++i) {
    BaglantiSorgulari::BaglantiGuncellemesi g;
    g.baslik = QStringLiteral("Yeni başlık %1").arg(i);
    co_await v.baglantilar().baglantiGuncelle(i + 1, g);
  }
  for (int i = 0; i < kDegisen; ++i)
    k.degisim.insert(uuid('U', i), kYeni);
  for (int i = 0; i < kSilinenOrtak; ++i)
    k.silinen.insert(uuid('U', kBaglanti - kSilinenOrtak + i), kYeni);
  for (int i = 0; k.silinen.size() < kSilinen; ++i)
    k.silinen.insert(uuid('S', i), kYeni);
}

double lsSuresi(const QString &klasor) {
  QProcess p;
  p.setStandardOutputFile(QProcess::nullDevice());
  QElapsedTimer t;
  t.start();
  p.start(QStringLiteral("ls"), {QStringLiteral("-f"), klasor});
  if (!p.waitForFinished(60'000) || p.exitCode() != 0)
    return -1;
  return t.nsecsElapsed() / 1e6;
}

// The bare reference of a pass: each text to a temporary in the folder, renamed over its
// name.
double yazVeAdlandir(const QString &klasor, const QHash<QString, QByteArray> &metinler) {
  QElapsedTimer t;
  t.start();
  for (auto i = metinler.begin(); i != metinler.end(); ++i) {
    const QByteArray hedef = QFile::encodeName(klasor + u'/' + i.key());
    const QByteArray gecici = hedef + ".tmp";
    const int fd = ::open(gecici.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, i.value().constData(), size_t(i.value().size())) != i.value().size())
      return -1;
    ::close(fd);
    if (::rename(gecici.constData(), hedef.constData()) != 0)
      return -1;
  }
  return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char **argv) {
  platform::yerelSaatDiliminiSabitle(); // as the program does, before any local time
  QTemporaryDir ev;
  if (!ev.isValid())
    return 1;
  bench::evKur(ev);
  QCoreApplication uygulama(argc, argv);

  // ---- The export on the peer (A).
  TercihDeposu aDepo(ev.filePath(QStringLiteral("a.json")));
  auto aKayit = std::make_shared<BaglantiDegisimKaydi>(aDepo);
  Veritabani a(ev.filePath(QStringLiteral("a.sqlite")));
  bench::tamamla(aKayit->yukle());
  bench::tamamla(doldur(a, kBaglanti - kSilinenOrtak, kSilinenOrtak));
  bench::tamamla(gunlukDoldur(a, *aKayit));
  BaglantiDegisimKaydi::ornekAyarla(aKayit);

  // The references: the shell's query over the rows alone, which leaves out the 20 000
  // deletion records the export carries, and the same query beside one of them, kept in a
  // table of a copy: the second holds what the export holds.
  const QString jsonBetik = QStringLiteral(
      "SELECT json_group_array(json_object('u',uuid,'a',adres,'b',baslik,'t',tur,'l',logo,'k',kaynak,"
      "'o',olusturma,'p',liste_id,'m',olusturma)) FROM (SELECT * FROM baglantilar ORDER BY id LIMIT 6000);\n");
  const QString tamDb = ev.filePath(QStringLiteral("a-silinen.sqlite"));
  if (!QFile::copy(ev.filePath(QStringLiteral("a.sqlite")), tamDb))
    return 1;
  {
    QString kurulum;
    QTextStream k(&kurulum);
    k << "CREATE TABLE silinen (u TEXT PRIMARY KEY, m INTEGER);\nBEGIN;\n";
    for (auto i = aKayit->silinen.begin(); i != aKayit->silinen.end(); ++i)
      k << "INSERT INTO silinen VALUES ('" << i.key() << "'," << i.value() << ");\n";
    k << "COMMIT;\n";
    k.flush();
    if (bench::kabukSuresi(tamDb, kurulum, ev.filePath(QStringLiteral("silinen.sql"))) < 0)
      return 1;
  }
  const QString tamBetik = QStringLiteral(
      "SELECT json_object('ogeler',(SELECT json_group_array(json_object('u',uuid,'a',adres,'b',baslik,'t',tur,"
      "'l',logo,'k',kaynak,'o',olusturma,'p',liste_id,'m',olusturma)) FROM (SELECT * FROM baglantilar ORDER BY id "
      "LIMIT 6000)),'silinen',(SELECT json_group_array(json_object('u',u,'m',m)) FROM (SELECT * FROM silinen ORDER "
      "BY u)));\n");
  // The export and both references in turn, medians of 5: one sample of tens of
  // milliseconds is much of the machine's other work.
  QElapsedTimer t;
  t.start();
  QByteArray belge;
  std::vector<double> disalar, jsonlar, tamlar;
  for (int i = 0; i < 5; ++i) {
    t.restart();
    BaglantiDisaAktarimi d = bench::tamamla(BaglantiEsitlemeServisi::disaAktar(a));
    belge = bench::tamamla(BaglantiEsitlemeServisi::belgeYaz(std::move(d)));
    disalar.push_back(t.nsecsElapsed() / 1e6);
    jsonlar.push_back(
        bench::kabukSuresi(ev.filePath(QStringLiteral("a.sqlite")), jsonBetik, ev.filePath(QStringLiteral("json.sql"))));
    tamlar.push_back(bench::kabukSuresi(tamDb, tamBetik, ev.filePath(QStringLiteral("tam.sql"))));
  }
  for (auto *v : {&disalar, &jsonlar, &tamlar})
    std::sort(v->begin(), v->end());
  if (jsonlar.front() < 0 || tamlar.front() < 0)
    return 1;
  const double disaMs = disalar[2], jsonMs = jsonlar[2], tamMs = tamlar[2];
  // Its shares: the rows read, the export built, its text written.
  t.restart();
  const std::vector<Baglanti> aSatirlar = bench::tamamla(a.baglantilar().tumBaglantilarListe());
  const double okumaMs = t.nsecsElapsed() / 1e6;
  t.restart();
  BaglantiDisaAktarimi d2 = baglanti_esitleme::disaAktarimKur(aSatirlar, aKayit->degisim, aKayit->silinen, {});
  const double kurmaMs = t.nsecsElapsed() / 1e6;
  t.restart();
  const QByteArray belge2 = baglanti_esitleme::belgeYaz(d2);
  const double yazmaMs = t.nsecsElapsed() / 1e6;
  std::printf("dışa aktarma, %d bağlantı ve %d silme kaydı, kodlanmış (%lld bayt; 5 kezin ortancası): kavilo %.1f ms, "
              "sqlite3 json_group_array (yalnız satırlar) %.1f ms, oran %.2f (hedef ≤ 2); dışa aktarımın taşıdığı "
              "satırlar ve silme kayıtları %.1f ms, oran %.2f; payları: satırlar %.1f ms, kurma %.1f ms, metin %.1f ms "
              "(%lld bayt)\n",
              kBaglanti, kSilinen, static_cast<long long>(belge.size()), disaMs, jsonMs, disaMs / jsonMs, tamMs,
              disaMs / tamMs, okumaMs, kurmaMs, yazmaMs, static_cast<long long>(belge2.size()));

  // ---- Its merge on the other device (B).
  const QString bYolu = ev.filePath(QStringLiteral("b.sqlite"));
  {
    Veritabani b(bYolu);
    bench::tamamla(doldur(b, kBaglanti, 0));
  }
  const QString kabukDb = ev.filePath(QStringLiteral("kabuk.sqlite"));
  if (!QFile::copy(bYolu, kabukDb))
    return 1;
  TercihDeposu bDepo(ev.filePath(QStringLiteral("b.json")));
  auto bKayit = std::make_shared<BaglantiDegisimKaydi>(bDepo);
  bench::tamamla(bKayit->yukle());
  BaglantiDegisimKaydi::ornekAyarla(bKayit);
  Veritabani b(bYolu);
  b.baglantilar().baglantiDegisimAlicisiAyarla(bKayit);
  bench::tamamla(b.kullaniciSurumu());
  QJsonObject veri = QJsonDocument::fromJson(belge).object();
  bench::DonguNabzi nabiz;
  nabiz.basla();
  t.restart();
  const int n = bench::tamamla(BaglantiEsitlemeServisi::birlestir(b, std::move(veri)));
  const double birlesmeMs = t.nsecsElapsed() / 1e6;
  const double takilmaMs = nabiz.durMs();

  // The same writes for the shell: the rows the merge left, against the copy.
  const std::vector<Baglanti> sonra = bench::tamamla(b.baglantilar().tumBaglantilarListe());
  QString betik;
  QTextStream s(&betik);
  s << "BEGIN;\n";
  for (int i = 0; i < kSilinenOrtak; ++i)
    s << "DELETE FROM baglantilar WHERE uuid = '" << uuid('U', kBaglanti - kSilinenOrtak + i) << "';\n";
  for (const Baglanti &r : sonra) {
    if (r.uuid.startsWith(u'N')) {
      auto c = BaglantilarCompanion::insert(r.uuid, r.adres, r.olusturma);
      c.baslik = r.baslik;
      c.tur = r.tur;
      c.logo = r.logo;
      c.kaynak = r.kaynak;
      QStringList adlar, degerler;
      for (const auto &[ad, deger] : vt::sutunHaritasi<BaglantilarTable>(c)) {
        adlar << QString::fromUtf8(ad);
        degerler << bench::sqlLiterali(deger);
      }
      s << "INSERT INTO baglantilar (" << adlar.join(u',') << ") VALUES (" << degerler.join(u',') << ");\n";
    } else if (r.baslik.startsWith(QStringLiteral("Yeni"))) {
      s << "UPDATE baglantilar SET adres = " << bench::sqlLiterali(r.adres) << ", baslik = "
        << bench::sqlLiterali(r.baslik) << ", tur = " << bench::sqlLiterali(r.tur)
        << ", logo = " << bench::sqlLiterali(r.logo) << ", kaynak = " << bench::sqlLiterali(r.kaynak)
        << ", liste_id = NULL WHERE uuid = '" << r.uuid << "';\n";
    }
  }
  s << "COMMIT;\n";
  s.flush();
  const double kabukMs = bench::kabukSuresi(kabukDb, betik, ev.filePath(QStringLiteral("birlesme.sql")));
  if (kabukMs < 0)
    return 1;
  std::printf("birleştirme, %d bağlantılı veritabanına (%d değişen, %d silinen, %d yeni; %d değişiklik, %zu satır "
              "kaldı): kavilo %.1f ms, sqlite3 kabuğu tek işlemde %.1f ms, oran %.2f (hedef ≤ 2); olay döngüsünün "
              "en uzun takılması %.1f ms (hedef < 16.7)\n",
              kBaglanti, kDegisen, kSilinenOrtak, kSilinenOrtak, n, sonra.size(), birlesmeMs, kabukMs,
              birlesmeMs / kabukMs, takilmaMs);

  // ---- The mirror of B's 6000 links. First passes, each into a sync folder of its own
  // by a service of its own, in turn with the bare loop writing the same texts into a
  // fresh folder, medians of 3: most of either is the file system making 6000 files,
  // whose cost moves with what the machine deleted lately.
  struct Ayna {
    QTemporaryDir kok;
    std::unique_ptr<TercihDeposu> depo;
    std::unique_ptr<BaglantiKlasorServisi> servis;
  };
  std::vector<std::unique_ptr<Ayna>> aynalar;
  std::vector<std::unique_ptr<QTemporaryDir>> yalinlar;
  std::vector<double> ilkler, yalinSureleri;
  QString ayna;
  QHash<QString, QByteArray> metinler;
  for (int i = 0; i < 3; ++i) {
    auto y = std::make_unique<Ayna>();
    y->depo = std::make_unique<TercihDeposu>(ev.filePath(QStringLiteral("k%1.json").arg(i)));
    y->servis = std::make_unique<BaglantiKlasorServisi>(y->depo.get());
    const QString kok = y->kok.path();
    bench::tamamla(y->servis->baslat(b, [kok] { return kok; }));
    t.restart();
    bench::tamamla(y->servis->yaz());
    ilkler.push_back(t.nsecsElapsed() / 1e6);
    if (i == 0) {
      for (const QString &ad : QDir(kok).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        ayna = kok + u'/' + ad;
      for (const QString &ad : QDir(ayna).entryList(QDir::Files)) {
        QFile f(ayna + u'/' + ad);
        if (f.open(QIODevice::ReadOnly))
          metinler.insert(ad, f.readAll());
      }
    }
    aynalar.push_back(std::move(y));
    yalinlar.push_back(std::make_unique<QTemporaryDir>());
    yalinSureleri.push_back(yazVeAdlandir(yalinlar.back()->path(), metinler));
  }
  std::sort(ilkler.begin(), ilkler.end());
  std::sort(yalinSureleri.begin(), yalinSureleri.end());
  const double ilkMs = ilkler[1];
  const double yalinMs = yalinSureleri.front() < 0 ? -1 : yalinSureleri[1];
  BaglantiKlasorServisi &k = *aynalar.front()->servis;
  // The unchanged pass and its reference, alternating, medians of 9: one sample of a few
  // milliseconds is mostly the machine's other work.
  std::vector<double> degismeyenler, lsler;
  for (int i = 0; i < 9; ++i) {
    t.restart();
    bench::tamamla(k.yaz());
    degismeyenler.push_back(t.nsecsElapsed() / 1e6);
    lsler.push_back(lsSuresi(ayna));
  }
  // Where an unchanged pass goes: the read of the rows it compares.
  std::vector<double> okumalar;
  for (int i = 0; i < 9; ++i) {
    t.restart();
    const std::vector<Baglanti> satirlar = bench::tamamla(b.baglantilar().tumBaglantilarListe());
    okumalar.push_back(t.nsecsElapsed() / 1e6);
  }
  std::sort(okumalar.begin(), okumalar.end());
  std::sort(degismeyenler.begin(), degismeyenler.end());
  std::sort(lsler.begin(), lsler.end());
  const double degismeyenMs = degismeyenler[4];
  const double lsMs = lsler.front() < 0 ? -1 : lsler[4];
  if (yalinMs < 0 || lsMs < 0)
    return 1;
  std::printf("ayna, ilk geçiş %lld dosya (3 kezin ortancası): kavilo %.1f ms, yalın yaz-ve-adlandır döngüsü %.1f ms, oran %.2f (hedef ≤ "
              "1.5)\n",
              static_cast<long long>(metinler.size()), ilkMs, yalinMs, ilkMs / yalinMs);
  std::printf("ayna, değişmeyen geçiş %lld dosya (9 kezin ortancası): kavilo %.1f ms, ls -f %.1f ms, oran %.2f (hedef "
              "≤ 3); bunun %.1f ms'si satırların okunması\n",
              static_cast<long long>(metinler.size()), degismeyenMs, lsMs, degismeyenMs / lsMs, okumalar[4]);
  // The log goes before the store it keeps to.
  BaglantiDegisimKaydi::ornekAyarla(nullptr);
  return 0;
}
