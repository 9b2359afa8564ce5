#pragma once

// The agreement screens. `SozlesmeEkrani` shows the agreement to read, with its version
// and date at the foot. `SozlesmeOnayEkrani` stands in for the shell when the accepted
// agreement is older than the current one: it cannot be left, accept is enabled once
// the text has been read (scrolled to within 40 pixels of its end, or fitting), stores
// the current version and then runs the completion action; reject ends the process
// without storing anything. UI thread only.

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

class QPushButton;

namespace kavilo {

class AyarlarServisi;

class SozlesmeEkrani final : public QWidget {
  Q_OBJECT
public:
  explicit SozlesmeEkrani(QWidget *ust = nullptr);
};

class SozlesmeOnayEkrani final : public QWidget {
  Q_OBJECT
public:
  static constexpr int kReddetBeklemeMs = 300;
  // How the process ends after a rejection (tests replace it).
  static inline std::function<void(int)> surecBitir;

  SozlesmeOnayEkrani(AyarlarServisi &ayarlar, std::function<void()> tamamlandi, QWidget *ust = nullptr);

  bool okundu() const { return okundu_; }
  bool mesgul() const { return mesgul_; }
  QCoro::Task<void> onayla();
  void reddet();

private:
  void dugmeleriKur();

  AyarlarServisi &ayarlar_;
  std::function<void()> tamamlandi_;
  bool okundu_ = false;
  bool mesgul_ = false;
  QPushButton *reddet_ = nullptr;
  QPushButton *kabul_ = nullptr;
};

} // namespace kavilo
