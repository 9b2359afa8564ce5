/*
 * Builds everything a home or album screen needs before it is created and takes it apart again
 * afterwards. The constructor points the static services at the fixture's own store and swaps the
 * push hook, and the destructor undoes both, so tests in one process do not see each other's
 * state. The data helpers block until their database task is done, which means a screen created
 * after them finds the rows in place. The recording conversations object is not installed by the
 * fixture: a test does that itself, and the destructor clears the slot.
 */
#pragma once

// Shared setup of the home and album screen tests: a fresh home with a fake clock, a
// database and a preferences store of their own (the order, the recently viewed and the
// pinned lists read from it), the navigator's push caught, and a recording stand-in for
// the conversations.

#include "cekirdek/saat.h"
#include "destek/test_ortami.h"
#include "ekranlar/anasayfa/anasayfa_ekrani.h"
#include "ekranlar/ekran_kancalari.h"
#include "ekranlar/iletisim_arayuzu.h"
#include "l10n/app_l10n.h"
#include "platform/tercih_deposu.h"
#include "servisler/gezgin_sabit_servisi.h"
#include "servisler/medya/son_goruntulenen_servisi.h"
#include "servisler/senkron/senkron_ayarlari_servisi.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QLabel>
#include <QPointer>

#include <memory>
#include <stdexcept>
#include <vector>

namespace kavilo::test {

// The conversations as the tests see them: every call recorded; `hataVer` makes the
// invitation (or the permission close) of that device raise.
class KayitliIletisim final : public IletisimArayuzu {
public:
  // Filled by position in albumDavetGonder, so the field order has to match the braces there.
  // albumId and boyut share a type, and swapping them would still compile.
  struct Davet {
    QString cihazId, albumAdi;
    qint64 albumId, boyut;
    QString kapak;
    qint64 sayi;
  };
  std::vector<Davet> davetler;
  std::vector<std::pair<QString, qint64>> kapananlar;
  std::vector<std::vector<GonderimDosyasi>> gonderimler;
  QString hataVer;
  bool davetVar = true; // false: installed, but sends no album invitation
  Akis<std::vector<IletisimOzeti>> ozetler;

  bool albumDavetleriVar() const override { return davetVar; }

  Abonelik ozetleriDinle(Veritabani &, QObject *baglam,
                         std::function<void(const std::vector<IletisimOzeti> &)> f) override {
    return ozetler.dinle(baglam, std::move(f));
  }
  QWidget *iletisimBandi(Veritabani &, QWidget *bos, QWidget *ust) override {
    bos->setParent(ust);
    return bos;
  }
  QCoro::Task<void> albumDavetGonder(QString cihazId, QString albumAdi, qint64 albumId, qint64 toplamBoyut,
                                     QString kapakYolu, qint64 ogeSayisi) override {
    // The check comes before the recording, so an invitation that raises leaves no entry in
    // davetler. The exception reaches the caller when it awaits the task.
    if (cihazId == hataVer)
      throw std::runtime_error("davet gönderilemedi");
    davetler.push_back({cihazId, albumAdi, albumId, toplamBoyut, kapakYolu, ogeSayisi});
    co_return;
  }
  QCoro::Task<void> albumIzniKapandi(QString cihazId, qint64 albumId) override {
    if (cihazId == hataVer)
      throw std::runtime_error("izin kapatılamadı");
    kapananlar.emplace_back(cihazId, albumId);
    co_return;
  }
  QCoro::Task<std::optional<bool>> gonderimEkraniniAc(Veritabani &, std::vector<GonderimDosyasi> dosyalar) override {
    gonderimler.push_back(std::move(dosyalar));
    co_return true;
  }
};

class AnasayfaOrtami {
public:
  AnasayfaOrtami()
      : kapsam(sahte), vt(ev.yol() + QStringLiteral("/anasayfa.sqlite")),
        depo(ev.yol() + QStringLiteral("/tercihler.json")) {
    AnasayfaEkrani::tercihDeposuAyarla(&depo);
    SonGoruntulenenServisi::testIcinSifirla();
    SonGoruntulenenServisi::depoAyarla(&depo);
    GezginSabitServisi::depoAyarla(&depo);
    SenkronAyarlariServisi::onbellegiTemizle();
    tamamla(AppL10n::dilDegistir(AppDil::fromKod(QStringLiteral("tr")).value()));
    eskiIt = ekranKancalari().it;
    ekranKancalari().it = [this](QWidget *s) { itilenler.emplace_back(s); };
  }
  ~AnasayfaOrtami() {
    ekranKancalari().it = eskiIt;
    // A pushed widget may already have been deleted by its test. QPointer has turned null by then,
    // and deleting null does nothing.
    for (auto &s : itilenler)
      delete s.data();
    IletisimArayuzu::kur(nullptr);
    AnasayfaEkrani::tercihDeposuAyarla(nullptr);
    // Each round runs the event loop and then waits for a write of its own, which gives work still
    // pending on the store time to finish before the last services are detached from it.
    for (int i = 0; i < 3; ++i) {
      olaylariIsle(50);
      tamamla(depo.mantiksalYaz(QStringLiteral("anasayfa_test_bitti"), true));
    }
    SonGoruntulenenServisi::depoAyarla(nullptr);
    SonGoruntulenenServisi::testIcinSifirla();
    GezginSabitServisi::depoAyarla(nullptr);
  }

  OgelerCompanion oge(const QString &uuid, const QString &klasor, const QString &ad, const QString &tur, int gun = 0,
                      qint64 boyut = 1000) {
    // A larger gun is an older item: 3 gives 29 May 2025 at noon.
    const QDateTime t = QDateTime(QDate(2025, 6, 1).addDays(-gun), QTime(12, 0));
    auto k = OgelerCompanion::insert(uuid, klasor, ad, tur, t, t);
    k.goreliYol = ad;
    k.boyut = boyut;
    return k;
  }
  void kaydet(std::vector<OgelerCompanion> l) { tamamla(vt.ogeler().ogeleriTopluKaydet(std::move(l)), 60000); }
  Album album(const QString &ad, int dakika = 0) {
    return tamamla(vt.klasorler().albumOlustur(
        AlbumlerCompanion::insert(ad, QDateTime(QDate(2025, 1, 1), QTime(10, 0)).addSecs(dakika * 60))));
  }
  void klasor(const QString &yol, std::optional<QString> uygulama) {
    auto k = KlasorlerCompanion::insert(yol);
    k.aktif = true;
    k.kaynakUygulama = uygulama;
    tamamla(vt.klasorler().klasorEkle(k));
  }

  // Declaration order matters: vt and depo keep their files inside ev, and kapsam is built from
  // sahte. Destruction runs backwards, so the database and the store go before their directory.
  GeciciEv ev;
  SahteSaat sahte;
  SaatKapsami kapsam;
  Veritabani vt;
  TercihDeposu depo;
  std::vector<QPointer<QWidget>> itilenler;
  std::function<void(QWidget *)> eskiIt;
};

} // namespace kavilo::test
