// The HTTP road of a file download: the range arithmetic and header readers as tables,
// real downloads from Debian's nginx on loopback, and a misbehaving server of the test
// (a range answered 200, a cut body, a stall, a wrong Content-Range) that must leave an
// older target untouched and no temporary file behind; many downloads at once over the
// engine's shared connections, and a download stopped by its caller.
#include "destek/test_ortami.h"
#include "servisler/indirme_sunuculari.h"
#include "servisler/lan/http_indirme_motoru.h"
#include "servisler/lan/lan_dosya_indirme.h"
#include "servisler/lan/lan_paralel_indir.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QUrlQuery>

#include <atomic>

#include <gtest/gtest.h>

using namespace kavilo;
using namespace kavilo::test;

namespace {

// The characters +, /, =, & and the space each have a meaning inside a query string, so a token
// sent without percent encoding would reach the server changed or cut at the &.
const QString kToken = QStringLiteral("a+b/c=d&e f");
const QString kUuid = QString(32, u'c');

// A file that cannot be opened reads as "<yok>", so a missing target never compares equal to an
// empty one. The zero-byte download depends on that difference.
QByteArray dosyaOku(const QString &yol) {
  QFile f(yol);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<yok>");
}

// Hidden and system files are listed too, since a leftover temporary may carry a dot name that a
// plain listing would skip. Subdirectories are not reported.
QStringList klasorIcerigi(const QString &klasor) {
  return QDir(klasor).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

// Below 524'288 bytes the list is empty, which means one unranged stream. From there on there are
// four ranges, each as long as the size divided by four and rounded up, with the last one taking
// what is left: 524'289 gives 131'073 three times and then 131'070.
TEST(ParalelAraliklar, EsikVeSinirlar) {
  struct Durum {
    qint64 toplam;
    std::vector<IndirmeAraligi> beklenen;
  };
  const std::vector<Durum> durumlar = {
      {0, {}},
      {1, {}},
      {524'287, {}},
      {524'288, {{0, 0, 131'071}, {1, 131'072, 262'143}, {2, 262'144, 393'215}, {3, 393'216, 524'287}}},
      {524'289, {{0, 0, 131'072}, {1, 131'073, 262'145}, {2, 262'146, 393'218}, {3, 393'219, 524'288}}},
      {1'073'741'827,
       {{0, 0, 268'435'456},
        {1, 268'435'457, 536'870'913},
        {2, 536'870'914, 805'306'370},
        {3, 805'306'371, 1'073'741'826}}},
  };
  for (const Durum &d : durumlar) {
    SCOPED_TRACE(d.toplam);
    const auto l = paralelAraliklar(d.toplam);
    EXPECT_EQ(l, d.beklenen);
    // The ranges cover the file exactly once, in order.
    qint64 sonraki = 0;
    // Both ends of a range are inclusive, so the next one must start at son + 1. A gap would lose
    // bytes and an overlap would fetch them twice.
    for (const IndirmeAraligi &a : l) {
      EXPECT_EQ(a.bas, sonraki);
      sonraki = a.son + 1;
    }
    // An empty list covers nothing by design, so the end is compared with the size only when
    // ranges exist.
    if (!l.empty()) {
      EXPECT_EQ(sonraki, d.toplam);
    }
  }
}

TEST(ParalelAraliklar, IcerikAraligiOkuyuculari) {
  struct Durum {
    QByteArray deger;
    std::optional<qint64> toplam;
    std::optional<IcerikAraligi> aralik;
  };
  // Outer spaces and spaces around the total are tolerated. With a total of 10 the last valid byte
  // is 9, so "0-10/10" has no range although its total is readable, and the same holds for a
  // reversed range and for a negative start.
  const std::vector<Durum> durumlar = {
      {"bytes 0-0/1234", 1234, IcerikAraligi{0, 0, 1234}},
      {"bytes 131072-262143/524288", 524288, IcerikAraligi{131072, 262143, 524288}},
      {" bytes 0-9/10 ", 10, IcerikAraligi{0, 9, 10}},
      {"bytes 0-0/ 77 ", 77, IcerikAraligi{0, 0, 77}},
      {"bytes */1234", 1234, std::nullopt},
      {"bytes 0-0/*", std::nullopt, std::nullopt},
      {"bytes 0-0/12x", std::nullopt, std::nullopt},
      {"bytes 0-0/-5", std::nullopt, std::nullopt},
      {"bytes 5-3/10", 10, std::nullopt},
      {"bytes 0-10/10", 10, std::nullopt},
      {"bytes -1-3/10", 10, std::nullopt},
      {"", std::nullopt, std::nullopt},
      {"1234", std::nullopt, std::nullopt},
  };
  for (const Durum &d : durumlar) {
    SCOPED_TRACE(d.deger.toStdString());
    EXPECT_EQ(icerikAraligiToplami(d.deger), d.toplam);
    EXPECT_EQ(icerikAraligiOku(d.deger), d.aralik);
  }
}

TEST(ParalelAraliklar, MedyaAdresi) {
  // With the flag false the last two arguments, 3 and 9, leave no trace in the address.
  const QUrl u = medyaAdresi(QStringLiteral("10.0.0.5"), 34804, kUuid, kToken, false, 3, 9);
  EXPECT_EQ(u.toString(QUrl::FullyEncoded),
            QStringLiteral("http://10.0.0.5:34804/medya/") + kUuid + QStringLiteral("?token=a%2Bb%2Fc%3Dd%26e%20f"));
  // Reading the token back fully decoded proves the escaping loses nothing: %2B returns as a plus
  // and not as a space.
  EXPECT_EQ(QUrlQuery(u).queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded), kToken);
  // With the flag true the two numbers appear in the opposite order to the arguments: 3 becomes i
  // and 9 becomes n.
  const QUrl y = medyaAdresi(QStringLiteral("10.0.0.5"), 34804, kUuid, kToken, true, 3, 9);
  EXPECT_TRUE(y.toString(QUrl::FullyEncoded).endsWith(QStringLiteral("%20f&yedek=1&n=9&i=3")));
}

// Real downloads from nginx: the bytes, the requests it saw, no temporary file left.
TEST(ParalelIndirNginx, BoyutTablosu) {
  NginxSunucusu nginx(QStringLiteral("127.0.0.1"));
  ASSERT_TRUE(nginx.calisiyor()) << "nginx başlatılamadı";
  QTemporaryDir hedef;
  struct Durum {
    qint64 boyut;
    int parca; // expected range requests after the probe (0: one unranged stream)
  };
  const std::vector<Durum> durumlar = {
      {0, 0}, {1, 0}, {1000, 0}, {524'287, 0}, {524'288, 4}, {524'289, 4}, {3 * 1024 * 1024 + 5, 4}};
  for (const Durum &d : durumlar) {
    SCOPED_TRACE(d.boyut);
    // The size padded with zeros to 32 digits serves as the name, so each case has its own file on
    // the server and its log lines cannot be mistaken for those of another size.
    const QString uuid = QStringLiteral("%1").arg(d.boyut, 32, 10, QLatin1Char('0'));
    const QByteArray veri = ornekVeri(d.boyut, quint32(d.boyut));
    nginx.dosyaKoy(uuid, veri);
    // The request counts below are exact, so lines of the previous size must be gone before this
    // download starts.
    nginx.erisimTemizle();
    // The altN directory does not exist yet; the download has to create it.
    const QString yol = hedef.path() + QStringLiteral("/alt%1/dosya.bin").arg(d.boyut);
    // The starting values lie outside what a real report can hold, so a callback that never ran
    // cannot pass the checks for sizes above zero.
    qint64 sonAlinan = -1, sonToplam = -2;
    bool azalmadi = true;
    ParalelIndirAyarlari ay;
    ay.port = nginx.port();
    ay.enAzBoyut = d.boyut;
    // A time in whole seconds compares equal after its trip through the file system, even where
    // finer fractions are not stored.
    ay.degisimZamani = QDateTime(QDate(2021, 3, 4), QTime(5, 6, 7));
    const bool tamam = tamamla(LanParalelIndir::indir(
        kToken, yol, nginx.ip(),
        [&](qint64 a, qint64 t) {
          // Ranges finish in any order, yet the reported sum must never step back. One smaller
          // value turns the flag false for good.
          azalmadi = azalmadi && a >= sonAlinan;
          sonAlinan = a;
          sonToplam = t;
        },
        uuid, false, 0, 0, ay));
    ASSERT_TRUE(tamam);
    EXPECT_EQ(dosyaOku(yol), veri);
    EXPECT_EQ(QFileInfo(yol).lastModified(), *ay.degisimZamani);
    EXPECT_EQ(klasorIcerigi(QFileInfo(yol).path()), QStringList{QFileInfo(yol).fileName()});
    EXPECT_TRUE(azalmadi);
    // An empty file has no progress to report, so the final values are required only for the other
    // sizes.
    if (d.boyut > 0) {
      EXPECT_EQ(sonAlinan, d.boyut);
      EXPECT_EQ(sonToplam, d.boyut);
    }
    // nginx writes its log line after the response: give it a moment.
    bekleKadar([&] { return nginx.erisimSatirlari().size() >= 1 + std::max(d.parca, 1); }, 3000);
    // The list is read again after the wait. If the wait ran out, the missing lines show up as a
    // wrong count below.
    const QStringList satirlar = nginx.erisimSatirlari();
    ASSERT_FALSE(satirlar.isEmpty());
    // The one-byte probe is the first line because the rest of the download is planned from its
    // answer.
    EXPECT_TRUE(satirlar[0].contains(QStringLiteral("\"bytes=0-0\""))) << satirlar[0].toStdString();
    if (d.parca == 0) {
      ASSERT_EQ(satirlar.size(), 2) << satirlar.join(u'\n').toStdString();
      // The "-" stands where the Range value would be, so this line proves that the body came as
      // one plain 200 answer of the full size.
      EXPECT_EQ(satirlar[1], QStringLiteral("/medya/%1 \"-\" 200 %2").arg(uuid).arg(d.boyut));
    } else {
      ASSERT_EQ(satirlar.size(), 1 + d.parca) << satirlar.join(u'\n').toStdString();
      QStringList beklenen, gelen;
      for (const IndirmeAraligi &a : paralelAraliklar(d.boyut))
        beklenen << QStringLiteral("/medya/%1 \"bytes=%2-%3\" 206 %4").arg(uuid).arg(a.bas).arg(a.son).arg(a.uzunluk());
      // Index 0 is the probe. The other four run side by side and are logged in the order they
      // finish, so both lists are sorted before they are compared.
      for (qsizetype i = 1; i < satirlar.size(); ++i)
        gelen << satirlar[i];
      gelen.sort();
      beklenen.sort();
      EXPECT_EQ(gelen, beklenen);
    }
  }
}

TEST(ParalelIndirNginx, EskiDosyaYalnizcaBasarindaDegisir) {
  NginxSunucusu nginx(QStringLiteral("127.0.0.1"));
  ASSERT_TRUE(nginx.calisiyor());
  QTemporaryDir hedef;
  const QString yol = hedef.path() + QStringLiteral("/resim.jpg");
  const QByteArray eski = "eski içerik";
  {
    // The inner scope closes the file, so the old content is on disk before the first download
    // looks at the target.
    QFile f(yol);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(eski);
  }
  ParalelIndirAyarlari ay;
  ay.port = nginx.port();
  // Not on the server (404): the old file stays, nothing else appears.
  EXPECT_FALSE(tamamla(LanParalelIndir::indir(kToken, yol, nginx.ip(), {}, kUuid, false, 0, 0, ay)));
  EXPECT_EQ(dosyaOku(yol), eski);
  // Shorter on the server than the item's recorded size: refused, the old file stays.
  const QByteArray yeni = ornekVeri(600'000);
  nginx.dosyaKoy(kUuid, yeni);
  // The minimum is one byte more than the server holds: 600'001 against 600'000. The transfer
  // itself is sound, so only the size rule can refuse it.
  ay.enAzBoyut = yeni.size() + 1;
  EXPECT_FALSE(tamamla(LanParalelIndir::indir(kToken, yol, nginx.ip(), {}, kUuid, false, 0, 0, ay)));
  EXPECT_EQ(dosyaOku(yol), eski);
  EXPECT_EQ(klasorIcerigi(hedef.path()), QStringList{QStringLiteral("resim.jpg")});
  // Complete: replaced.
  ay.enAzBoyut = yeni.size();
  // A minimum equal to the real size is accepted, so the bound is inclusive.
  EXPECT_TRUE(tamamla(LanParalelIndir::indir(kToken, yol, nginx.ip(), {}, kUuid, false, 0, 0, ay)));
  EXPECT_EQ(dosyaOku(yol), yeni);
  EXPECT_EQ(klasorIcerigi(hedef.path()), QStringList{QStringLiteral("resim.jpg")});
}

// A server that breaks the rules in one way per case.
TEST(ParalelIndirHatali, HedefDokunulmadanKalir) {
  // 600'000 is above the threshold and splits into four ranges of 150'000 starting at 0, 150'000,
  // 300'000 and 450'000. The cases below pick the range they spoil by these starts, so changing n
  // means changing them too.
  const qint64 n = 600'000;
  const QByteArray veri = ornekVeri(n, 7);
  // Turns "bytes=150000-299999" into its two ends. The index is set to 0 throughout, since the
  // answers are built from the ends alone.
  const auto parcaCevabi = [&](const QByteArray &aralik) -> std::optional<IndirmeAraligi> {
    if (!aralik.startsWith("bytes="))
      return std::nullopt;
    const QList<QByteArray> l = aralik.mid(6).split('-');
    return IndirmeAraligi{0, l.value(0).toLongLong(), l.value(1).toLongLong()};
  };
  // A correct probe answer that announces the full size. Without it the client would not reach the
  // ranged requests where the fault waits.
  const auto yoklama = [&] {
    return HataliSunucu::Yanit{
        HataliSunucu::cevap(206, "Content-Range: bytes 0-0/" + QByteArray::number(n) + "\r\n", veri.left(1))};
  };
  const auto dogruParca = [&](const IndirmeAraligi &a) {
    return HataliSunucu::cevap(206,
                               "Content-Range: bytes " + QByteArray::number(a.bas) + '-' + QByteArray::number(a.son) +
                                   '/' + QByteArray::number(n) + "\r\n",
                               veri.mid(a.bas, a.uzunluk()));
  };
  struct Durum {
    const char *ad;
    HataliSunucu::Kural kural;
  };
  const std::vector<Durum> durumlar = {
      {"aralığa 200",
       [&](const QByteArray &r) -> HataliSunucu::Yanit {
         if (r == "bytes=0-0")
           return yoklama();
         const auto a = parcaCevabi(r);
         // The whole file comes with a 200 in place of the third range. Written at offset 300'000
         // it would corrupt the result, so the status has to be checked and not just the arrival
         // of bytes.
         if (a && a->bas == 300'000)
           return {HataliSunucu::cevap(200, {}, veri)};
         return {dogruParca(*a)};
       }},
      {"kesik parça",
       [&](const QByteArray &r) -> HataliSunucu::Yanit {
         if (r == "bytes=0-0")
           return yoklama();
         const auto a = parcaCevabi(r);
         QByteArray c = dogruParca(*a);
         if (a->bas == 150'000)
           c.chop(1000); // the header promises more than comes
         return {c};
       }},
      {"durgun parça",
       [&](const QByteArray &r) -> HataliSunucu::Yanit {
         if (r == "bytes=0-0")
           return yoklama();
         const auto a = parcaCevabi(r);
         QByteArray c = dogruParca(*a);
         // Half of the answer includes the complete header, so the client accepts the range,
         // receives part of its body and then hears nothing more. Only a time limit can end this.
         if (a->bas == 450'000)
           return {c.left(c.size() / 2), true};
         return {c};
       }},
      {"yanlış Content-Range",
       [&](const QByteArray &r) -> HataliSunucu::Yanit {
         if (r == "bytes=0-0")
           return yoklama();
         auto a = parcaCevabi(r);
         // The shifted range 1-150000 is as long as the asked 0-149999, so a length check would
         // pass it. Only comparing Content-Range with the request reveals that each byte is one
         // place off.
         if (a->bas == 0) {
           a->bas = 1;
           a->son = 150'000;
         }
         return {dogruParca(*a)};
       }},
      {"tek akış kesik",
       [&](const QByteArray &) -> HataliSunucu::Yanit {
         // The probe gets this 200 as well, so no range is ever offered and the body comes as one
         // stream, 10 bytes short of its announced length.
         QByteArray c = HataliSunucu::cevap(200, {}, veri);
         c.chop(10);
         return {c};
       }},
      {"tek akış durgun",
       [&](const QByteArray &) -> HataliSunucu::Yanit {
         QByteArray c = HataliSunucu::cevap(200, {}, veri);
         return {c.left(c.size() - 10), true};
       }},
      {"yoklamada durgun",
       [&](const QByteArray &) -> HataliSunucu::Yanit {
         // Not even a status line arrives, so the probe needs a time limit of its own.
         return {QByteArray(), true};
       }},
  };
  for (const Durum &d : durumlar) {
    SCOPED_TRACE(d.ad);
    HataliSunucu sunucu(d.kural);
    QTemporaryDir hedef;
    const QString yol = hedef.path() + QStringLiteral("/video.mp4");
    const QByteArray eski = "önceki kopya";
    {
      QFile f(yol);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(eski);
    }
    ParalelIndirAyarlari ay;
    ay.port = sunucu.port();
    // Limits of about a second keep the stalled cases short. The silence limit is below the
    // others, so it can act before them.
    ay.durgunlukMs = 800;
    ay.yoklamaMs = 1500;
    ay.parcaMs = 1500;
    ay.akisMs = 1500;
    EXPECT_FALSE(tamamla(LanParalelIndir::indir(kToken, yol, QStringLiteral("127.0.0.1"), {}, kUuid, false, 0, 0, ay)));
    EXPECT_EQ(dosyaOku(yol), eski);
    EXPECT_EQ(klasorIcerigi(hedef.path()), QStringList{QStringLiteral("video.mp4")});
    // A client that never reached the server would also return false and leave the target alone.
    // At least one request shows that the fault was really met.
    EXPECT_GE(sunucu.istekSayisi, 1);
  }
}

// The same server, well behaved, proves the cases above fail for their fault alone.
TEST(ParalelIndirHatali, KuralliSunucuIleTamamlanir) {
  const qint64 n = 600'000;
  const QByteArray veri = ornekVeri(n, 7);
  // The probe needs no branch of its own: "bytes=0-0" gives b = 0 and s = 0, hence one byte and
  // the correct total.
  HataliSunucu sunucu([&](const QByteArray &r) -> HataliSunucu::Yanit {
    if (!r.startsWith("bytes="))
      return {HataliSunucu::cevap(200, {}, veri)};
    const QList<QByteArray> l = r.mid(6).split('-');
    const qint64 b = l.value(0).toLongLong(), s = l.value(1).toLongLong();
    return {HataliSunucu::cevap(206,
                                "Content-Range: bytes " + QByteArray::number(b) + '-' + QByteArray::number(s) + '/' +
                                    QByteArray::number(n) + "\r\n",
                                veri.mid(b, s - b + 1))};
  });
  QTemporaryDir hedef;
  const QString yol = hedef.path() + QStringLiteral("/video.mp4");
  ParalelIndirAyarlari ay;
  ay.port = sunucu.port();
  ay.enAzBoyut = n;
  EXPECT_TRUE(tamamla(LanParalelIndir::indir(kToken, yol, QStringLiteral("127.0.0.1"), {}, kUuid, false, 0, 0, ay)));
  EXPECT_EQ(dosyaOku(yol), veri);
  // One probe and four ranges. A higher count would mean that a request was repeated.
  EXPECT_EQ(sunucu.istekSayisi, 5);
}

namespace {

// A keep-alive HTTP server of the test: answers every GET of its one file (whole, or the
// asked range) on the connection it came on, and counts the connections it accepted and
// how many were open at once.
class KaliciSunucu {
public:
  // The handlers capture this, so the object must stay where it is while connections live. They
  // run from the event loop of the thread that created it, which is why the counters need no lock.
  explicit KaliciSunucu(QByteArray veri, int bekletmeMs = 0) : veri_(std::move(veri)), bekletmeMs_(bekletmeMs) {
    // Port 0 lets the system choose a free one, which port() reports afterwards.
    sunucu_.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0);
    QObject::connect(&sunucu_, &QTcpServer::newConnection, [this] {
      // One newConnection signal can stand for several waiting sockets, so the queue is emptied
      // each time.
      while (QTcpSocket *s = sunucu_.nextPendingConnection()) {
        ++kabul;
        enCokAcik = std::max(enCokAcik, ++acik_);
        // Each connection has its own buffer, shared with its handler, because a request can
        // arrive in pieces over several readyRead signals.
        auto tampon = std::make_shared<QByteArray>();
        QObject::connect(s, &QTcpSocket::disconnected, s, [this, s] {
          --acik_;
          s->deleteLater();
        });
        QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, tampon] {
          *tampon += s->readAll();
          // One read may also hold more than one request, so the loop goes on until no complete
          // header is left. The unfinished rest stays in the buffer for the next signal.
          for (;;) {
            const qsizetype son = tampon->indexOf("\r\n\r\n");
            if (son < 0)
              return;
            const QByteArray bas = tampon->left(son);
            // A GET has no body, so the next request begins right after the four bytes of the
            // blank line.
            tampon->remove(0, son + 4);
            ++istek;
            QByteArray aralik;
            // Header names are compared in lower case, as HTTP allows either. The prefix "range:
            // bytes=" is 13 characters long, so mid(13) leaves just "0-0".
            for (const QByteArray &satir : bas.split('\n'))
              if (satir.trimmed().toLower().startsWith("range: bytes="))
                aralik = satir.trimmed().mid(13);
            QByteArray cevap;
            if (aralik.isEmpty()) {
              cevap = "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(veri_.size()) + "\r\n\r\n" + veri_;
            } else {
              const QList<QByteArray> l = aralik.split('-');
              // The end is held to the last byte of the file, so that Content-Length matches what
              // mid() can deliver. A wrong length would break the following answer on the same
              // connection.
              const qint64 b = l.value(0).toLongLong(), e = std::min<qint64>(l.value(1).toLongLong(), veri_.size() - 1);
              cevap = "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + QByteArray::number(b) + '-' +
                      QByteArray::number(e) + '/' + QByteArray::number(veri_.size()) +
                      "\r\nContent-Length: " + QByteArray::number(e - b + 1) + "\r\n\r\n" + veri_.mid(b, e - b + 1);
            }
            // The delay keeps requests overlapping, so the downloads have to compete for
            // connections. The socket is the timer's context: if it is deleted first, the answer
            // is dropped and not written to a dead object.
            if (bekletmeMs_ > 0)
              QTimer::singleShot(bekletmeMs_, s, [s, cevap] { s->write(cevap); });
            else
              s->write(cevap);
          }
        });
      }
    });
  }
  quint16 port() const { return sunucu_.serverPort(); }
  int kabul = 0;
  int enCokAcik = 0;
  int istek = 0;

private:
  QTcpServer sunucu_;
  QByteArray veri_;
  int bekletmeMs_;
  int acik_ = 0;
};

// The tasks are already running when they get here, as QCoro tasks start at once, so awaiting them
// one after another does not serialise the downloads. Taking the vector by value keeps them alive
// until the last one ends, and the results keep the order of the input.
QCoro::Task<std::vector<bool>> hepsiniIndir(std::vector<QCoro::Task<bool>> gorevler) {
  std::vector<bool> l;
  for (QCoro::Task<bool> &g : gorevler)
    l.push_back(co_await std::move(g));
  co_return l;
}

} // namespace

// Many downloads at once, small and ranged, share a few kept-open connections: never
// more at once than the engine's limit per address, each file whole.
TEST(ParalelIndirMotoru, AyniAndaIndirmelerBaglantilariPaylasir) {
  // Short streams (gathered in memory), longer ones (written to the file) and ranged
  // files.
  for (const qint64 n : {qint64(20'000), qint64(300'000), qint64(700'000)}) {
    SCOPED_TRACE(n);
    const QByteArray veri = ornekVeri(n, 11);
    KaliciSunucu sunucu(veri, 5);
    QTemporaryDir hedef;
    constexpr int kAdet = 24;
    std::vector<QCoro::Task<bool>> gorevler;
    // All 24 tasks are created before any is awaited, which is what puts them in flight together.
    // Each has its own target name, so a mixed-up body would show in the comparison below.
    for (int i = 0; i < kAdet; ++i) {
      ParalelIndirAyarlari ay;
      ay.port = sunucu.port();
      ay.enAzBoyut = n;
      gorevler.push_back(LanParalelIndir::indir(kToken, hedef.path() + QStringLiteral("/d%1.bin").arg(i),
                                                QStringLiteral("127.0.0.1"), {}, kUuid, true, i + 1, kAdet, ay));
    }
    const std::vector<bool> sonuc = tamamla(hepsiniIndir(std::move(gorevler)), 60'000);
    for (int i = 0; i < kAdet; ++i) {
      EXPECT_TRUE(sonuc[std::size_t(i)]) << i;
      EXPECT_EQ(dosyaOku(hedef.path() + QStringLiteral("/d%1.bin").arg(i)), veri) << i;
    }
    // Per download this is the probe plus one stream, or the probe plus four ranges: 48 requests
    // in all for the two smaller sizes and 120 for 700'000 bytes.
    EXPECT_EQ(sunucu.istek, kAdet * (n >= LanParalelIndir::kParalelEsik ? 5 : 2));
    EXPECT_LE(sunucu.enCokAcik, HttpIndirmeMotoru::kBaglantiSiniri);
    // Kept open between requests: a connection serves many of them.
    EXPECT_LE(sunucu.kabul, 2 * HttpIndirmeMotoru::kBaglantiSiniri);
    EXPECT_EQ(klasorIcerigi(hedef.path()).size(), kAdet);
  }
}

// A download stopped by its caller ends within moments, whatever its transfer does,
// and leaves no temporary; the others of the same address go on.
TEST(ParalelIndirMotoru, DurdurulanIndirmeHemenBiter) {
  // 40'000 bytes is below the threshold, so after the probe there is a single stream, and that
  // stream stalls halfway.
  const QByteArray veri = ornekVeri(40'000, 3);
  HataliSunucu durgun([&](const QByteArray &r) -> HataliSunucu::Yanit {
    if (r == "bytes=0-0")
      return {HataliSunucu::cevap(206, "Content-Range: bytes 0-0/40000\r\n", veri.left(1))};
    QByteArray c = HataliSunucu::cevap(200, {}, veri);
    return {c.left(c.size() / 2), true};
  });
  QTemporaryDir hedef;
  const QString yol = hedef.path() + QStringLiteral("/belge.pdf");
  ParalelIndirAyarlari ay;
  ay.port = durgun.port();
  // The flag is shared between the timer and the download, so it outlives whichever of them
  // finishes first.
  ay.durdur = std::make_shared<std::atomic<bool>>(false);
  QElapsedTimer t;
  t.start();
  // The timer is set before the download because the next call waits for the result. After 300 ms
  // the stream has normally gone silent, so the stop meets a transfer that receives nothing.
  QTimer::singleShot(300, [d = ay.durdur] { *d = true; });
  EXPECT_FALSE(tamamla(LanParalelIndir::indir(kToken, yol, QStringLiteral("127.0.0.1"), {}, kUuid, false, 0, 0, ay)));
  EXPECT_LT(t.elapsed(), 3000); // far below the 30 s of silence that would end it otherwise
  // No older file existed here, so the directory must be empty: neither a partial target nor a
  // temporary.
  EXPECT_EQ(klasorIcerigi(hedef.path()), QStringList{});
  // The engine serves on.
  NginxSunucusu nginx(QStringLiteral("127.0.0.1"));
  ASSERT_TRUE(nginx.calisiyor());
  nginx.dosyaKoy(kUuid, veri);
  // Fresh settings are needed, as the flag in ay is already true and would stop this download as
  // well.
  ParalelIndirAyarlari ay2;
  ay2.port = nginx.port();
  EXPECT_TRUE(tamamla(LanParalelIndir::indir(kToken, yol, nginx.ip(), {}, kUuid, false, 0, 0, ay2)));
  EXPECT_EQ(dosyaOku(yol), veri);
}
