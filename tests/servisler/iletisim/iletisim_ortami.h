#pragma once

// What the conversation tests share: devices made of the real preferences store,
// settings, database file, blocked list and conversation service, joined by an
// in-memory relay in place of the signalling server (the road of kavilo-sunucu itself is
// tested end to end by tests/sinyal_kosum/iletisim_testi.py), on a fake clock.

#include "cekirdek/saat.h"
#include "destek/test_ortami.h"
#include "platform/tercih_deposu.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/iletisim/engel_servisi.h"
#include "servisler/iletisim/iletisim_servisi.h"
#include "servisler/iletisim/iletisim_yollari.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/iletisim_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QHash>
#include <QJsonDocument>
#include <QPointer>
#include <QTemporaryDir>

#include <map>
#include <memory>
#include <vector>

namespace kavilo::test {

// The relay: what each device sends is kept and, while both ends are connected, handed
// to the target on the next event-loop turn with the sender's id, as the server does.
class BellekIletisimYolu final : public QObject, public IletisimSinyalYolu {
public:
  struct Giden {
    QString hedef;
    QJsonObject veri;
  };
  BellekIletisimYolu(QString kendi, QHash<QString, BellekIletisimYolu *> *ag) : kendi_(std::move(kendi)), ag_(ag) {
    if (ag_)
      ag_->insert(kendi_, this);
  }
  ~BellekIletisimYolu() override {
    if (ag_)
      ag_->remove(kendi_);
  }

  std::vector<Giden> gidenler;
  QStringList haberler;                // "target kind"
  std::vector<QJsonObject> sikayetler; // what sikayetGonder took while connected
  bool bagli = true;
  QHash<QString, bool> cevrimici; // absent: no report

  QString kendiCihazId() const override { return kendi_; }
  bool bagliMi() const override { return bagli; }
  void sinyalGonder(const QString &hedef, const QJsonObject &veri) override {
    gidenler.push_back({hedef, veri});
    if (!bagli || !ag_)
      return;
    QPointer<BellekIletisimYolu> ben(this);
    const QString gonderen = kendi_;
    QMetaObject::invokeMethod(
        this,
        [ag = ag_, hedef, gonderen, veri] {
          if (BellekIletisimYolu *h = ag->value(hedef); h && h->bagli)
            h->al(gonderen, veri);
        },
        Qt::QueuedConnection);
  }
  const Akis<WebrtcSinyal> &sinyaller() const override { return sinyaller_; }
  const Akis<CevrimiciDurumu> &cevrimiciDurumlari() const override { return durumlar_; }
  const Akis<std::monostate> &baglantiKuruldu() const override { return kuruldu_; }
  std::optional<bool> sunucuCevrimiciMi(const QString &cihazId) const override {
    return cevrimici.contains(cihazId) ? std::optional<bool>(cevrimici.value(cihazId)) : std::nullopt;
  }
  void iletisimHaberGonder(const QString &hedef, const QString &tur) override { haberler << hedef + u' ' + tur; }
  bool sikayetGonder(const QString &hedefCihazId, const QString &hedefKullaniciId, const QJsonArray &ogeler,
                     const QString &sebep) override {
    if (!bagli)
      return false;
    sikayetler.push_back({{QStringLiteral("hedefCihazId"), hedefCihazId},
                          {QStringLiteral("hedefKullaniciId"), hedefKullaniciId},
                          {QStringLiteral("sebep"), sebep},
                          {QStringLiteral("ogeler"), ogeler}});
    return true;
  }

  // A signal from `gonderen` arrives.
  void al(const QString &gonderen, const QJsonObject &veri) { sinyaller_.yayinla(WebrtcSinyal{gonderen, veri}); }
  void cevrimiciOldu(const QString &cihazId) {
    cevrimici.insert(cihazId, true);
    durumBildir(cihazId);
  }
  // A presence event of the device (the cache of `cevrimici` as it is).
  void durumBildir(const QString &cihazId) {
    durumlar_.yayinla(CevrimiciDurumu{cihazId, true, false, false, std::nullopt});
  }
  // The server's word that the device is offline (an address answer).
  void cevrimdisiOldu(const QString &cihazId) {
    cevrimici.insert(cihazId, false);
    durumlar_.yayinla(CevrimiciDurumu{cihazId, false, false, false, std::nullopt});
  }
  void baglan() {
    bagli = true;
    kuruldu_.yayinla(std::monostate{});
  }
  // The messages of one stage sent so far (to `hedef` when given).
  std::vector<QJsonObject> asamalar(const QString &asama, const QString &hedef = {}) const {
    std::vector<QJsonObject> l;
    for (const Giden &g : gidenler)
      if (g.veri.value(QStringLiteral("asama")).toString() == asama && (hedef.isEmpty() || g.hedef == hedef))
        l.push_back(g.veri);
    return l;
  }

private:
  QString kendi_;
  QHash<QString, BellekIletisimYolu *> *ag_;
  Akis<WebrtcSinyal> sinyaller_;
  Akis<CevrimiciDurumu> durumlar_;
  Akis<std::monostate> kuruldu_;
};

// One device: its own folder, store, settings, database file, blocked list and service.
class IletisimCihazi {
public:
  // `transfer`: the device's file transfer (downloads are served and taken); the root
  // of received files is "gelen" in the device's folder.
  IletisimCihazi(const QString &id, QHash<QString, BellekIletisimYolu *> *ag, bool wifi = true,
                 InternetDosyaTransferServisi *transfer = nullptr)
      : tercihler(klasor.filePath(QStringLiteral("tercihler.json"))), ayarlar(tercihler),
        db(klasor.filePath(QStringLiteral("kavilo.sqlite"))), yol(id, ag), engel(tercihler, &db, &yol),
        servis(bagimliliklar(wifi, transfer)) {
    tamamla(tercihler.metinYaz(QStringLiteral("cihaz_adi"), QStringLiteral("Masa ") + id));
    tamamla(tercihler.metinYaz(QStringLiteral("kullanici_adi"), QStringLiteral("u") + id.toLower()));
    tamamla(tercihler.metinYaz(QStringLiteral("kullanici_id"), QStringLiteral("hesap-") + id));
  }

  QTemporaryDir klasor;
  TercihDeposu tercihler;
  AyarlarServisi ayarlar;
  Veritabani db;
  BellekIletisimYolu yol;
  EngelServisi engel;
  bool wifi = true;
  qint64 bosAlan = -1; // the free bytes the service sees (-1: unknown)
  Akis<bool> agTuru;
  IletisimServisi servis;

  // A paired row of `cihazId`.
  void esle(const QString &cihazId, qint64 katman = 1, const QString &token = QStringLiteral("t"),
            const QString &kullaniciId = {}, bool koptu = false) {
    CihazlarCompanion c = CihazlarCompanion::insert(cihazId, QStringLiteral("Cihaz ") + cihazId);
    c.katman = katman;
    c.guvenToken = token;
    c.kullaniciId = kullaniciId;
    c.eslesmeKoptu = koptu;
    tamamla(db.cihazlar().cihazKaydet(c));
  }
  void kayit(const QString &id, const QString &es, const QString &yon, const QString &durum,
             const QString &tur = QStringLiteral("oge"), bool indirIstendi = false) {
    auto c = IletisimKayitlariCompanion::insert(id, es, yon, QStringLiteral("g"), tur, durum, saat().simdi(),
                                                saat().simdi());
    c.indirIstendi = indirIstendi;
    tamamla(db.iletisim().iletisimKaydet(c));
  }
  QString durum(const QString &id) {
    const auto k = tamamla(db.iletisim().iletisimKaydiGetir(id));
    return k ? k->durum : QStringLiteral("<yok>");
  }
  std::optional<IletisimKaydi> oku(const QString &id) { return tamamla(db.iletisim().iletisimKaydiGetir(id)); }
  std::vector<IletisimKaydi> hepsi() {
    return tamamla(db.iletisim().iletisimSorgu(IletisimSorgulari::IletisimSorgusu{{}, {}, {}, {}, true}));
  }
  // A literal frame from `gonderen`, handled to the end.
  void sinyal(const QString &gonderen, const char *json) {
    tamamla(servis.sinyalIsle(WebrtcSinyal{gonderen, QJsonDocument::fromJson(json).object()}));
  }
  void sinyal(const QString &gonderen, const QJsonObject &veri) {
    tamamla(servis.sinyalIsle(WebrtcSinyal{gonderen, veri}));
  }

private:
  IletisimBagimliliklari bagimliliklar(bool w, InternetDosyaTransferServisi *transfer) {
    wifi = w;
    IletisimBagimliliklari b;
    b.transfer = transfer;
    b.gelenKok = [this] { return klasor.filePath(QStringLiteral("gelen")); };
    b.bosAlan = [this](QString) { return bosAlan; };
    b.db = &db;
    b.sinyal = &yol;
    b.ayarlar = &ayarlar;
    b.engel = &engel;
    b.wifiVarMi = [this]() -> QCoro::Task<bool> { co_return wifi; };
    b.agTuruDegisimleri = agTuru;
    return b;
  }
};

} // namespace kavilo::test
