#pragma once

// The settings tab: one scrolling list of calm cards, the profile header first, then
// one row per setting (device name, phone, language, theme colour, sync schedule, about,
// security, start at login, notification sound, diagnostics button). The screen keeps
// only the start-at-login value it shows; everything else is read from the settings
// store and the observable values of other services at each rebuild, and every change
// goes to the service that owns it through a dialog, a sheet or another screen
// (ekranlar/ayarlar/ayarlar_akislari.h).
//
// Object names: the rows are "ayar_satiri_<key>" (ayar_satiri_cihaz_adi, _telefon, _dil,
// _tema, _senkron, _hakkinda, _guvenlik, _acilis, _ses, _tani); the header's parts
// "ayar_baslik_ad", "ayar_baslik_eposta", "ayar_baslik_telefon", "ayar_avatar",
// "ayar_kullanici_adi_baglantisi"; the switches "ayar_acilis_anahtari" and
// "ayar_tani_anahtari"; the sheets "ayar_dil_sayfasi", "ayar_tema_sayfasi",
// "ayar_senkron_sayfasi". UI thread.

#include "cekirdek/akis.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <deque>
#include <functional>
#include <vector>

class QCheckBox;
class QVBoxLayout;

namespace kavilo {

// What the screen uses of the layers above it: start at login belongs to the shell.
struct AyarlarBaglantilari {
  std::function<QCoro::Task<bool>()> acilistaAcikMi;
  // True when the entry and the preference took the value.
  std::function<QCoro::Task<bool>(bool)> acilistaAyarla;
  // Makes the about screen (none: its row names it absent).
  std::function<QWidget *()> hakkindaYap;
};

class AyarlarEkrani final : public QWidget {
  Q_OBJECT
public:
  explicit AyarlarEkrani(AyarlarBaglantilari baglantilar, QWidget *ust = nullptr);

  bool acilistaBaslat() const { return acilistaBaslat_; }
  // Builds the list again from the stores.
  void yenidenKur();
  // The three sheets, opened (tests and screenshots take them).
  QDialog *dilSayfasiYap();
  QDialog *temaSayfasiYap();
  QDialog *senkronSayfasiYap();
  // A tap on the start-at-login row or its switch: the shown value turns to `yeni` at
  // once; the writes run one after another, and one that fails puts back the last
  // stored value with "ayar_kaydedilemedi".
  void acilistaBaslatAyarla(bool yeni);

private:
  QWidget *baslikKarti();
  void satir(const QString &ad, const QString &baslik, int simge, std::function<void()> dokun, const QString &alt = {},
             QWidget *sonEk = nullptr);
  void akis(QCoro::Task<bool> gorev);
  QCoro::Task<void> acilisKuyrugunuIsle();
  QCoro::Task<void> acilisOku();

  AyarlarBaglantilari baglantilar_;
  QWidget *icerik_ = nullptr;
  QVBoxLayout *liste_ = nullptr;
  bool acilistaBaslat_ = false;
  bool acilisSaklanan_ = false;
  std::deque<bool> acilisKuyrugu_;
  bool acilisIsleniyor_ = false;
  std::vector<Abonelik> abonelikler_;
};

} // namespace kavilo
