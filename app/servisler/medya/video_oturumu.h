#pragma once

// A video session: one viewer page's engine with the playback state (`VideoDurum`), the
// position (`VideoPozisyon`), the intent to play and the end-of-video rule. The viewer
// opens one per page that holds a video (the current page and its neighbours) and gives
// it up on a page change and on closing, storing the resume point by `devamKonumuMs`.
// UI thread.

#include "cekirdek/akis.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace kavilo {

class VideoMotoru;

namespace video_kurallari {
// A "completed" report counts as the end when the position is past 1 s and, with a
// known length, at most 2 s before it.
bool bitisKabulMu(qint64 konumUs, qint64 sureUs);
// The resume point to store on leaving: 0 when the length is known and fewer than 3 s
// remain, else the position in whole milliseconds (never negative).
qint64 devamKonumuMs(qint64 konumUs, qint64 sureUs);
// Where a session opens from a stored `sonKonumMs`: 0 for a negative value or one at or
// past a known length.
qint64 acilisKonumuUs(qint64 sonKonumMs, qint64 sureUs);
} // namespace video_kurallari

class VideoDurum : public QObject {
  Q_OBJECT
public:
  VideoDurum(VideoMotoru &motor, std::optional<qint64> bilinenSureUs);
  qint64 sureUs() const { return sure_; }
  bool oynuyor() const { return oynuyor_; }
  std::optional<int> genislik() const { return genislik_; }
  std::optional<int> yukseklik() const { return yukseklik_; }
  std::optional<qint64> bilinenSureUs() const { return bilinen_; }
  // Cancels the subscriptions; no notification follows.
  void dispose() { abonelikler_.clear(); }

signals:
  void degisti();

private:
  std::optional<qint64> bilinen_;
  qint64 sure_ = 0;
  bool oynuyor_ = false;
  std::optional<int> genislik_, yukseklik_;
  std::vector<Abonelik> abonelikler_;
};

class VideoPozisyon : public QObject {
  Q_OBJECT
public:
  explicit VideoPozisyon(VideoMotoru &motor);
  qint64 konumUs() const { return konum_; }
  qint64 tamponUs() const { return tampon_; }
  void dispose() { abonelikler_.clear(); }

signals:
  void degisti();

private:
  qint64 konum_ = 0, tampon_ = 0;
  std::vector<Abonelik> abonelikler_;
};

class VideoOturumu : public QObject {
  Q_OBJECT
public:
  VideoOturumu(std::unique_ptr<VideoMotoru> motor, std::optional<qint64> bilinenSureUs, QObject *ust = nullptr);
  ~VideoOturumu() override;

  VideoMotoru &motor() const { return *motor_; }
  VideoDurum &durum() { return *durum_; }
  VideoPozisyon &pozisyon() { return *pozisyon_; }

  bool oynatmaNiyeti() const { return niyet_; }
  // The intent, or what the player reports: the controls show "playing" while it holds.
  bool oynuyorGibi() const { return niyet_ || durum_->oynuyor(); }
  // The player knows the picture's size.
  bool hazir() const { return durum_->genislik().value_or(0) >= 1; }

  void oynat();
  void duraklat();
  void oynatDuraklat();

  // Told every change of the intent; run when an end of video is accepted.
  std::function<void(bool)> onNiyet;
  std::function<void()> onBitti;

  // Cancels the subscriptions and releases the engine (not waited for).
  void dispose();

private:
  void bittiGeldi();

  std::unique_ptr<VideoMotoru> motor_;
  std::unique_ptr<VideoDurum> durum_;
  std::unique_ptr<VideoPozisyon> pozisyon_;
  Abonelik bitti_;
  bool niyet_ = false;
  bool yokEdildi_ = false;
};

} // namespace kavilo
