#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "veritabani/veritabani.h"

#include <QDebug>

#include <algorithm>
#include <atomic>

namespace kavilo {

namespace {

constexpr qint64 kThumbGecikmeMs = 1200;

std::vector<Oge> ogeSec(vt::SqlBaglantisi &b, const QString &kosul) {
  return b.kayitlar<OgelerTable>(QStringLiteral("SELECT * FROM ogeler WHERE ") + kosul, {});
}

QStringList yolTopla(vt::SqlBaglantisi &b, const QString &sql) {
  QStringList l;
  b.sorgu(sql, {}, [&](const vt::Satir &s) { l << s.metin(0); });
  return l;
}

// Bound one value per key: chunks of 500, run by the caller inside one transaction.
void parcaliCalistir(vt::SqlBaglantisi &b, const QString &onSql, const vt::SqlDegerler &onDegerler,
                     const QStringList &anahtarlar, const QString &sonSql = {}) {
  std::vector<QString> l(anahtarlar.begin(), anahtarlar.end());
  for (const auto &parca : vt::parcala(l, 500)) {
    vt::SqlDegerler d = onDegerler;
    d.insert(d.end(), parca.begin(), parca.end());
    b.calistir(onSql + u'(' + vt::yerTutucular(qsizetype(parca.size())) + u')' + sonSql, d, {QStringLiteral("ogeler")});
  }
}

} // namespace

// ---- Deferred thumbnail writes ----

void Veritabani::thumbnailErtelenmisAta(const QString &uuid, const QString &yol) {
  auto it = std::find_if(_bekleyenThumbYollari.begin(), _bekleyenThumbYollari.end(),
                         [&](const auto &e) { return e.first == uuid; });
  if (it != _bekleyenThumbYollari.end())
    it->second = yol;
  else
    _bekleyenThumbYollari.emplace_back(uuid, yol);
  thumbYazimiZamanla();
}

void Veritabani::thumbnailHatasiErtelenmisIsaretle(const QString &uuid, qint64 boyut) {
  auto it = std::find_if(_bekleyenThumbHatalari.begin(), _bekleyenThumbHatalari.end(),
                         [&](const auto &e) { return e.first == uuid; });
  if (it != _bekleyenThumbHatalari.end())
    it->second = boyut;
  else
    _bekleyenThumbHatalari.emplace_back(uuid, boyut);
  thumbYazimiZamanla();
}

void Veritabani::thumbnailSonucuTeslimEt(const ThumbnailSonucu &sonuc) {
  if (sonuc.uuid.isEmpty())
    return;
  if (!sonuc.yol.isEmpty())
    thumbnailErtelenmisAta(sonuc.uuid, sonuc.yol);
  else if (sonuc.hataBoyutu >= 0)
    thumbnailHatasiErtelenmisIsaretle(sonuc.uuid, sonuc.hataBoyutu);
}

std::optional<QString> Veritabani::bekleyenThumbnail(const QString &uuid) const {
  for (const auto &[u, y] : _bekleyenThumbYollari)
    if (u == uuid)
      return y;
  return std::nullopt;
}

void Veritabani::thumbYazimiZamanla() {
  if (_thumbZamanlayici)
    return;
  _thumbZamanlayici = std::shared_ptr<Zamanlayici>(saat().zamanlayiciYap());
  QPointer<Veritabani> ben(this);
  _thumbZamanlayici->baslat(kThumbGecikmeMs, false, [ben] {
    if (!ben)
      return;
    // Dropped on the next turn: this callback belongs to the timer.
    auto zamanlayici = std::move(ben->_thumbZamanlayici);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [zamanlayici] {}, Qt::QueuedConnection);
    auto yollar = ben->_bekleyenThumbYollari;
    auto hatalar = std::move(ben->_bekleyenThumbHatalari);
    ben->_bekleyenThumbHatalari.clear();
    arkaPlandaBaslat(ben->thumbToplusuYaz(std::move(yollar), std::move(hatalar)), QStringLiteral("Veritabani"));
  });
}

QCoro::Task<void> Veritabani::thumbToplusuYaz(std::vector<std::pair<QString, QString>> yollar,
                                              std::vector<std::pair<QString, qint64>> hatalar) {
  QPointer<Veritabani> ben(this);
  QHash<QString, QString> harita;
  for (const auto &[u, y] : yollar)
    harita.insert(u, y);
  // A batch that fails (the file locked past the busy time-out, say) is tried once more
  // before it is given up.
  for (int deneme = 1; deneme <= 2 && ben; ++deneme) {
    try {
      auto yazim = ben->thumbnailleriTopluAta(harita);
      co_await yazim;
      if (!hatalar.empty() && ben) {
        auto is = [hatalar](vt::SqlBaglantisi &b) {
          for (const auto &[u, boyut] : hatalar)
            b.calistir(QStringLiteral("UPDATE ogeler SET thumb_hata_boyut = ? WHERE uuid = ?"), {boyut, u},
                       {QStringLiteral("ogeler")});
        };
        auto gorev = ben->islem(std::move(is));
        co_await gorev;
      }
      break;
    } catch (const std::exception &e) {
      if (deneme == 1)
        qWarning().noquote() << "Veritabani: bekleyen thumbnail toplu yazımı başarısız, bir kez daha denenecek:"
                             << e.what();
      else
        qWarning().noquote() << "Veritabani: bekleyen thumbnail toplu yazımı başarısız, toplu iş bırakıldı:"
                             << e.what();
    }
  }
  if (!ben)
    co_return;
  for (const auto &[u, y] : yollar) {
    auto &l = ben->_bekleyenThumbYollari;
    auto it = std::find_if(l.begin(), l.end(), [&](const auto &e) { return e.first == u && e.second == y; });
    if (it != l.end())
      l.erase(it);
  }
}

void Veritabani::goruntuOnbellegindenAtAyarla(std::function<void(const QString &)> at) {
  goruntuOnbellegindenAt_ = std::move(at);
}

void Veritabani::goruntuOnbellegindenAt(const QString &yol) {
  if (yol.isEmpty())
    return;
  if (goruntuOnbellegindenAt_) {
    goruntuOnbellegindenAt_(yol);
    return;
  }
  static std::atomic<bool> yazildi{false};
  if (!yazildi.exchange(true))
    qInfo().noquote() << "Veritabani: küçük resim servisi yok, görüntü önbelleğinden atma atlandı";
}

QCoro::Task<void> Veritabani::thumbnailleriTopluAta(QHash<QString, QString> yollar) {
  for (auto it = yollar.cbegin(); it != yollar.cend(); ++it)
    goruntuOnbellegindenAt(it.value());
  const qint64 simdi = vt::tarihSaniye(saat().simdi());
  return islem([yollar, simdi](vt::SqlBaglantisi &b) {
    for (auto it = yollar.cbegin(); it != yollar.cend(); ++it)
      b.calistir(QStringLiteral("UPDATE ogeler SET thumbnail_yolu = ?, guncelleme = ? WHERE uuid = ?"),
                 {it.value(), simdi, it.key()}, {QStringLiteral("ogeler")});
  });
}

QCoro::Task<void> Veritabani::imzalariYaz(QHash<QString, QString> imzalar) {
  return islem([imzalar](vt::SqlBaglantisi &b) {
    for (auto it = imzalar.cbegin(); it != imzalar.cend(); ++it)
      b.calistir(QStringLiteral("UPDATE ogeler SET icerik_imzasi = ? WHERE uuid = ?"), {it.value(), it.key()},
                 {QStringLiteral("ogeler")});
  });
}

QCoro::Task<void> Veritabani::thumbnailleriTopluTemizle(QStringList uuidler) {
  const qint64 simdi = vt::tarihSaniye(saat().simdi());
  return islem([uuidler, simdi](vt::SqlBaglantisi &b) {
    parcaliCalistir(b, QStringLiteral("UPDATE ogeler SET thumbnail_yolu = '', guncelleme = ? WHERE uuid IN "), {simdi},
                    uuidler);
  });
}

QCoro::Task<void> Veritabani::yerelOnbellekYollariniTopluBosalt(QStringList yollar) {
  return islem([yollar](vt::SqlBaglantisi &b) {
    parcaliCalistir(b,
                    QStringLiteral("UPDATE ogeler SET yerel_onbellek_yolu = '' WHERE cevrimdisi_kayitli = 0 AND "
                                   "yerel_onbellek_yolu IN "),
                    {}, yollar);
  });
}

// ---- Completion passes ----

QCoro::Task<std::vector<Oge>> Veritabani::imzasizYerelOgeler() {
  return calistir([](vt::SqlBaglantisi &b) {
    return ogeSec(b, QStringLiteral("silindi = 0 AND cihaz_id = '' AND icerik_imzasi = ''"));
  });
}

QCoro::Task<std::vector<Oge>> Veritabani::medyaBilgisiEksikVideolar() {
  return calistir([](vt::SqlBaglantisi &b) {
    return ogeSec(b, QStringLiteral("silindi = 0 AND cihaz_id = '' AND tur = 'video' AND faststart = -1"));
  });
}

QCoro::Task<std::vector<Oge>> Veritabani::sureEksikVideoSesler() {
  return calistir([](vt::SqlBaglantisi &b) {
    return ogeSec(b, QStringLiteral("silindi = 0 AND cihaz_id = '' AND sure = 0 AND tur IN ('video', 'ses')"));
  });
}

QCoro::Task<std::vector<Oge>> Veritabani::thumbnailsizYerelDokumanlar() {
  return calistir([](vt::SqlBaglantisi &b) {
    return ogeSec(b, QStringLiteral("silindi = 0 AND cihaz_id = '' AND tur = 'dokuman' AND thumbnail_yolu = '' AND "
                                    "thumb_hata_boyut <> boyut"));
  });
}

QCoro::Task<std::vector<Oge>> Veritabani::thumbnailsizYedeklenenler() {
  return calistir([](vt::SqlBaglantisi &b) {
    return ogeSec(b, QStringLiteral("silindi = 0 AND yedekleyen_cihaz_id <> '' AND thumbnail_yolu = '' AND "
                                    "thumb_hata_boyut <> boyut"));
  });
}

// ---- Resets and clean-up ----

QCoro::Task<QSet<QString>> Veritabani::cevrimdisiYerelOnbellekYollari() {
  return calistir([](vt::SqlBaglantisi &b) {
    const QStringList l = yolTopla(
        b, QStringLiteral(
               "SELECT yerel_onbellek_yolu FROM ogeler WHERE cevrimdisi_kayitli = 1 AND yerel_onbellek_yolu <> ''"));
    return QSet<QString>(l.begin(), l.end());
  });
}

QCoro::Task<void> Veritabani::thumbHataDamgalariniSifirla() {
  return calistir([](vt::SqlBaglantisi &b) {
    b.calistir(QStringLiteral("UPDATE ogeler SET thumb_hata_boyut = -1 WHERE thumb_hata_boyut <> -1"), {},
               {QStringLiteral("ogeler")});
  });
}

QCoro::Task<QStringList> Veritabani::turThumbnailleriniSifirla() {
  return calistir([](vt::SqlBaglantisi &b) {
    const QStringList l =
        yolTopla(b, QStringLiteral("SELECT thumbnail_yolu FROM ogeler WHERE tur = 'dokuman' AND thumbnail_yolu <> ''"));
    b.calistir(QStringLiteral("UPDATE ogeler SET thumbnail_yolu = '' WHERE tur = 'dokuman'"), {},
               {QStringLiteral("ogeler")});
    return l;
  });
}

QCoro::Task<QStringList> Veritabani::tumThumbnailleriSifirla() {
  return calistir([](vt::SqlBaglantisi &b) {
    const QStringList l = yolTopla(b, QStringLiteral("SELECT thumbnail_yolu FROM ogeler WHERE thumbnail_yolu <> ''"));
    b.calistir(QStringLiteral("UPDATE ogeler SET thumbnail_yolu = '' WHERE thumbnail_yolu <> ''"), {},
               {QStringLiteral("ogeler")});
    b.calistir(QStringLiteral("UPDATE ogeler SET thumb_hata_boyut = -1 WHERE thumb_hata_boyut <> -1"), {},
               {QStringLiteral("ogeler")});
    return l;
  });
}

QCoro::Task<void> Veritabani::tumVeriyiSil() {
  QPointer<Veritabani> ben(this);
  auto is = [](vt::SqlBaglantisi &b) {
    static const char *const tablolar[] = {
        "album_ogeler",   "albumler",           "ogeler",          "klasorler",    "cihazlar", "senkron_ayarlari",
        "gun_etiketleri", "iletisim_kayitlari", "kaynak_cihazlar", "grup_uyeleri", "gruplar",  "baglanti_albumleri",
        "baglantilar"};
    for (const char *t : tablolar) {
      const QString ad = QString::fromUtf8(t);
      b.calistir(QStringLiteral("DELETE FROM ") + vt::tirnakla(ad), {}, {ad});
    }
  };
  auto gorev = islem(std::move(is));
  co_await gorev;
  if (!ben)
    co_return;
  ben->_bekleyenThumbYollari.clear();
  ben->_bekleyenThumbHatalari.clear();
  ben->_thumbZamanlayici.reset();
}

} // namespace kavilo
