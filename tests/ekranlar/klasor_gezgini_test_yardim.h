#pragma once

// Shared setup of the file browser's tests: a fresh home with a database and a
// preferences store of their own, one fake drive over a temporary folder, the whole-drive
// index set by the test, and the navigator's pushes, the viewer and the desktop's opener
// caught.

#include "destek/test_ortami.h"
#include "ekranlar/ekran_kancalari.h"
#include "ekranlar/gezgin/klasor_gezgini_ekrani.h"
#include "l10n/app_l10n.h"
#include "platform/suruculer.h"
#include "platform/tercih_deposu.h"
#include "turev/dosya_acici.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QPointer>
#include <QUrl>

#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <vector>

namespace kavilo::test {

// Sets the whole-drive index in memory: folder → bytes, and when it was scanned.
void fsIndeksKoy(const QHash<QString, qint64> &boyutlar, std::optional<QDateTime> tarih);
void fsTaraniyorKoy(bool taraniyor);
// Sets the index's file list: path and modification time (ms).
// Where the index keeps its file.
QString fsIndeksDosyasi();
void fsDosyalarKoy(const QList<std::pair<QString, qint64>> &yolVeZaman);

class GezginOrtami {
public:
  struct SahteSuruculer final : SurucuKaynagi {
    QList<BagliBirim> liste;
    QList<BagliBirim> birimler() override { return liste; }
  };

  GezginOrtami()
      : vt(ev.yol() + QStringLiteral("/gezgin.sqlite")), depo(ev.yol() + QStringLiteral("/tercihler.json")),
        kok(QDir(ev.yol()).filePath(QStringLiteral("disk"))) {
    QDir().mkpath(kok);
    BagliBirim b;
    b.kok = kok;
    b.tur = QStringLiteral("ext4");
    b.aygit = QStringLiteral("/dev/sahte1");
    b.etiket = QStringLiteral("Sahte");
    b.bos = 1'000'000;
    suruculer.liste = {b};
    surucuKaynagiAyarla(&suruculer);
    KlasorGezginiEkrani::tercihDeposuAyarla(&depo);
    tamamla(AppL10n::dilDegistir(AppDil::fromKod(QStringLiteral("tr")).value()));
    // A fresh index that knows some folder: nothing starts a scan unless a test asks.
    fsIndeksKoy({{QStringLiteral("/yok/bilinen"), 1}}, QDateTime::currentDateTime());
    eskiIt = ekranKancalari().it;
    ekranKancalari().it = [this](QWidget *s) { itilenler.emplace_back(s); };
    eskiKapat = ekranKancalari().kapat;
    ekranKancalari().kapat = [this](QWidget *s) {
      kapatilanlar.emplace_back(s);
      return true;
    };
    KlasorGezginiEkrani::goruntuleyiciAyarla([this](std::shared_ptr<const std::vector<Oge>> o, int i) {
      goruntuleyici = std::move(o);
      goruntuleyiciKonum = i;
    });
    DosyaAcici::aciciAyarla([this](const QUrl &u) {
      disariAcilan << u;
      return true;
    });
    DosyaAcici::yerelAciciAyarla([this](const QByteArray &a) {
      disariAcilan << QUrl::fromEncoded(a);
      disariAcilanYerel << a;
      return true;
    });
  }
  ~GezginOrtami() {
    ekranKancalari().it = eskiIt;
    ekranKancalari().kapat = eskiKapat;
    for (auto &s : itilenler)
      delete s.data();
    KlasorGezginiEkrani::goruntuleyiciAyarla({});
    KlasorGezginiEkrani::tercihDeposuAyarla(nullptr);
    DosyaAcici::aciciAyarla({});
    DosyaAcici::yerelAciciAyarla({});
    surucuKaynagiAyarla(nullptr);
    olaylariIsle(50);
  }

  // A file by its native path (names that are not valid text included).
  static void yaz(const QByteArray &yol, qsizetype boyut) {
    const int fd = ::open(yol.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
      return;
    const QByteArray veri(boyut, 'x');
    [[maybe_unused]] const auto n = ::write(fd, veri.constData(), std::size_t(veri.size()));
    ::close(fd);
  }

  // A screen at `yol` whose first listing with the disk read in is in place.
  std::unique_ptr<KlasorGezginiEkrani> ac(std::optional<QByteArray> yol, bool gomulu = false) {
    KlasorGezginiEkrani::Parametreler p;
    p.baslangicYolu = std::move(yol);
    p.gomulu = gomulu;
    auto e = std::make_unique<KlasorGezginiEkrani>(vt, std::move(p));
    e->resize(800, 600);
    e->show();
    bekle(*e);
    return e;
  }
  // Until no read runs and the listing is of what the screen shows now.
  static bool bekle(KlasorGezginiEkrani &e) {
    return bekleKadar([&] { return e.hazir(); });
  }

  GeciciEv ev;
  Veritabani vt;
  TercihDeposu depo;
  QString kok;
  SahteSuruculer suruculer;
  std::vector<QPointer<QWidget>> itilenler;
  std::vector<QWidget *> kapatilanlar;
  std::function<void(QWidget *)> eskiIt;
  std::function<bool(QWidget *)> eskiKapat;
  std::shared_ptr<const std::vector<Oge>> goruntuleyici;
  int goruntuleyiciKonum = -1;
  QList<QUrl> disariAcilan;
  QList<QByteArray> disariAcilanYerel; // native paths, by the URL of their bytes
};

} // namespace kavilo::test
