/*
 * Runs KlasorIzleyici against real folders in temporary directories. The tests of live watching
 * start a watcher on a root, attach a Kayit to its event stream, change the disk and then wait for
 * the matching event. Nothing is read while the event loop stands still, so changes made in a row
 * pile up in the kernel queue until the next wait. To show that something is not reported, a test
 * first waits for an event that comes later, then looks through what was recorded.
 */
#include "destek/test_ortami.h"
#include "platform/klasor_izleyici.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

using namespace kavilo;
using T = KlasorOlayTuru;

namespace {

constexpr int kSure = 2000;

// Append creates a missing file and keeps the content of an existing one, so the first call on a
// path yields a creation and the next one a change. The ASSERT leaves only this helper; the
// calling test goes on after a failed open.
void yaz(const QString &yol, const QByteArray &veri = "x") {
  QFile f(yol);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Append)) << yol.toStdString();
  f.write(veri);
}

// Everything one watcher delivers.
class Kayit {
public:
  // Both callbacks capture this, so the object has to stay where it was built. Only
  // KlasorIzlemeHatasi is turned into text; another exception type would leave the callback
  // instead of being recorded.
  explicit Kayit(KlasorIzleyici &iz) {
    abonelik_ = iz.olaylar().dinle(
        &iz, [this](const KlasorOlayi &o) { olaylar.push_back(o); },
        [this](std::exception_ptr e) {
          try {
            std::rethrow_exception(e);
          } catch (const KlasorIzlemeHatasi &h) {
            hatalar.push_back(QString::fromStdString(h.what()));
          }
        });
  }

  // An empty yol counts the events of that type under every path. Only the new path is compared,
  // so a move is not found under its old name.
  int say(T tur, const QString &yol = {}) const {
    int n = 0;
    for (const auto &o : olaylar)
      if (o.tur == tur && (yol.isEmpty() || o.yol == yol))
        ++n;
    return n;
  }
  // Looks at everything recorded since construction, so an event that came before the call
  // satisfies it too. To wait for a second event of the same type and path, compare say() with the
  // expected count instead.
  bool bekle(T tur, const QString &yol) const {
    return test::bekleKadar([&] { return say(tur, yol) > 0; }, kSure);
  }
  // Unlike say(), this takes any event type and the old path of a move as well, which makes it the
  // stricter check that a path was never mentioned.
  bool yolGeldiMi(const QString &yol) const {
    for (const auto &o : olaylar)
      if (o.yol == yol || o.eskiYol == yol)
        return true;
    return false;
  }

  // Kept in order of delivery; tests rely on front() and back() being the first and the latest
  // event.
  std::vector<KlasorOlayi> olaylar;
  QStringList hatalar;

private:
  // Declared after the two lists, so it is destroyed before the lists its callbacks write to.
  Abonelik abonelik_;
};

// A failed start is recorded with its reason but does not stop the test, so callers still have to
// check the pointer before using it.
std::unique_ptr<KlasorIzleyici> izle(const QString &kok, KlasorIzleyiciSecenekleri s = {}) {
  QString hata;
  auto iz = KlasorIzleyici::baslat(kok, &hata, std::move(s));
  EXPECT_TRUE(iz) << hata.toStdString();
  return iz;
}

// Log lines written while it lives.
class LogYakalayici {
public:
  // qInstallMessageHandler takes a plain function pointer, so the handler cannot capture this; the
  // lines therefore go to a static list, emptied here for each new catcher. The previous handler
  // is not called, so messages do not reach it meanwhile.
  LogYakalayici() {
    satirlar_().clear();
    onceki_ = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext &, const QString &m) { satirlar_().push_back(m); });
  }
  ~LogYakalayici() { qInstallMessageHandler(onceki_); }
  // Counts lines, not occurrences: a line holding the text twice still counts once.
  int say(const QString &parca) const {
    int n = 0;
    for (const auto &s : satirlar_())
      n += s.contains(parca) ? 1 : 0;
    return n;
  }

private:
  static QStringList &satirlar_() {
    static QStringList l;
    return l;
  }
  QtMessageHandler onceki_ = nullptr;
};

} // namespace

TEST(KlasorIzleyici, GizliAdVeGizliOlay) {
  struct Durum {
    const char *yol;
    bool gizli;
  };
  // Only the last component decides: /a/.gizli/foto.jpg is not hidden although its folder is. A
  // trailing slash is passed over, so /a/.gizli/ still counts, and a dot at the end of a name
  // means nothing.
  for (const Durum &d :
       {Durum{"/a/.kavilo_fihrist.json", true}, Durum{"/a/foto.jpg", false}, Durum{"/a/.gizli/foto.jpg", false},
        Durum{"/a/.gizli", true}, Durum{"/a/.gizli/", true}, Durum{".x", true}, Durum{"x", false}, Durum{"", false},
        Durum{"/", false}, Durum{"/a/b.", false}})
    EXPECT_EQ(gizliAdMi(QString::fromUtf8(d.yol)), d.gizli) << d.yol;

  EXPECT_TRUE(gizliDosyaOlayiMi({T::degisti, "/k/.kavilo_album.json", {}, false}));
  EXPECT_FALSE(gizliDosyaOlayiMi({T::olusturuldu, "/k/foto.jpg", {}, false}));
  // A temporary hidden name renamed into place is a real change, and so is hiding one.
  EXPECT_FALSE(gizliDosyaOlayiMi({T::tasindi, "/k/foto.jpg", "/k/.tmp123", false}));
  EXPECT_FALSE(gizliDosyaOlayiMi({T::tasindi, "/k/.foto.jpg", "/k/foto.jpg", false}));
  EXPECT_TRUE(gizliDosyaOlayiMi({T::tasindi, "/k/.b", "/k/.a", false}));
  // A request for a rescan has to get through even when the watched root itself has a hidden name,
  // or the listener would miss that its picture is stale.
  EXPECT_FALSE(gizliDosyaOlayiMi({T::yenidenTaramaGerekli, "/k/.gizli_kok", {}, true}));
}

TEST(KlasorIzleyici, OlmayanKlasorIzlenemez) {
  QTemporaryDir d;
  yaz(d.filePath("dosya"));
  // A missing path, a regular file and an empty path must each give a null watcher and a reason in
  // hata.
  for (const QString &yol : {d.filePath("yok"), d.filePath("dosya"), QString()}) {
    QString hata;
    EXPECT_EQ(KlasorIzleyici::baslat(yol, &hata), nullptr) << yol.toStdString();
    EXPECT_FALSE(hata.isEmpty()) << yol.toStdString();
  }
}

TEST(KlasorIzleyici, KokteVeDerindeOlayTurleri) {
  QTemporaryDir d;
  const QString kok = d.path();
  ASSERT_TRUE(QDir(kok).mkpath("a/b/c"));
  yaz(kok + "/a/b/c/onceden.txt");
  auto iz = izle(kok);
  ASSERT_TRUE(iz);
  // The root, a, a/b and a/b/c: the root counts as a watched folder too.
  EXPECT_EQ(iz->izlenenKlasorSayisi(), 4);
  Kayit k(*iz);

  // The same steps run directly in the root and three levels down, so a watcher that covers only
  // the top level fails the second round.
  for (const QString &alt : {QString(), QStringLiteral("/a/b/c")}) {
    SCOPED_TRACE(alt.toStdString());
    const QString yer = kok + alt;
    yaz(yer + "/foto.jpg");
    EXPECT_TRUE(k.bekle(T::olusturuldu, yer + "/foto.jpg"));
    yaz(yer + "/foto.jpg", "daha");
    EXPECT_TRUE(k.bekle(T::degisti, yer + "/foto.jpg"));
    ASSERT_TRUE(QFile::rename(yer + "/foto.jpg", yer + "/yeni.jpg"));
    // Has to stop the test on failure, because the loop below checks nothing when no such move was
    // recorded.
    ASSERT_TRUE(k.bekle(T::tasindi, yer + "/yeni.jpg"));
    for (const auto &o : k.olaylar)
      if (o.tur == T::tasindi && o.yol == yer + "/yeni.jpg") {
        EXPECT_EQ(o.eskiYol, yer + "/foto.jpg");
        EXPECT_FALSE(o.klasor);
      }
    ASSERT_TRUE(QFile::remove(yer + "/yeni.jpg"));
    EXPECT_TRUE(k.bekle(T::silindi, yer + "/yeni.jpg"));
  }
  // Across levels: a move, not a delete and a create.
  yaz(kok + "/a/b/c/derin.jpg");
  ASSERT_TRUE(QFile::rename(kok + "/a/b/c/derin.jpg", kok + "/ust.jpg"));
  EXPECT_TRUE(k.bekle(T::tasindi, kok + "/ust.jpg"));
  EXPECT_EQ(k.say(T::silindi, kok + "/a/b/c/derin.jpg"), 0);
  // What was there before the start is not reported.
  EXPECT_FALSE(k.yolGeldiMi(kok + "/a/b/c/onceden.txt"));
  EXPECT_TRUE(k.hatalar.isEmpty()) << k.hatalar.join('\n').toStdString();
}

TEST(KlasorIzleyici, SonradanOlusanAltKlasorIzlenir) {
  QTemporaryDir d;
  const QString kok = d.path();
  auto iz = izle(kok);
  ASSERT_TRUE(iz);
  Kayit k(*iz);

  ASSERT_TRUE(QDir(kok).mkdir("yeni"));
  ASSERT_TRUE(k.bekle(T::olusturuldu, kok + "/yeni"));
  // The folder's own creation has to be the first event, flagged as a folder.
  EXPECT_TRUE(k.olaylar.front().klasor);
  yaz(kok + "/yeni/sonra.jpg");
  EXPECT_TRUE(k.bekle(T::olusturuldu, kok + "/yeni/sonra.jpg"));

  // Made in one go, before the watcher could see each level: what is inside is
  // reported, and the deepest level is watched.
  ASSERT_TRUE(QDir(kok).mkpath("hizli/x/y"));
  yaz(kok + "/hizli/x/y/hemen.jpg");
  EXPECT_TRUE(k.bekle(T::olusturuldu, kok + "/hizli/x/y/hemen.jpg"));
  // The root, yeni, hizli, hizli/x and hizli/x/y. Waiting for all five before sonra.jpg is written
  // makes its event come from the watch on y and not from the first look through the new tree.
  EXPECT_TRUE(test::bekleKadar([&] { return iz->izlenenKlasorSayisi() == 5; }, kSure));
  yaz(kok + "/hizli/x/y/sonra.jpg");
  EXPECT_TRUE(k.bekle(T::olusturuldu, kok + "/hizli/x/y/sonra.jpg"));
}

TEST(KlasorIzleyici, TasinanKlasorlerIzlenirYaDaBirakilir) {
  // Both directories have to lie on one file system, since a folder cannot be renamed across two.
  QTemporaryDir d, disari;
  const QString kok = d.path();
  ASSERT_TRUE(QDir(disari.path()).mkpath("gelen/ic"));
  yaz(disari.path() + "/gelen/ic/eski.jpg");
  auto iz = izle(kok);
  ASSERT_TRUE(iz);
  Kayit k(*iz);

  // Moved in from outside: a creation, and its whole tree is watched.
  ASSERT_TRUE(QFile::rename(disari.path() + "/gelen", kok + "/gelen"));
  ASSERT_TRUE(k.bekle(T::olusturuldu, kok + "/gelen"));
  EXPECT_TRUE(k.bekle(T::olusturuldu, kok + "/gelen/ic/eski.jpg"));
  yaz(kok + "/gelen/ic/yeni.jpg");
  EXPECT_TRUE(k.bekle(T::olusturuldu, kok + "/gelen/ic/yeni.jpg"));
  // The root, gelen and gelen/ic.
  EXPECT_EQ(iz->izlenenKlasorSayisi(), 3);

  // Renamed within the tree: events come under the new path.
  ASSERT_TRUE(QFile::rename(kok + "/gelen", kok + "/ad"));
  ASSERT_TRUE(k.bekle(T::tasindi, kok + "/ad"));
  yaz(kok + "/ad/ic/sonra.jpg");
  EXPECT_TRUE(k.bekle(T::olusturuldu, kok + "/ad/ic/sonra.jpg"));

  // Moved out: a deletion, and nothing more is heard from it.
  ASSERT_TRUE(QFile::rename(kok + "/ad", disari.path() + "/giden"));
  ASSERT_TRUE(k.bekle(T::silindi, kok + "/ad"));
  // Only the root is left: the watches on ad and ad/ic must go with the folder, otherwise its
  // later changes would still arrive under a path that no longer exists.
  EXPECT_EQ(iz->izlenenKlasorSayisi(), 1);
  yaz(disari.path() + "/giden/ic/disarida.jpg");
  // The marker is written after disarida.jpg. Once its event is here, an event from a watch left
  // on the folder moved out would have been recorded before it.
  yaz(kok + "/isaret");
  ASSERT_TRUE(k.bekle(T::olusturuldu, kok + "/isaret"));
  for (const auto &o : k.olaylar)
    EXPECT_FALSE(o.yol.endsWith("disarida.jpg")) << o.yol.toStdString();
  EXPECT_TRUE(k.hatalar.isEmpty()) << k.hatalar.join('\n').toStdString();
}

TEST(KlasorIzleyici, BaglantilarIzlenmez) {
  QTemporaryDir d, disari;
  const QString kok = d.path();
  ASSERT_TRUE(QDir(kok).mkdir("a"));
  // Points back at the root from inside it, so a scan that followed links would go round in
  // circles.
  ASSERT_TRUE(QFile::link("..", kok + "/a/dongu"));
  ASSERT_TRUE(QFile::link(kok, kok + "/kendisi"));
  ASSERT_TRUE(QFile::link(disari.path(), kok + "/disari"));
  auto iz = izle(kok);
  ASSERT_TRUE(iz);
  // The root and a; none of the three links adds a watch.
  EXPECT_EQ(iz->izlenenKlasorSayisi(), 2);
  Kayit k(*iz);

  // A link made later is an entry like a file, and not followed either.
  ASSERT_TRUE(QFile::link(kok + "/a", kok + "/a/yeni_dongu"));
  ASSERT_TRUE(k.bekle(T::olusturuldu, kok + "/a/yeni_dongu"));
  EXPECT_FALSE(k.olaylar.back().klasor);
  EXPECT_EQ(iz->izlenenKlasorSayisi(), 2);
  yaz(disari.path() + "/oradaki.jpg");
  yaz(kok + "/isaret");
  ASSERT_TRUE(k.bekle(T::olusturuldu, kok + "/isaret"));
  EXPECT_FALSE(k.yolGeldiMi(kok + "/disari/oradaki.jpg"));

  // The root itself may be a link to a folder; paths stay under the name given.
  auto bagli = izle(kok + "/disari");
  ASSERT_TRUE(bagli);
  Kayit kb(*bagli);
  yaz(disari.path() + "/baglidan.jpg");
  EXPECT_TRUE(kb.bekle(T::olusturuldu, kok + "/disari/baglidan.jpg"));
}

TEST(KlasorIzleyici, IptalBeklenirVeOlaylariDurdurur) {
  QTemporaryDir d;
  const QString kok = d.path();
  auto iz = izle(kok);
  auto tanik = izle(kok); // hears what the cancelled one would have heard
  ASSERT_TRUE(iz && tanik);
  Kayit k(*iz), kt(*tanik);

  yaz(kok + "/once.jpg");
  ASSERT_TRUE(k.bekle(T::olusturuldu, kok + "/once.jpg"));
  // Read by the kernel already, not yet delivered: dropped too.
  yaz(kok + "/kuyrukta.jpg");
  // The event loop has not run since kuyrukta.jpg was written, so the cancellation comes before
  // its event can be delivered.
  test::tamamla(iz->iptal(), kSure);
  EXPECT_FALSE(iz->calisiyor());
  EXPECT_EQ(iz->izlenenKlasorSayisi(), 0);
  test::tamamla(iz->iptal(), kSure); // again: at once

  yaz(kok + "/sonra.jpg");
  // The witness hearing of sonra.jpg proves that the change was reported at all; without that, the
  // two checks below could pass merely by looking too early.
  ASSERT_TRUE(kt.bekle(T::olusturuldu, kok + "/sonra.jpg"));
  test::olaylariIsle();
  EXPECT_FALSE(k.yolGeldiMi(kok + "/kuyrukta.jpg"));
  EXPECT_FALSE(k.yolGeldiMi(kok + "/sonra.jpg"));

  // Cancelled by a listener in the middle of a batch: the rest is not delivered, and
  // the watcher may be destroyed before the cancellation completes.
  auto iz2 = izle(kok);
  ASSERT_TRUE(iz2);
  int gelen = 0;
  // Lives outside the listener and the watcher, because the cancellation is still to be awaited
  // after iz2 is gone. The check for an empty optional keeps a further event from starting a
  // second cancellation.
  std::optional<QCoro::Task<void>> gorev;
  auto a = iz2->olaylar().dinle(iz2.get(), [&](const KlasorOlayi &) {
    ++gelen;
    if (!gorev)
      gorev.emplace(iz2->iptal());
  });
  // All five files are written before the loop runs again, so their events wait together. Without
  // the drop after the cancellation, gelen would reach at least five.
  for (int i = 0; i < 5; ++i)
    yaz(kok + QStringLiteral("/toplu%1.jpg").arg(i));
  ASSERT_TRUE(test::bekleKadar([&] { return gorev.has_value(); }, kSure));
  iz2.reset();
  test::tamamla(std::move(*gorev), kSure);
  EXPECT_EQ(gelen, 1);
}

TEST(KlasorIzleyici, DoluIzlemeTablosuYenidenTaramaIster) {
  QTemporaryDir d;
  const QString kok = d.path();
  ASSERT_TRUE(QDir(kok).mkpath("a"));
  ASSERT_TRUE(QDir(kok).mkpath("b"));
  ASSERT_TRUE(QDir(kok).mkpath("c"));
  LogYakalayici log;
  std::atomic<int> eklenen = 0;
  KlasorIzleyiciSecenekleri s;
  // Stands in for a full table without touching the system's limit: two watches are really added,
  // then each call fails with ENOSPC. The root takes one and a single subfolder the other. The
  // lambda refers to eklenen, which therefore has to outlive the watcher.
  s.izlemeEkle = [&](int fd, const char *yol, std::uint32_t maske) {
    if (eklenen >= 2) {
      errno = ENOSPC;
      return -1;
    }
    ++eklenen;
    return ::inotify_add_watch(fd, yol, maske);
  };
  auto iz = izle(kok, s);
  ASSERT_TRUE(iz);
  EXPECT_EQ(iz->izlenenKlasorSayisi(), 2);
  Kayit k(*iz); // subscribing after the start still hears of it
  ASSERT_TRUE(k.bekle(T::yenidenTaramaGerekli, kok));
  // Two of the three subfolders were left out, yet one request for the root covers both.
  EXPECT_EQ(k.say(T::yenidenTaramaGerekli), 1);

  // A folder that cannot be watched later asks again; the log says it once.
  ASSERT_TRUE(QDir(kok).mkdir("d"));
  ASSERT_TRUE(test::bekleKadar([&] { return k.say(T::yenidenTaramaGerekli) == 2; }, kSure));
  EXPECT_EQ(log.say("izleme tablosu dolu"), 1);
  EXPECT_TRUE(k.hatalar.isEmpty());

  // No watch left even for the root: the start fails and says why.
  QString hata;
  // eklenen is still 2, so the very first watch of this start is refused.
  EXPECT_EQ(KlasorIzleyici::baslat(kok, &hata, s), nullptr);
  EXPECT_TRUE(hata.contains("max_user_watches")) << hata.toStdString();
}

TEST(KlasorIzleyici, KuyrukTasarsaYenidenTaramaIsterVeAgaciYenidenIzler) {
  QFile sinir("/proc/sys/fs/inotify/max_queued_events");
  ASSERT_TRUE(sinir.open(QIODevice::ReadOnly));
  const int enCok = sinir.readAll().trimmed().toInt();
  // An unreadable number becomes 0 and is skipped as well; a very large limit would take too many
  // files to fill.
  if (enCok <= 0 || enCok > 100000)
    GTEST_SKIP() << "max_queued_events " << enCok;
  QTemporaryDir d;
  const QString kok = d.path();
  LogYakalayici log;
  auto iz = izle(kok);
  ASSERT_TRUE(iz);
  Kayit k(*iz);

  // Without the loop running nothing is read: fill the queue, then make a folder whose
  // creation is lost.
  const QByteArray dosya = QFile::encodeName(kok + "/gecici");
  // Each round leaves at least a creation and a deletion, so half the limit is enough, with ten
  // rounds to spare: a limit of 16384 gives 8202 rounds and at least 16404 events. Creating and
  // deleting in turn matters, since inotify merges identical events that follow each other.
  for (int i = 0; i < enCok / 2 + 10; ++i) {
    const int f = ::open(dosya.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    ASSERT_GE(f, 0);
    ::close(f);
    ::unlink(dosya.constData());
  }
  ASSERT_TRUE(QDir(kok).mkdir("kayip"));

  ASSERT_TRUE(k.bekle(T::yenidenTaramaGerekli, kok));
  EXPECT_EQ(log.say("olay kuyruğu taştı"), 1);
  // The root and kayip. The creation of kayip never reached the queue, so its watch can only come
  // from going through the tree again after the overflow.
  EXPECT_EQ(iz->izlenenKlasorSayisi(), 2);
  yaz(kok + "/kayip/icinde.jpg");
  EXPECT_TRUE(k.bekle(T::olusturuldu, kok + "/kayip/icinde.jpg"));
}

TEST(KlasorIzleyici, KokSilinince) {
  QTemporaryDir d;
  const QString kok = d.path() + "/kok";
  ASSERT_TRUE(QDir().mkpath(kok + "/alt"));
  auto iz = izle(kok);
  ASSERT_TRUE(iz);
  Kayit k(*iz);
  ASSERT_TRUE(QDir(kok).removeRecursively());
  // Losing the root is reported twice over: as a deletion of the root's own path, then as an error
  // on the stream. The watcher stops by itself, and cancelling it afterwards must still complete.
  ASSERT_TRUE(k.bekle(T::silindi, kok));
  EXPECT_TRUE(test::bekleKadar([&] { return !k.hatalar.isEmpty(); }, kSure));
  EXPECT_FALSE(iz->calisiyor());
  test::tamamla(iz->iptal(), kSure);
}

TEST(KlasorIzleyici, Utf8OlmayanAdlar) {
  QTemporaryDir d;
  const QString kok = d.path();
  auto iz = izle(kok);
  ASSERT_TRUE(iz);
  Kayit k(*iz);

  const QByteArray kokB = QFile::encodeName(kok);
  // These bytes are not valid UTF-8, so the folder is made with mkdir on the raw name rather than
  // through a QString.
  const QByteArray klasor = kokB + "/\xff\xfe klas\xf6r";
  ASSERT_EQ(::mkdir(klasor.constData(), 0700), 0);
  ASSERT_TRUE(k.bekle(T::olusturuldu, QFile::decodeName(klasor)));
  const QByteArray dosya = klasor + "/g\xfcn\xe9\x80.jpg";
  const int f = ::open(dosya.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
  ASSERT_GE(f, 0);
  ::close(f);
  // The expected path goes through decodeName like the reported one, so both sides treat the
  // invalid bytes alike. An event from inside the folder shows that its watch was set under the
  // real bytes.
  EXPECT_TRUE(k.bekle(T::olusturuldu, QFile::decodeName(dosya)));
  EXPECT_TRUE(k.hatalar.isEmpty());
}
