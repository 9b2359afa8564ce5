/*
 * Turns lines of text into casting actions and reports the results as JSON events.
 * yayinKomutuCalistir matches the first word, starts a background coroutine on YayinServisi for
 * most commands and returns at once, so true means the line was recognised, not that the action
 * worked; the outcome comes later through yaz. A search is the exception: it listens to a device
 * stream and keeps the latest list in static state, which tv-sec looks devices up in, so tv-ara
 * has to come first. yayinKomutlariniBaslat separately reports the service's state at each change
 * signal.
 */
#include "baslangic/yayin_komutlari.h"

#include "cekirdek/gorev.h"
#include "servisler/medya/yayin_servisi.h"

#include "telvora/cast_device.h"
#include "telvora/device_discovery.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QUrl>

#include <memory>

using namespace Qt::StringLiterals;

namespace kavilo {

namespace {

using YayinYazici = std::function<void(const QJsonObject &)>;

// Outlives a single command: the subscription has to stay held while the search runs, and son is
// what a later tv-sec line chooses from.
struct YayinKomutDurumu {
  telvora::DeviceStream akis;
  telvora::Subscription abonelik;
  telvora::DeviceList son;
};

YayinKomutDurumu &yayinKomutDurumu() {
  static YayinKomutDurumu d;
  return d;
}

QString durumAdi(YayinDurumu d) {
  switch (d) {
  case YayinDurumu::kapali:
    return u"kapali"_s;
  case YayinDurumu::hazir:
    return u"hazir"_s;
  case YayinDurumu::yukleniyor:
    return u"yukleniyor"_s;
  case YayinDurumu::yayinda:
    return u"yayinda"_s;
  case YayinDurumu::hata:
    return u"hata"_s;
  }
  // Reached only by a value outside the listed cases. Without a default label, the compiler can
  // warn when a new state is not handled here.
  return {};
}

QJsonObject cihazJson(const telvora::CastDevice &c) {
  return {{u"id"_s, c.id()},
          {u"ad"_s, c.name()},
          {u"protokol"_s, telvora::castProtocolName(c.protocol())},
          {u"adres"_s, c.addressText()}};
}

// Both parameters are taken by value because the coroutine may suspend in sec(); references to the
// caller's variables could dangle by the time the event is written.
QCoro::Task<void> tvSec(telvora::CastDevice c, YayinYazici yaz) {
  co_await YayinServisi::ornek().sec(c);
  yaz({{u"olay"_s, u"tvSecildi"_s}, {u"ok"_s, true}, {u"cihaz"_s, cihazJson(c)}});
}

} // namespace

bool yayinKomutuCalistir(const QString &satir, const YayinYazici &yaz) {
  const QString komut = satir.section(u' ', 0, 0);
  // Everything after the first space, so names and paths that contain spaces arrive whole.
  const QString arg = satir.section(u' ', 1).trimmed();
  if (satir == u"cik"_s) {
    // The tray's way out (aboutToQuit runs: casting closes, conversions are killed); not
    // quit(), which asks the windows first, and the main window only hides to the tray.
    yaz({{u"olay"_s, u"cikiyor"_s}});
    QCoreApplication::exit(0);
    return true;
  }
  // False leaves the line to some other command handler; an unknown tv- word gets the same answer
  // at the end of the chain.
  if (!komut.startsWith(u"tv-"_s))
    return false;
  YayinServisi &y = YayinServisi::ornek();
  auto &d = yayinKomutDurumu();
  if (komut == u"tv-ara"_s) {
    // The old subscription is cancelled before its stream is replaced, so an earlier search does
    // not go on filling the list beside the new one.
    d.abonelik.cancel();
    d.akis = y.kesfet();
    d.abonelik = d.akis->listen(
        [yaz](const telvora::DeviceList &l) {
          yayinKomutDurumu().son = l;
          QJsonArray a;
          for (const auto &c : l)
            a.append(cihazJson(c));
          yaz({{u"olay"_s, u"tvListe"_s}, {u"cihazlar"_s, a}});
        },
        {},
        [yaz] {
          yaz({{u"olay"_s, u"tvAramaBitti"_s}});
        });
  } else if (komut == u"tv-sec"_s) {
    // Strips one pair of surrounding quotes: "Salon TV" with its quotes is 10 characters, and
    // mid(1, 8) leaves Salon TV. The size check covers a lone quote, which both starts and ends
    // with one.
    const QString ad = arg.startsWith(u'"') && arg.endsWith(u'"') && arg.size() > 1 ? arg.mid(1, arg.size() - 2) : arg;
    // The first device whose id or name matches exactly wins. With no search result yet the list
    // is empty and the answer is ok false.
    for (const auto &c : d.son)
      if (c.id() == ad || c.name() == ad) {
        arkaPlandaBaslat(tvSec(c, yaz), u"tv-sec"_s);
        return true;
      }
    yaz({{u"olay"_s, u"tvSecildi"_s}, {u"ok"_s, false}});
  } else if (komut == u"tv-adres"_s) {
    // The lambda captures nothing and gets its data as parameters, which are copied into the
    // coroutine frame. Captures would live in the temporary closure, which is gone once this
    // statement ends, while the coroutine may still be suspended. The other commands below follow
    // the same pattern.
    arkaPlandaBaslat(
        [](QString metin, YayinYazici yaz) -> QCoro::Task<void> {
          const auto c = co_await YayinServisi::ornek().dlnaAdresleBul(metin);
          if (!c) {
            yaz({{u"olay"_s, u"tvSecildi"_s}, {u"ok"_s, false}});
            co_return;
          }
          // tvSec writes the success event itself, so one tvSecildi is printed on either path.
          co_await tvSec(*c, yaz);
        }(arg, yaz),
        u"tv-adres"_s);
  } else if (komut == u"tv-foto"_s) {
    arkaPlandaBaslat(
        [](QString yol, YayinYazici yaz) -> QCoro::Task<void> {
          // The key is derived from the path, so the same photo gets the same key when it is shown
          // again.
          const bool ok = co_await YayinServisi::ornek().fotoGoster(yol, u"komut_"_s + QString::number(qHash(yol)));
          yaz({{u"olay"_s, u"tvFoto"_s}, {u"ok"_s, ok}});
        }(arg, yaz),
        u"tv-foto"_s);
  } else if (komut == u"tv-ses"_s) {
    bool ok = false;
    const double adim = arg.toDouble(&ok);
    arkaPlandaBaslat(
        [](double adim, YayinYazici yaz) -> QCoro::Task<void> {
          co_await YayinServisi::ornek().sesDegistir(adim);
          yaz({{u"olay"_s, u"tvSes"_s}, {u"ses"_s, YayinServisi::ornek().ses()}});
        }(ok ? adim : 0.0, yaz),
        u"tv-ses"_s);
  } else if (komut == u"tv-bekle"_s) {
    arkaPlandaBaslat(
        [](YayinYazici yaz) -> QCoro::Task<void> {
          co_await YayinServisi::ornek().beklet();
          yaz({{u"olay"_s, u"tvBekle"_s}});
        }(yaz),
        u"tv-bekle"_s);
  } else if (komut == u"tv-durdur"_s) {
    arkaPlandaBaslat(
        [](YayinYazici yaz) -> QCoro::Task<void> {
          co_await YayinServisi::ornek().durdur();
          yaz({{u"olay"_s, u"tvDurdu"_s}});
        }(yaz),
        u"tv-durdur"_s);
  } else if (komut == u"tv-video"_s) {
    // "tv-video <path|url> [--akis] [--baslangic s] [--kalite q]"
    const QStringList p = arg.split(u' ', Qt::SkipEmptyParts);
    QStringList kaynak;
    YayinServisi::VideoIstegi istek;
    // Options may stand anywhere among the words; the rest is the source. For "a b.mp4 --baslangic
    // 1.5 --akis", baslangic becomes 1500 ms, akis is set, and "a" and "b.mp4" are joined again.
    // The i + 1 checks keep ++i inside the list.
    for (qsizetype i = 0; i < p.size(); ++i) {
      if (p[i] == u"--akis"_s)
        istek.akis = true;
      else if (p[i] == u"--baslangic"_s && i + 1 < p.size())
        istek.baslangic = std::chrono::milliseconds(qint64(p[++i].toDouble() * 1000));
      else if (p[i] == u"--kalite"_s && i + 1 < p.size())
        istek.kalite = p[++i].toInt();
      else
        kaynak << p[i];
    }
    const QString k = kaynak.join(u' ');
    const bool url = k.startsWith(u"http://"_s) || k.startsWith(u"https://"_s);
    (url ? istek.url : istek.dosya) = k;
    // A URL that ends in a slash has no file name; the call below then uses "video" as the title.
    const QString baslik = url ? QUrl(k).fileName() : QFileInfo(k).fileName();
    arkaPlandaBaslat(
        [](QString baslik, QString anahtar, YayinServisi::VideoIstegi istek, YayinYazici yaz) -> QCoro::Task<void> {
          const bool ok = co_await YayinServisi::ornek().videoGoster(baslik, anahtar, istek);
          yaz({{u"olay"_s, u"tvVideo"_s}, {u"ok"_s, ok}});
        }(baslik.isEmpty() ? u"video"_s : baslik, u"komut_"_s + QString::number(qHash(k)), istek, yaz),
        u"tv-video"_s);
  } else if (komut == u"tv-git"_s || komut == u"tv-sar"_s) {
    // Seconds to whole milliseconds: 12.5 becomes 12500. For tv-sar the value is an offset, so a
    // negative one moves back.
    const auto ms = std::chrono::milliseconds(qint64(arg.toDouble() * 1000));
    arkaPlandaBaslat(
        [](bool git, std::chrono::milliseconds ms, YayinYazici yaz) -> QCoro::Task<void> {
          if (git)
            co_await YayinServisi::ornek().konumaGit(ms);
          else
            co_await YayinServisi::ornek().sar(ms);
          yaz({{u"olay"_s, u"tvKonum"_s}, {u"konum"_s, double(YayinServisi::ornek().konum.deger().count()) / 1000.0}});
        }(komut == u"tv-git"_s, ms, yaz),
        komut);
  } else if (komut == u"tv-oynat"_s) {
    arkaPlandaBaslat(
        [](YayinYazici yaz) -> QCoro::Task<void> {
          co_await YayinServisi::ornek().oynatDuraklat();
          yaz({{u"olay"_s, u"tvOynat"_s}, {u"duraklatildi"_s, YayinServisi::ornek().duraklatildi()}});
        }(yaz),
        u"tv-oynat"_s);
  } else {
    return false;
  }
  return true;
}

void yayinKomutlariniBaslat(const YayinYazici &yaz) {
  YayinServisi &y = YayinServisi::ornek();
  // With y as both sender and context, the connection ends with the service, so the captured
  // reference stays valid. Calling this function twice would connect twice and print each event
  // twice.
  QObject::connect(&y, &YayinServisi::degisti, &y, [yaz, &y] {
    yaz({{u"olay"_s, u"tvDurum"_s},
         {u"durum"_s, durumAdi(y.durum())},
         {u"anahtar"_s, y.anahtar().isEmpty() ? QJsonValue() : QJsonValue(y.anahtar())},
         {u"konum"_s, double(y.konum.deger().count()) / 1000.0},
         {u"sure"_s, double(y.sure.deger().count()) / 1000.0},
         {u"hataKodu"_s, y.hataKodu().isEmpty() ? QJsonValue() : QJsonValue(y.hataKodu())},
         {u"ilerleme"_s, y.ilerleme.deger() ? QJsonValue(*y.ilerleme.deger()) : QJsonValue()}});
  });
}

} // namespace kavilo
