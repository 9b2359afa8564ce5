// `kavilo-ag`: a headless device for the signalling tests. The real preferences store,
// settings, secret store and signalling client over the home folder given with --ev
// (HOME and XDG_* point there); the server's URL and trusted certificate come from
// KAVILO_SINYAL_URL and KAVILO_SINYAL_CA as for the program.
//
//   kavilo-ag --ev H
//
// Commands, one per line on standard input:
//   ad AD                  this device's name (before baslat)
//   kimlik ID              this device's id (before baslat; a second device posing as another)
//   baslat | durdur        start or stop the client (stopped, it keeps its queue; a
//                          changed id makes a new one at baslat)
//   sinyal HEDEF JSON      relay the object JSON to HEDEF
//   agdegisti HEDEF        the network-change notice to HEDEF
//   durum                  one "durum" event
//   cik                    end
// Events, one JSON object per line on standard output, each with "olay": "hazir" (with
// "cihazId"), "baslatildi", "durduruldu", "baglandi", "yenidenBaglandi", "sinyal"
// ("gonderenCihazId", "veri"), "agDegisti" ("gonderenCihazId"), "oturumGecersiz",
// "durum" ("bagli", "kuyruk", "cihazId", "oturumAnahtariVar"), "hata" ("metin").

#include "cekirdek/gorev.h"
#include "platform/gizli_depo.h"
#include "platform/tercih_deposu.h"
#include "platform/uygulama_klasorleri.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/donanim_kimlik_servisi.h"
#include "servisler/internet_eslesme_servisi.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>

#include <cstdio>
#include <memory>
#include <unistd.h>

using namespace kavilo;

namespace {

void _olay(QJsonObject o) {
  std::fputs(QJsonDocument(o).toJson(QJsonDocument::Compact).constData(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

struct Cihaz {
  std::unique_ptr<TercihDeposu> tercihler;
  std::unique_ptr<AyarlarServisi> ayarlar;
  std::unique_ptr<GizliDepo> gizli;
  std::unique_ptr<InternetEslesmeServisi> istemci;
  std::vector<Abonelik> abonelikler;
  QByteArray tampon;
  bool mesgul = false;
  std::vector<QString> bekleyen;
};

void _istemciYap(Cihaz &c) {
  if (c.istemci)
    return;
  const QString donanim = DonanimKimlikServisi::kimlikHesapla(QStringLiteral("kavilo-ag-") + c.ayarlar->cihazId());
  c.istemci = std::make_unique<InternetEslesmeServisi>(c.ayarlar->cihazAdi(), c.ayarlar->cihazId(), donanim,
                                                       c.ayarlar->kullaniciAdi(), c.ayarlar->kullaniciId(),
                                                       c.ayarlar->cihazTipi(), *c.tercihler, *c.gizli);
  InternetEslesmeServisi &i = *c.istemci;
  c.abonelikler.push_back(i.baglantiKuruldu().dinle(nullptr, [](const std::monostate &) {
    _olay({{QStringLiteral("olay"), QStringLiteral("baglandi")}});
  }));
  c.abonelikler.push_back(i.yenidenBaglantilar().dinle(nullptr, [](const std::monostate &) {
    _olay({{QStringLiteral("olay"), QStringLiteral("yenidenBaglandi")}});
  }));
  c.abonelikler.push_back(i.webrtcSinyalleri().dinle(nullptr, [](const WebrtcSinyal &s) {
    _olay({{QStringLiteral("olay"), QStringLiteral("sinyal")},
           {QStringLiteral("gonderenCihazId"), s.gonderenCihazId},
           {QStringLiteral("veri"), s.veri}});
  }));
  c.abonelikler.push_back(i.agDegistiBildirimleri().dinle(nullptr, [](const QString &g) {
    _olay({{QStringLiteral("olay"), QStringLiteral("agDegisti")}, {QStringLiteral("gonderenCihazId"), g}});
  }));
  c.abonelikler.push_back(i.oturumGecersiz().dinle(nullptr, [](const bool &g) {
    if (g)
      _olay({{QStringLiteral("olay"), QStringLiteral("oturumGecersiz")}});
  }));
}

QCoro::Task<void> _komut(Cihaz &c, QString satir) {
  const QString komut = satir.section(u' ', 0, 0);
  const QString arg1 = satir.section(u' ', 1, 1);
  const QString kalan = satir.section(u' ', 2);
  if (komut == QLatin1String("ad")) {
    auto g = c.ayarlar->cihazAdiGuncelle(satir.section(u' ', 1));
    co_await g;
  } else if (komut == QLatin1String("kimlik")) {
    auto g = c.ayarlar->cihazIdAyarla(arg1);
    co_await g;
  } else if (komut == QLatin1String("baslat")) {
    // A changed identity makes a new client; otherwise the stopped one (with its queue) goes on.
    if (c.istemci && c.istemci->cihazId() != c.ayarlar->cihazId()) {
      c.abonelikler.clear();
      c.istemci.reset();
    }
    _istemciYap(c);
    auto g = c.istemci->baslat();
    co_await g;
    _olay({{QStringLiteral("olay"), QStringLiteral("baslatildi")}, {QStringLiteral("bagli"), c.istemci->bagli()}});
  } else if (komut == QLatin1String("durdur")) {
    if (c.istemci) {
      auto g = c.istemci->durdur();
      co_await g;
    }
    _olay({{QStringLiteral("olay"), QStringLiteral("durduruldu")}});
  } else if (komut == QLatin1String("sinyal") && c.istemci) {
    const QJsonDocument d = QJsonDocument::fromJson(kalan.toUtf8());
    c.istemci->webrtcSinyalGonder(arg1, d.object());
  } else if (komut == QLatin1String("agdegisti") && c.istemci) {
    c.istemci->agDegistiBildir(arg1);
  } else if (komut == QLatin1String("durum")) {
    _olay({{QStringLiteral("olay"), QStringLiteral("durum")},
           {QStringLiteral("bagli"), c.istemci && c.istemci->bagli()},
           {QStringLiteral("kuyruk"), c.istemci ? c.istemci->kuyrukUzunlugu() : 0},
           {QStringLiteral("cihazId"), c.ayarlar->cihazId()},
           {QStringLiteral("oturumAnahtariVar"), c.istemci && c.istemci->oturumAnahtariVar()}});
  } else if (komut == QLatin1String("cik")) {
    QCoreApplication::quit();
  } else if (!komut.isEmpty()) {
    _olay({{QStringLiteral("olay"), QStringLiteral("hata")}, {QStringLiteral("metin"), satir}});
  }
}

// Commands run one after another: a line waits for the one before it.
QCoro::Task<void> _sirayla(Cihaz &c) {
  if (std::exchange(c.mesgul, true))
    co_return;
  while (!c.bekleyen.empty()) {
    QString satir = c.bekleyen.front();
    c.bekleyen.erase(c.bekleyen.begin());
    auto g = _komut(c, satir);
    co_await g;
  }
  c.mesgul = false;
}

QCoro::Task<void> _baslat(Cihaz &c) {
  c.tercihler = std::make_unique<TercihDeposu>(TercihDeposu::varsayilanYol());
  auto yukle = AyarlarServisi::yukle(*c.tercihler);
  c.ayarlar = co_await yukle;
  c.gizli = std::make_unique<GizliDepo>();
  _olay({{QStringLiteral("olay"), QStringLiteral("hazir")}, {QStringLiteral("cihazId"), c.ayarlar->cihazId()}});
  auto *okuyucu = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(okuyucu, &QSocketNotifier::activated, okuyucu, [&c, okuyucu] {
    char parca[4096];
    const ssize_t n = ::read(STDIN_FILENO, parca, sizeof parca);
    if (n <= 0) {
      okuyucu->setEnabled(false);
      c.bekleyen.push_back(QStringLiteral("cik"));
    } else {
      c.tampon.append(parca, n);
      qsizetype i;
      while ((i = c.tampon.indexOf('\n')) >= 0) {
        c.bekleyen.push_back(QString::fromUtf8(c.tampon.left(i)).trimmed());
        c.tampon.remove(0, i + 1);
      }
    }
    arkaPlandaBaslat(_sirayla(c), QStringLiteral("kavilo-ag"));
  });
}

} // namespace

int main(int argc, char **argv) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (QByteArray(argv[i]) == "--ev") {
      const QByteArray ev = argv[i + 1];
      QDir().mkpath(QString::fromLocal8Bit(ev));
      qputenv("HOME", ev);
      qputenv("XDG_DATA_HOME", ev + "/.local/share");
      qputenv("XDG_CONFIG_HOME", ev + "/.config");
      qputenv("XDG_CACHE_HOME", ev + "/.cache");
    }
  }
  QCoreApplication uygulama(argc, argv);
  uygulamaKimliginiAyarla();
  Cihaz c;
  arkaPlandaBaslat(_baslat(c), QStringLiteral("kavilo-ag"));
  const int sonuc = QCoreApplication::exec();
  c.abonelikler.clear();
  c.istemci.reset();
  return sonuc;
}
