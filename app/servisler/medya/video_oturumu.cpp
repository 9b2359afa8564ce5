/*
 * Turns what the engine reports into the state a viewer page reads, and decides whether a video
 * has really ended and where it resumes. Engine values are cached in two objects that announce
 * changes through degisti(), while the intent to play is kept apart from what the player reports.
 * An end report passes a deferred check before it clears the intent and reaches onBitti. dispose()
 * cuts the subscriptions before it starts the engine's release, and the destructor goes through it
 * too.
 */
#include "servisler/medya/video_oturumu.h"

#include "cekirdek/gorev.h"
#include "servisler/medya/video_motoru.h"

#include <QDebug>
#include <QPointer>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace kavilo {

namespace video_kurallari {

// With a length of 60 s the end is accepted from 58 s on; with no known length (0 or less) only
// the 1 s minimum applies.
bool bitisKabulMu(qint64 konumUs, qint64 sureUs) {
  return konumUs > 1'000'000 && (sureUs <= 0 || konumUs >= sureUs - 2'000'000);
}

// At 597 s of 600 s exactly 3 s remain, so 597000 is kept; at 597.5 s the result is 0 and the
// video starts over next time.
qint64 devamKonumuMs(qint64 konumUs, qint64 sureUs) {
  if (sureUs > 0 && sureUs - konumUs < 3'000'000)
    return 0;
  return std::max<qint64>(0, konumUs / 1000);
}

qint64 acilisKonumuUs(qint64 sonKonumMs, qint64 sureUs) {
  if (sonKonumMs <= 0 || (sureUs > 0 && sonKonumMs * 1000 >= sureUs))
    return 0;
  return sonKonumMs * 1000;
}

} // namespace video_kurallari

VideoDurum::VideoDurum(VideoMotoru &m, std::optional<qint64> bilinenSureUs) : bilinen_(bilinenSureUs) {
  if (bilinen_ && *bilinen_ > 0)
    sure_ = *bilinen_;
  abonelikler_.push_back(m.sureUs.dinle(this, [this](qint64 s) {
    // A length known from the item's record is never replaced by the player's.
    if (bilinen_ && *bilinen_ > 0)
      return;
    sure_ = s;
    emit degisti();
  }));
  abonelikler_.push_back(m.oynuyor.dinle(this, [this](bool o) {
    oynuyor_ = o;
    emit degisti();
  }));
  abonelikler_.push_back(m.genislik.dinle(this, [this](std::optional<int> g) {
    genislik_ = g;
    emit degisti();
  }));
  abonelikler_.push_back(m.yukseklik.dinle(this, [this](std::optional<int> y) {
    yukseklik_ = y;
    emit degisti();
  }));
  // The engine may have reported before this object existed, so the copies start from its current
  // values.
  sure_ = bilinen_ && *bilinen_ > 0 ? *bilinen_ : m.sureUs.deger();
  oynuyor_ = m.oynuyor.deger();
  genislik_ = m.genislik.deger();
  yukseklik_ = m.yukseklik.deger();
}

VideoPozisyon::VideoPozisyon(VideoMotoru &m) {
  abonelikler_.push_back(m.konumUs.dinle(this, [this](qint64 k) {
    konum_ = k;
    emit degisti();
  }));
  abonelikler_.push_back(m.tamponUs.dinle(this, [this](qint64 t) {
    tampon_ = t;
    emit degisti();
  }));
  konum_ = m.konumUs.deger();
  tampon_ = m.tamponUs.deger();
}

VideoOturumu::VideoOturumu(std::unique_ptr<VideoMotoru> motor, std::optional<qint64> bilinenSureUs, QObject *ust)
    : QObject(ust), motor_(std::move(motor)), durum_(std::make_unique<VideoDurum>(*motor_, bilinenSureUs)),
      pozisyon_(std::make_unique<VideoPozisyon>(*motor_)) {
  bitti_ = motor_->bitti.dinle(this, [this](bool b) {
    if (!b)
      return;
    // The position of the same report may come just after it: judged once the
    // player's pending reports are in.
    QPointer<VideoOturumu> ben(this);
    // The QPointer covers a session destroyed before the timer fires, the flag one that was
    // disposed but still exists.
    QTimer::singleShot(0, this, [ben] {
      if (ben && !ben->yokEdildi_)
        ben->bittiGeldi();
    });
  });
}

VideoOturumu::~VideoOturumu() { dispose(); }

void VideoOturumu::bittiGeldi() {
  // The larger of the cached and the engine's own position counts, so a lagging copy does not get
  // a real end refused.
  const qint64 konum = std::max(pozisyon_->konumUs(), motor_->konumUs.deger());
  const qint64 sure = durum_->sureUs();
  const bool kabul = video_kurallari::bitisKabulMu(konum, sure);
  qInfo().noquote() << u"VideoOturumu: bitti olayı konum=%1ms sure=%2ms → %3"_s.arg(konum / 1000)
                           .arg(sure / 1000)
                           .arg(kabul ? u"KABUL"_s : u"YOK SAYILDI"_s);
  if (!kabul)
    return;
  // Cleared before the callback, so a handler that calls oynat() to repeat the video keeps its new
  // intent.
  niyet_ = false;
  if (onBitti)
    onBitti();
}

void VideoOturumu::oynat() {
  niyet_ = true;
  motor_->oynat();
  if (onNiyet)
    onNiyet(true);
}

void VideoOturumu::duraklat() {
  niyet_ = false;
  motor_->duraklat();
  if (onNiyet)
    onNiyet(false);
}

void VideoOturumu::oynatDuraklat() {
  if (niyet_)
    duraklat();
  else
    oynat();
}

void VideoOturumu::dispose() {
  if (std::exchange(yokEdildi_, true))
    return;
  // Subscriptions go first: reports made during the release must not reach the session.
  bitti_ = {};
  durum_->dispose();
  pozisyon_->dispose();
  arkaPlandaBaslat(motor_->dispose(), u"VideoOturumu"_s);
}

} // namespace kavilo
