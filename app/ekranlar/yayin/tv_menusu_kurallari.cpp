/*
 * Derives what the TV menu displays from a stream's address, its kind and its playlist
 * information. The functions keep no state and do not call one another, so they can be used in any
 * order. Missing data shortens or empties a result instead of failing: a strict parse that fails
 * drops the address part, and a null playlist pointer drops the variant and audio parts.
 */
#include "ekranlar/yayin/tv_menusu_kurallari.h"

#include <QUrl>

#include <algorithm>

namespace kavilo::tv_menusu {

QString akisHostu(const QString &adres) {
  const QUrl u(adres, QUrl::StrictMode);
  if (!u.isValid())
    return {};
  QString h = u.host();
  const int i = h.indexOf(QLatin1String("www."));
  if (i >= 0)
    h.remove(i, 4);
  return h;
}

QString turYazisiAnahtari(const QString &tur) {
  if (tur == QLatin1String("ses"))
    return QStringLiteral("akis_tur_ses");
  if (tur == QLatin1String("canli"))
    return QStringLiteral("akis_tur_canli");
  return QStringLiteral("akis_tur_video");
}

AkisSimgesi turSimgesi(const QString &tur) {
  if (tur == QLatin1String("ses"))
    return AkisSimgesi::ses;
  if (tur == QLatin1String("canli"))
    return AkisSimgesi::canli;
  return AkisSimgesi::film;
}

QString akisAyrintisi(const QString &adres, const AkisBilgi *bilgi) {
  QStringList parcalar;
  const QUrl u(adres, QUrl::StrictMode);
  if (u.isValid()) {
    const QStringList yol = u.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (!yol.isEmpty())
      parcalar << yol.last();
  }
  if (bilgi) {
    const AkisVaryanti *enUzun = nullptr;
    // The strict comparison keeps the first of equally tall variants. A 1920×1080 variant at
    // 5000000 becomes "1920×1080 · 5.0 Mbit/sn".
    for (const AkisVaryanti &v : bilgi->varyantlar)
      if (v.yukseklik > 0 && (!enUzun || v.yukseklik > enUzun->yukseklik))
        enUzun = &v;
    if (enUzun)
      parcalar << QStringLiteral("%1×%2 · %3 Mbit/sn")
                      .arg(enUzun->genislik)
                      .arg(enUzun->yukseklik)
                      .arg(QString::number(double(enUzun->bantGenisligi) / 1'000'000.0, 'f', 1));
    if (!bilgi->sesAdlari.isEmpty())
      parcalar << QStringLiteral("♪ ") + bilgi->sesAdlari.join(QStringLiteral(", "));
  }
  return parcalar.join(QStringLiteral(" · "));
}

bool kaliteSeciciVar(const AkisBilgi &bilgi) {
  // Counts variants, not distinct heights: two at 720 already give true, while kaliteYukseklikleri
  // returns a single 720 for them.
  return std::count_if(bilgi.varyantlar.begin(), bilgi.varyantlar.end(),
                       [](const AkisVaryanti &v) { return v.yukseklik > 0; }) > 1;
}

std::vector<int> kaliteYukseklikleri(const AkisBilgi &bilgi) {
  std::vector<int> h;
  // Heights of 720, 1080, 0 and 720 end as 1080, 720: the zero and the repeat are skipped here,
  // the order comes from the sort.
  for (const AkisVaryanti &v : bilgi.varyantlar)
    if (v.yukseklik > 0 && std::find(h.begin(), h.end(), v.yukseklik) == h.end())
      h.push_back(v.yukseklik);
  std::sort(h.begin(), h.end(), std::greater<>());
  return h;
}

} // namespace kavilo::tv_menusu
