/*
 * Keeps a conversation's rows and their keys in two parallel vectors and turns each new set of
 * rows into the smallest signals the view needs. Whole and partial updates both run through
 * guncelleIc, while changes to records in place go through an index from record id to row. Each
 * edit must change both vectors together, between the matching begin and end calls. satirDegisti
 * names the rows whose drawing may have changed, and cizimlerDegisti follows once at the end.
 */
#include "ekranlar/iletisim/iletisim_satir_modeli.h"

#include <algorithm>

namespace kavilo {

IletisimSatirModeli::IletisimSatirModeli(QObject *ust) : QAbstractListModel(ust) {}

int IletisimSatirModeli::rowCount(const QModelIndex &ebeveyn) const {
  // The list is flat, so a valid parent, which is itself a row, has no children.
  return ebeveyn.isValid() ? 0 : static_cast<int>(satirlar_.size());
}

QVariant IletisimSatirModeli::data(const QModelIndex &indeks, int rol) const {
  if (!indeks.isValid() || indeks.row() < 0 || indeks.row() >= rowCount())
    return {};
  if (rol == kAnahtarRolu)
    return anahtar(indeks.row());
  // Without an erisimMetni function this role falls through to an empty value, as unknown roles
  // do.
  if (rol == Qt::AccessibleTextRole && erisimMetni)
    return erisimMetni(indeks.row());
  return {};
}

int IletisimSatirModeli::bul(const QString &anahtar) const {
  for (std::size_t i = 0; i < anahtarlar_.size(); ++i)
    if (anahtarlar_[i] == anahtar)
      return static_cast<int>(i);
  return -1;
}

// Records are compared by position, so the same records in another order count as a change. A
// record field that the drawing starts to use must be added here, or guncelleIc keeps the old row
// and sends no signal.
bool IletisimSatirModeli::ayniCizim(const IletisimSatiri &a, const IletisimSatiri &b) {
  auto ayni = [](const std::vector<IletisimKaydi> &x, const std::vector<IletisimKaydi> &y) {
    if (x.size() != y.size())
      return false;
    for (std::size_t i = 0; i < x.size(); ++i) {
      const IletisimKaydi &p = x[i], &q = y[i];
      if (p.id != q.id || p.durum != q.durum || p.indirIstendi != q.indirIstendi || p.tasinanYol != q.tasinanYol ||
          p.yerelYol != q.yerelYol || p.icerik != q.icerik || p.dosyaAdi != q.dosyaAdi || p.boyut != q.boyut)
        return false;
    }
    return true;
  };
  return ayni(a.kayitlar, b.kayitlar) && ayni(a.uyeKayitlari, b.uyeKayitlari);
}

// Built on demand, and mutable so that the const kayitBul can do it. A record may sit in several
// rows or in both lists of one row, hence the multi-hash, in which a row number can appear twice
// for one id.
void IletisimSatirModeli::kayitDiziniKur() const {
  if (dizinVar_)
    return;
  kayitDizini_.clear();
  kayitDizini_.reserve(qsizetype(satirlar_.size()) * 2);
  for (std::size_t i = 0; i < satirlar_.size(); ++i) {
    for (const IletisimKaydi &k : satirlar_[i].kayitlar)
      kayitDizini_.insert(k.id, int(i));
    for (const IletisimKaydi &k : satirlar_[i].uyeKayitlari)
      kayitDizini_.insert(k.id, int(i));
  }
  dizinVar_ = true;
}

// The index gives the row, then the row's two lists are searched for the record. The pointer leads
// into satirlar_ and must not be kept across a change of the rows.
const IletisimKaydi *IletisimSatirModeli::kayitBul(const QString &id) const {
  kayitDiziniKur();
  for (auto it = kayitDizini_.constFind(id); it != kayitDizini_.cend() && it.key() == id; ++it) {
    const IletisimSatiri &s = satirlar_[std::size_t(*it)];
    for (const auto *l : {&s.kayitlar, &s.uyeKayitlari})
      for (const IletisimKaydi &k : *l)
        if (k.id == id)
          return &k;
  }
  return nullptr;
}

void IletisimSatirModeli::kayitlariDegistir(const std::vector<IletisimKaydi> &kayitlar) {
  kayitDiziniKur();
  std::vector<int> dokunulan;
  for (const IletisimKaydi &y : kayitlar)
    for (auto it = kayitDizini_.constFind(y.id); it != kayitDizini_.cend() && it.key() == y.id; ++it)
      dokunulan.push_back(*it);
  // Each row is handled once even when several of its records change: hits 3, 1, 3 become 1, 3.
  // Ids that no row holds add nothing.
  std::sort(dokunulan.begin(), dokunulan.end());
  dokunulan.erase(std::unique(dokunulan.begin(), dokunulan.end()), dokunulan.end());
  bool cizim = false;
  for (int i : dokunulan) {
    // The edit is made on a copy so that the old and new drawing can be compared before the row is
    // replaced.
    IletisimSatiri s = satirlar_[std::size_t(i)];
    for (const IletisimKaydi &y : kayitlar)
      for (auto *l : {&s.kayitlar, &s.uyeKayitlari})
        for (IletisimKaydi &k : *l)
          if (k.id == y.id)
            k = y;
    const bool ayni = ayniCizim(satirlar_[std::size_t(i)], s);
    satirlar_[std::size_t(i)] = std::move(s);
    if (!ayni) {
      cizim = true;
      emit satirDegisti(anahtarlar_[std::size_t(i)]);
    }
    // The stored records were replaced even if the drawing is the same, so dataChanged is sent in
    // both cases, while satirDegisti is kept for a changed drawing. Row numbers and ids stay as
    // they were, so the index remains valid.
    emit dataChanged(index(i), index(i));
  }
  if (cizim)
    emit cizimlerDegisti();
}

void IletisimSatirModeli::guncelle(std::vector<IletisimSatiri> yeni) {
  bool cizim = false;
  guncelleIc(std::move(yeni), cizim, 0, rowCount());
  if (cizim)
    emit cizimlerDegisti();
}

void IletisimSatirModeli::araligiGuncelle(int bas, int son, std::vector<IletisimSatiri> yeni) {
  // bas is clamped first because it is the lower bound for son. A range of 5 to 2 becomes the
  // empty range 5 to 5, which only inserts; a start past the end appends.
  bas = std::clamp(bas, 0, rowCount());
  son = std::clamp(son, bas, rowCount());
  bool cizim = false;
  guncelleIc(std::move(yeni), cizim, bas, son);
  if (cizim)
    emit cizimlerDegisti();
}

// Removes the keys that are gone, then walks yeni and settles one position at a time, by keeping,
// inserting or moving a row. After step j, the rows from bas to bas + j carry the first j + 1 new
// keys. From A B C to C A D: B is removed, C moves above A, A is kept, and D is inserted.
void IletisimSatirModeli::guncelleIc(std::vector<IletisimSatiri> yeni, bool &cizim, int bas, int son) {
  // The index holds row numbers, which the edits below shift.
  dizinVar_ = false;
  kayitDizini_.clear();
  std::vector<QString> yeniAnahtarlar;
  yeniAnahtarlar.reserve(yeni.size());
  QSet<QString> kume;
  kume.reserve(qsizetype(yeni.size()));
  for (const IletisimSatiri &s : yeni) {
    // The keys are taken out first, because the rows of yeni are moved from one by one while their
    // keys are still needed.
    yeniAnahtarlar.push_back(s.anahtar());
    kume.insert(yeniAnahtarlar.back());
  }
  // Going backwards keeps the positions still to be visited valid after an erase. son shrinks with
  // each removal so that it still marks the end of the range.
  for (int i = son - 1; i >= bas; --i) {
    if (kume.contains(anahtarlar_[static_cast<std::size_t>(i)]))
      continue;
    beginRemoveRows({}, i, i);
    satirlar_.erase(satirlar_.begin() + i);
    anahtarlar_.erase(anahtarlar_.begin() + i);
    endRemoveRows();
    --son;
  }
  // Every key left in the range is in `yeni`; a key not among them is a new row.
  QSet<QString> kalan;
  kalan.reserve(son - bas);
  for (int i = bas; i < son; ++i)
    kalan.insert(anahtarlar_[static_cast<std::size_t>(i)]);
  for (std::size_t j = 0; j < yeni.size(); ++j) {
    const std::size_t i = static_cast<std::size_t>(bas) + j;
    const int hedef = static_cast<int>(i);
    const QString &anahtar = yeniAnahtarlar[j];
    // The check against son keeps rows behind the range from being matched.
    if (hedef < son && anahtarlar_[i] == anahtar) {
      if (!ayniCizim(satirlar_[i], yeni[j])) {
        satirlar_[i] = std::move(yeni[j]);
        cizim = true;
        emit satirDegisti(anahtar);
        emit dataChanged(index(hedef), index(hedef));
      }
      continue;
    }
    if (!kalan.contains(anahtar)) {
      // A run of new rows is inserted at once (all of them on the first delivery).
      std::size_t bitis = j + 1;
      while (bitis < yeni.size() && !kalan.contains(yeniAnahtarlar[bitis]))
        ++bitis;
      const int n = static_cast<int>(bitis - j);
      beginInsertRows({}, hedef, hedef + n - 1);
      satirlar_.insert(satirlar_.begin() + hedef,
                       std::make_move_iterator(yeni.begin() + static_cast<std::ptrdiff_t>(j)),
                       std::make_move_iterator(yeni.begin() + static_cast<std::ptrdiff_t>(bitis)));
      anahtarlar_.insert(anahtarlar_.begin() + hedef, yeniAnahtarlar.begin() + static_cast<std::ptrdiff_t>(j),
                         yeniAnahtarlar.begin() + static_cast<std::ptrdiff_t>(bitis));
      endInsertRows();
      son += n;
      // The loop's own increment then goes on with the first key after the run. On a first
      // delivery of 50 rows, one insert covers rows 0 to 49 and the loop ends.
      j = bitis - 1;
      continue;
    }
    int eski = -1;
    // Positions before hedef are settled, so the search looks only further down and a move always
    // goes upwards. That is why hedef can be passed to beginMoveRows as it is, without the shift a
    // downward move needs.
    for (int k = hedef + 1; k < son; ++k)
      if (anahtarlar_[static_cast<std::size_t>(k)] == anahtar) {
        eski = k;
        break;
      }
    if (eski >= 0) {
      beginMoveRows({}, eski, eski, {}, hedef);
      IletisimSatiri s = std::move(satirlar_[static_cast<std::size_t>(eski)]);
      satirlar_.erase(satirlar_.begin() + eski);
      anahtarlar_.erase(anahtarlar_.begin() + eski);
      satirlar_.insert(satirlar_.begin() + hedef, std::move(s));
      anahtarlar_.insert(anahtarlar_.begin() + hedef, anahtar);
      endMoveRows();
      // A moved row is drawn again in its new place.
      satirlar_[i] = std::move(yeni[j]);
      cizim = true;
      emit satirDegisti(anahtar);
      emit dataChanged(index(hedef), index(hedef));
      continue;
    }
    // A key given twice: its second row is new.
    beginInsertRows({}, hedef, hedef);
    satirlar_.insert(satirlar_.begin() + hedef, std::move(yeni[j]));
    anahtarlar_.insert(anahtarlar_.begin() + hedef, anahtar);
    endInsertRows();
    ++son;
  }
}

void IletisimSatirModeli::hazirlariAyarla(QSet<QString> hazir) {
  if (hazir == hazir_)
    return;
  // The new set is in place before the first signal, so a listener that reads hazirlar() sees the
  // new state; the old one is kept for the comparison.
  const QSet<QString> eski = std::exchange(hazir_, std::move(hazir));
  bool cizim = false;
  for (std::size_t i = 0; i < satirlar_.size(); ++i) {
    bool degisti = false;
    // A row is affected when one of its records entered or left the set; one such record is
    // enough, so the scan stops there.
    for (const IletisimKaydi &k : satirlar_[i].kayitlar)
      if (eski.contains(k.id) != hazir_.contains(k.id)) {
        degisti = true;
        break;
      }
    if (degisti) {
      cizim = true;
      emit satirDegisti(anahtarlar_[i]);
      emit dataChanged(index(static_cast<int>(i)), index(static_cast<int>(i)));
    }
  }
  if (cizim)
    emit cizimlerDegisti();
}

// Only dataChanged is sent, so a progress step repaints the row without announcing a changed
// height.
void IletisimSatirModeli::ilerlemeAyarla(QHash<QString, double> ilerleme) {
  const QHash<QString, double> eski = std::exchange(ilerleme_, std::move(ilerleme));
  for (std::size_t i = 0; i < satirlar_.size(); ++i) {
    if (satirlar_[i].tur != IletisimSatirTuru::oge)
      continue;
    // The default of -1 tells a record without progress from one at 0.0, so a download's start and
    // the removal of its entry both repaint the row.
    for (const IletisimKaydi &k : satirlar_[i].kayitlar)
      if (eski.value(k.id, -1) != ilerleme_.value(k.id, -1)) {
        emit dataChanged(index(static_cast<int>(i)), index(static_cast<int>(i)));
        break;
      }
  }
}

} // namespace kavilo
