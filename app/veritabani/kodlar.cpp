/*
 * Translates the sync setting enums into the text codes kept in the database and back, and checks
 * the form of item keys. The text readers walk the members and compare each one's kod(), so a code
 * is spelled only in the writer's switch and both directions stay in step. Reading does not fail:
 * a text that matches no member falls back to a default.
 */
#include "veritabani/kodlar.h"

namespace kavilo {

QString kod(SenkronTuru t) {
  switch (t) {
  case SenkronTuru::ciftYonlu:
    return QStringLiteral("cift_yonlu");
  case SenkronTuru::sadeceGiden:
    return QStringLiteral("sadece_giden");
  case SenkronTuru::sadeceGelen:
    return QStringLiteral("sadece_gelen");
  case SenkronTuru::hicbiri:
    return QStringLiteral("hicbiri");
  }
  // Reached only by a value outside the enum, such as one made by a cast.
  return QStringLiteral("cift_yonlu");
}

QString kod(IzinTuru t) {
  switch (t) {
  case IzinTuru::tumu:
    return QStringLiteral("tumu");
  case IzinTuru::goruntuleme:
    return QStringLiteral("goruntuleme");
  case IzinTuru::yok:
    return QStringLiteral("yok");
  }
  return QStringLiteral("tumu");
}

qint64 kod(EslesmeKatmani k) { return static_cast<qint64>(k); }

SenkronTuru senkronTuruOku(const QString &k) {
  for (auto t : {SenkronTuru::ciftYonlu, SenkronTuru::sadeceGiden, SenkronTuru::sadeceGelen, SenkronTuru::hicbiri})
    if (kod(t) == k)
      return t;
  return SenkronTuru::ciftYonlu;
}

IzinTuru izinTuruOku(const QString &k) {
  for (auto t : {IzinTuru::tumu, IzinTuru::goruntuleme, IzinTuru::yok})
    if (kod(t) == k)
      return t;
  return IzinTuru::tumu;
}

// A number outside the three layers grants the narrowest rights, a friend's: it must never
// open every folder as the user's own device would.
EslesmeKatmani eslesmeKatmaniOku(qint64 d) {
  if (d == 0)
    return EslesmeKatmani::kendiCihazim;
  if (d == 1)
    return EslesmeKatmani::aile;
  return EslesmeKatmani::arkadaslar;
}

bool ogeAnahtariMi(const QString &metin) {
  if (metin.size() != 32)
    return false;
  // Uppercase A to F is refused as well, so a key has a single spelling.
  for (const QChar c : metin)
    if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
      return false;
  return true;
}

} // namespace kavilo
