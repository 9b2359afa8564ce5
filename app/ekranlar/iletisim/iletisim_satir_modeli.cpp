#include "ekranlar/iletisim/iletisim_satir_modeli.h"

namespace kavilo {

IletisimSatirModeli::IletisimSatirModeli(QObject *ust) : QAbstractListModel(ust) {}

int IletisimSatirModeli::rowCount(const QModelIndex &ebeveyn) const {
  return ebeveyn.isValid() ? 0 : static_cast<int>(satirlar_.size());
}

QVariant IletisimSatirModeli::data(const QModelIndex &indeks, int rol) const {
  if (!indeks.isValid() || indeks.row() < 0 || indeks.row() >= rowCount())
    return {};
  if (rol == kAnahtarRolu)
    return satir(indeks.row()).anahtar();
  return {};
}

int IletisimSatirModeli::bul(const QString &anahtar) const {
  for (std::size_t i = 0; i < satirlar_.size(); ++i)
    if (satirlar_[i].anahtar() == anahtar)
      return static_cast<int>(i);
  return -1;
}

QString IletisimSatirModeli::imza(const IletisimSatiri &s) {
  QString m;
  auto ekle = [&m](const IletisimKaydi &k) {
    m += k.id + u'|' + k.durum + u'|' + (k.indirIstendi ? u'1' : u'0') + u'|' + k.tasinanYol + u'|' + k.yerelYol +
         u'|' + k.icerik + u'|' + k.dosyaAdi + u'|' + QString::number(k.boyut) + u';';
  };
  for (const IletisimKaydi &k : s.kayitlar)
    ekle(k);
  m += u'#';
  for (const IletisimKaydi &k : s.uyeKayitlari)
    ekle(k);
  return m;
}

void IletisimSatirModeli::guncelle(std::vector<IletisimSatiri> yeni) {
  QSet<QString> yeniAnahtarlar;
  for (const IletisimSatiri &s : yeni)
    yeniAnahtarlar.insert(s.anahtar());
  for (int i = rowCount() - 1; i >= 0; --i) {
    if (yeniAnahtarlar.contains(satirlar_[static_cast<std::size_t>(i)].anahtar()))
      continue;
    beginRemoveRows({}, i, i);
    satirlar_.erase(satirlar_.begin() + i);
    imzalar_.erase(imzalar_.begin() + i);
    endRemoveRows();
  }
  for (std::size_t i = 0; i < yeni.size(); ++i) {
    const int hedef = static_cast<int>(i);
    const QString anahtar = yeni[i].anahtar();
    QString im = imza(yeni[i]);
    if (i < satirlar_.size() && satirlar_[i].anahtar() == anahtar) {
      if (imzalar_[i] != im) {
        satirlar_[i] = std::move(yeni[i]);
        imzalar_[i] = std::move(im);
        emit satirDegisti(anahtar);
        emit dataChanged(index(hedef), index(hedef));
      }
      continue;
    }
    int eski = -1;
    for (std::size_t j = i + 1; j < satirlar_.size(); ++j)
      if (satirlar_[j].anahtar() == anahtar) {
        eski = static_cast<int>(j);
        break;
      }
    if (eski >= 0) {
      beginMoveRows({}, eski, eski, {}, hedef);
      IletisimSatiri s = std::move(satirlar_[static_cast<std::size_t>(eski)]);
      satirlar_.erase(satirlar_.begin() + eski);
      imzalar_.erase(imzalar_.begin() + eski);
      satirlar_.insert(satirlar_.begin() + hedef, std::move(s));
      imzalar_.insert(imzalar_.begin() + hedef, QString());
      endMoveRows();
      const bool degisti = imzalar_[i] != im;
      satirlar_[i] = std::move(yeni[i]);
      imzalar_[i] = std::move(im);
      if (degisti) {
        emit satirDegisti(anahtar);
        emit dataChanged(index(hedef), index(hedef));
      }
      continue;
    }
    beginInsertRows({}, hedef, hedef);
    satirlar_.insert(satirlar_.begin() + hedef, std::move(yeni[i]));
    imzalar_.insert(imzalar_.begin() + hedef, std::move(im));
    endInsertRows();
  }
}

void IletisimSatirModeli::hazirlariAyarla(QSet<QString> hazir) {
  if (hazir == hazir_)
    return;
  const QSet<QString> eski = std::exchange(hazir_, std::move(hazir));
  for (std::size_t i = 0; i < satirlar_.size(); ++i) {
    bool degisti = false;
    for (const IletisimKaydi &k : satirlar_[i].kayitlar)
      if (eski.contains(k.id) != hazir_.contains(k.id)) {
        degisti = true;
        break;
      }
    if (degisti) {
      emit satirDegisti(satirlar_[i].anahtar());
      emit dataChanged(index(static_cast<int>(i)), index(static_cast<int>(i)));
    }
  }
}

void IletisimSatirModeli::ilerlemeAyarla(QHash<QString, double> ilerleme) {
  const QHash<QString, double> eski = std::exchange(ilerleme_, std::move(ilerleme));
  for (std::size_t i = 0; i < satirlar_.size(); ++i) {
    if (satirlar_[i].tur != IletisimSatirTuru::oge)
      continue;
    for (const IletisimKaydi &k : satirlar_[i].kayitlar)
      if (eski.value(k.id, -1) != ilerleme_.value(k.id, -1)) {
        emit dataChanged(index(static_cast<int>(i)), index(static_cast<int>(i)));
        break;
      }
  }
}

} // namespace kavilo
