/*
 * Keeps the installed TvYayini in a QPointer, so kurulu() turns null once that object is
 * destroyed.
 */
#include "ekranlar/baglantilar/baglanti_tv_yayini.h"

#include <QPointer>

namespace kavilo {

namespace {
QPointer<TvYayini> &_kuruluTvYayini() {
  static QPointer<TvYayini> t;
  return t;
}
} // namespace

TvYayini *TvYayini::kurulu() { return _kuruluTvYayini(); }

void TvYayini::kur(TvYayini *tv) { _kuruluTvYayini() = tv; }

} // namespace kavilo
