#include "sunucu/sunucu_deposu.h"

#include "cekirdek/denetim.h"
#include "veritabani/sql_baglantisi.h"
#include "veritabani/tablo.h"

#include <QDebug>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <exception>

namespace kavilo::sunucu {

namespace {

struct CihazlarTablosu;

struct CihazlarOrtak {
  using Tablo = CihazlarTablosu;
  vt::Deger<QString> cihazId;
  vt::Deger<QString> anahtarOzeti;
  vt::Deger<QString> cihazAdi;
  vt::Deger<QString> platform;
  vt::Deger<QString> cihazDonanimId;
  vt::Deger<QString> kullaniciId;
  vt::Deger<QString> kullaniciAdi;
  vt::Deger<QString> dil;
  vt::Deger<QString> yerelIp;
  vt::Deger<std::optional<qint64>> yerelPort;
  vt::Deger<QString> altAg;
  vt::Deger<qint64> sonGorulmeMs;
};

// The one table of the server's file.
struct CihazlarTablosu {
  using Kayit = CihazKaydi;
  using Ortak = CihazlarOrtak;
  static constexpr const char *ad = "cihazlar";
  static constexpr const char *kayitSinifi = "CihazKaydi";
  static constexpr const char *ortakSinifi = "CihazlarOrtak";
  static constexpr std::array<const char *, 1> anahtar{"cihaz_id"};
  static constexpr auto sutunlar = std::tuple{KV_SUTUN(cihazId, "cihaz_id", .zorunlu = true),
                                              KV_SUTUN(anahtarOzeti, "anahtar_ozeti", .varsayilan = "''"),
                                              KV_SUTUN(cihazAdi, "cihaz_adi", .varsayilan = "''"),
                                              KV_SUTUN(platform, "platform", .varsayilan = "''"),
                                              KV_SUTUN(cihazDonanimId, "cihaz_donanim_id", .varsayilan = "''"),
                                              KV_SUTUN(kullaniciId, "kullanici_id", .varsayilan = "''"),
                                              KV_SUTUN(kullaniciAdi, "kullanici_adi", .varsayilan = "''"),
                                              KV_SUTUN(dil, "dil", .varsayilan = "''"),
                                              KV_SUTUN(yerelIp, "yerel_ip", .varsayilan = "''"),
                                              KV_SUTUN(yerelPort, "yerel_port"),
                                              KV_SUTUN(altAg, "alt_ag", .varsayilan = "''"),
                                              KV_SUTUN(sonGorulmeMs, "son_gorulme_ms", .varsayilan = "0")};
};

void _kaydet(const QString &metin) { qWarning().noquote() << QStringLiteral("SunucuDeposu: ") + metin; }

class SqliteSunucuDeposu final : public SunucuDeposu {
public:
  explicit SqliteSunucuDeposu(QString yol) : yol_(std::move(yol)) {
    // One thread that never expires: the connection is made and used on it alone.
    havuz_.setMaxThreadCount(1);
    havuz_.setExpiryTimeout(-1);
  }
  ~SqliteSunucuDeposu() override {
    havuz_.waitForDone();
    // The connection was made on the pool's thread; closing it here is safe once the
    // thread has finished every job.
    baglanti_.reset();
  }

  bool ac() {
    auto f = QtConcurrent::run(&havuz_, [this] {
      try {
        baglanti_ = std::make_unique<vt::SqlBaglantisi>(yol_);
        baglanti_->hamKipAyarla(true);
        baglanti_->calistir(QStringLiteral("PRAGMA journal_mode=WAL"));
        baglanti_->calistir(vt::olusturmaSql<CihazlarTablosu>());
        return true;
      } catch (const std::exception &e) {
        _kaydet(QStringLiteral("açılamadı: ") + QString::fromUtf8(e.what()));
        baglanti_.reset();
        return false;
      }
    });
    f.waitForFinished();
    return f.result();
  }

  QCoro::Task<std::optional<CihazKaydi>> cihazGetir(QString cihazId) override {
    auto is = [cihazId](vt::SqlBaglantisi &b) -> std::optional<CihazKaydi> {
      auto satirlar = b.sec<CihazlarTablosu>(vt::esittir("cihaz_id", cihazId));
      if (satirlar.empty())
        return std::nullopt;
      return satirlar.front();
    };
    auto gorev = isle<std::optional<CihazKaydi>>(std::move(is));
    std::optional<CihazKaydi> sonuc = co_await gorev;
    co_return sonuc;
  }

  QCoro::Task<bool> anahtarBagla(QString cihazId, QString anahtarOzeti) override {
    auto is = [cihazId, anahtarOzeti](vt::SqlBaglantisi &b) {
      const qint64 n = b.calistir(
          QStringLiteral("INSERT INTO \"cihazlar\" (\"cihaz_id\", \"anahtar_ozeti\") VALUES (?, ?) "
                         "ON CONFLICT(\"cihaz_id\") DO UPDATE SET \"anahtar_ozeti\" = excluded.\"anahtar_ozeti\" "
                         "WHERE \"cihazlar\".\"anahtar_ozeti\" = ''"),
          {cihazId, anahtarOzeti});
      return n == 1;
    };
    auto gorev = isle<bool>(std::move(is));
    bool sonuc = co_await gorev;
    co_return sonuc;
  }

  QCoro::Task<bool> bilgiYaz(CihazKaydi k) override {
    auto is = [k](vt::SqlBaglantisi &b) {
      CihazlarOrtak o;
      o.cihazId = k.cihazId;
      o.cihazAdi = k.cihazAdi;
      o.platform = k.platform;
      o.cihazDonanimId = k.cihazDonanimId;
      o.kullaniciId = k.kullaniciId;
      o.kullaniciAdi = k.kullaniciAdi;
      o.dil = k.dil;
      o.yerelIp = k.yerelIp;
      o.yerelPort = k.yerelPort;
      o.altAg = k.altAg;
      o.sonGorulmeMs = k.sonGorulmeMs;
      b.ekle(o, vt::EklemeKipi::VarsaGuncelle);
      return true;
    };
    auto gorev = isle<bool>(std::move(is));
    bool sonuc = co_await gorev;
    co_return sonuc;
  }

  QCoro::Task<bool> yerelAdresYaz(QString cihazId, QString yerelIp, std::optional<qint64> yerelPort,
                                  QString altAg) override {
    auto is = [=](vt::SqlBaglantisi &b) {
      CihazlarOrtak o;
      o.yerelIp = yerelIp;
      o.yerelPort = yerelPort;
      o.altAg = altAg;
      return b.guncelle(o, vt::esittir("cihaz_id", cihazId)) == 1;
    };
    auto gorev = isle<bool>(std::move(is));
    bool sonuc = co_await gorev;
    co_return sonuc;
  }

  QCoro::Task<bool> sonGorulmeYaz(QString cihazId, qint64 zamanMs) override {
    auto is = [=](vt::SqlBaglantisi &b) {
      CihazlarOrtak o;
      o.sonGorulmeMs = zamanMs;
      return b.guncelle(o, vt::esittir("cihaz_id", cihazId)) == 1;
    };
    auto gorev = isle<bool>(std::move(is));
    bool sonuc = co_await gorev;
    co_return sonuc;
  }

private:
  // Runs `f` with the connection on the store's thread; a failure is logged and gives
  // the empty result.
  template <typename R, typename F>
  QCoro::Task<R> isle(F f) {
    QFuture<R> gelecek = QtConcurrent::run(&havuz_, [this, f = std::move(f)]() -> R {
      if (!baglanti_)
        return R{};
      try {
        return f(*baglanti_);
      } catch (const std::exception &e) {
        _kaydet(QString::fromUtf8(e.what()));
        return R{};
      }
    });
    co_await gelecek;
    co_return gelecek.result();
  }

  QString yol_;
  QThreadPool havuz_;
  std::unique_ptr<vt::SqlBaglantisi> baglanti_; // touched on the pool's thread only
};

} // namespace

std::unique_ptr<SunucuDeposu> sqliteDeposuAc(const QString &yol) {
  auto d = std::make_unique<SqliteSunucuDeposu>(yol);
  if (!d->ac())
    return nullptr;
  return d;
}

} // namespace kavilo::sunucu
