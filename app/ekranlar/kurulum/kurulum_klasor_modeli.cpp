#include "ekranlar/kurulum/kurulum_klasor_modeli.h"

namespace kavilo {

bool KurulumKlasorModeli::ekle(const QString &yol) {
  if (yol.isEmpty() || secilenler_.contains(yol))
    return false;
  secilenler_ << yol;
  return true;
}

void KurulumKlasorModeli::cikar(qsizetype sira) {
  if (sira < 0 || sira >= secilenler_.size())
    return;
  const QString yol = secilenler_.takeAt(sira);
  if (!secilenler_.contains(yol)) {
    sosyal_.remove(yol);
    kategorize_.remove(yol);
  }
}

bool KurulumKlasorModeli::cikarYol(const QString &yol) {
  const qsizetype i = secilenler_.indexOf(yol);
  if (i < 0)
    return false;
  cikar(i);
  return true;
}

void KurulumKlasorModeli::sosyalEkle(const QString &anahtar, const QString &yol) {
  if (yol.isEmpty())
    return;
  sosyal_.insert(yol, anahtar);
  kategorize_.remove(yol);
  ekle(yol);
}

void KurulumKlasorModeli::sosyalCikar(const QString &anahtar) {
  const QStringList yollar = sosyal_.keys(anahtar);
  for (const QString &y : yollar) {
    sosyal_.remove(y);
    secilenler_.removeOne(y);
    if (!secilenler_.contains(y))
      kategorize_.remove(y);
  }
}

void KurulumKlasorModeli::kategorizeAyarla(bool acik) {
  kategorizeAcik_ = acik;
  if (!acik)
    kategorize_.clear();
}

void KurulumKlasorModeli::kategorizeIsaretle(const QString &yol, bool isaretli) {
  if (!isaretli) {
    kategorize_.remove(yol);
    return;
  }
  if (kategorizeAcik_ && secilenler_.contains(yol) && !sosyal_.contains(yol))
    kategorize_.insert(yol);
}

bool KurulumKlasorModeli::sosyalSeciliMi(const QString &anahtar) const {
  for (auto it = sosyal_.cbegin(); it != sosyal_.cend(); ++it)
    if (it.value() == anahtar && secilenler_.contains(it.key()))
      return true;
  return false;
}

std::optional<QString> KurulumKlasorModeli::sosyalAnahtari(const QString &yol) const {
  auto it = sosyal_.constFind(yol);
  if (it == sosyal_.cend())
    return std::nullopt;
  return *it;
}

std::vector<KlasorlerCompanion> KurulumKlasorModeli::satirlar() const {
  std::vector<KlasorlerCompanion> satirlar;
  for (const QString &yol : secilenler_) {
    KlasorlerCompanion c = KlasorlerCompanion::insert(yol);
    const bool kategorize = kategorize_.contains(yol) && !sosyal_.contains(yol);
    c.kategorizeEt = kategorize;
    c.otomatikSiniflandir = kategorize && yeniOtomatik_;
    if (const auto anahtar = sosyalAnahtari(yol))
      c.kaynakUygulama = std::optional<QString>(*anahtar);
    satirlar.push_back(std::move(c));
  }
  return satirlar;
}

QList<StandartKlasor> kurulumStandartKlasorleri(const QList<StandartKlasor> &standartlar,
                                                const QList<KullaniciKlasoru> &bilinenler) {
  // The standard rows' order: pictures, videos, music, documents, downloads.
  static const char *const turler[] = {"gezgin_kk_resimler", "gezgin_kk_videolar", "gezgin_kk_muzik",
                                       "gezgin_kk_belgeler", "gezgin_indirilenler"};
  QList<StandartKlasor> sonuc;
  for (qsizetype i = 0; i < standartlar.size() && i < qsizetype(std::size(turler)); ++i) {
    for (const KullaniciKlasoru &k : bilinenler) {
      if (k.etiketAnahtari == QLatin1String(turler[i])) {
        sonuc << StandartKlasor{standartlar.at(i).baslik, k.yol};
        break;
      }
    }
  }
  return sonuc;
}

} // namespace kavilo
