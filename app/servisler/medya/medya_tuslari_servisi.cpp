/*
 * Hands media keys to the owner registered last and asks the host to register or release them. The
 * back of sahipler_ is the top of the stack. kaydol, birak and durumBildir each call durumGonder,
 * which derives the state from the stack and sends it only when it differs from the last one sent.
 */
#include "servisler/medya/medya_tuslari_servisi.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"

#include <QDebug>

namespace kavilo {

namespace {

QCoro::Task<void> _kaydet(MedyaTuslariKanali *kanal) {
  try {
    co_await kanal->kaydet();
  } catch (const std::exception &e) {
    qWarning().noquote() << "MedyaTuslari: kayıt hatası: " + QString::fromUtf8(e.what());
  }
}

QCoro::Task<void> _birak(MedyaTuslariKanali *kanal) {
  try {
    co_await kanal->birak();
  } catch (const std::exception &e) {
    qWarning().noquote() << "MedyaTuslari: bırakma hatası: " + QString::fromUtf8(e.what());
  }
}

} // namespace

MedyaTuslariServisi &MedyaTuslariServisi::ornek() {
  static MedyaTuslariServisi o;
  return o;
}

QObject *MedyaTuslariServisi::ustSahip() const { return sahipler_.empty() ? nullptr : sahipler_.back().nesne.data(); }

void MedyaTuslariServisi::kanalAyarla(MedyaTuslariKanali *kanal) {
  kanal_ = kanal;
  // A new channel has been told nothing yet, so the comparison starts again at yok and an existing
  // owner is reported at once.
  gonderilen_ = MedyaTuslariKanali::Durum::yok;
  durumGonder();
}

MedyaTuslariKanali::Durum MedyaTuslariServisi::durum() const {
  // A destroyed owner can stay in the stack until a later call removes it, so null entries are
  // passed over.
  for (auto it = sahipler_.rbegin(); it != sahipler_.rend(); ++it)
    if (it->nesne)
      return it->caliyor ? MedyaTuslariKanali::Durum::caliyor : MedyaTuslariKanali::Durum::duraklatildi;
  return MedyaTuslariKanali::Durum::yok;
}

void MedyaTuslariServisi::durumGonder() {
  const MedyaTuslariKanali::Durum d = durum();
  if (!kanal_ || d == gonderilen_)
    return;
  gonderilen_ = d;
  kanal_->durumAyarla(d);
}

void MedyaTuslariServisi::durumBildir(QObject *sahip, bool caliyor) {
  for (Sahip &s : sahipler_)
    if (s.kimlik == sahip)
      s.caliyor = caliyor;
  durumGonder();
}

void MedyaTuslariServisi::kaydol(QObject *sahip, Isleyici isleyici) {
  KAVILO_ASSERT(sahip, return );
  bool caliyor = false;
  // Registering again keeps the playing state that the owner reported before.
  for (const Sahip &s : sahipler_)
    if (s.kimlik == sahip)
      caliyor = s.caliyor;
  std::erase_if(sahipler_, [sahip](const Sahip &s) { return s.kimlik == sahip; });
  sahipler_.push_back(Sahip{sahip, sahip, std::move(isleyici), caliyor});
  durumGonder();
  if (!kanal_) {
    birKezYaz(QStringLiteral("MedyaTuslari: ana program tuş kaydı sunmuyor, \"kaydet\" atlanıyor"));
    return;
  }
  arkaPlandaBaslat(_kaydet(kanal_), QStringLiteral("MedyaTuslari"));
}

// kimlik is only compared, never followed, so an owner can be removed even after its QPointer
// turned null.
void MedyaTuslariServisi::birak(QObject *sahip) {
  // An owner destroyed without letting go leaves with it.
  std::erase_if(sahipler_, [sahip](const Sahip &s) { return s.kimlik == sahip || !s.nesne; });
  durumGonder();
  if (!sahipler_.empty())
    return;
  if (!kanal_) {
    birKezYaz(QStringLiteral("MedyaTuslari: ana program tuş kaydı sunmuyor, \"birak\" atlanıyor"));
    return;
  }
  arkaPlandaBaslat(_birak(kanal_), QStringLiteral("MedyaTuslari"));
}

void MedyaTuslariServisi::gelen(const QString &yontem, const QString &arguman) {
  if (yontem != QLatin1String("tus"))
    return;
  // An owner destroyed without letting go no longer counts.
  std::erase_if(sahipler_, [](const Sahip &s) { return !s.nesne; });
  if (sahipler_.empty())
    return;
  // A copy, because the handler may call kaydol or birak, which could move or destroy the stored
  // function while it runs.
  const Isleyici f = sahipler_.back().isleyici;
  if (f)
    f(arguman);
}

} // namespace kavilo
