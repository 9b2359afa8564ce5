// The store with what registration and presence read kept in memory on the server's
// loop (bellekliDepoYap in sunucu_deposu.h).
//
// The memory holds the device rows, the pairings the server recorded, the presence
// questions about devices that have a row (any valid id may be asked about: questions
// about the others stay in the file alone, as they were, and are read in when such a
// row is made), and which devices and accounts have notices or pairing requests waiting.
// Reads of these are answered at once, without a trip to the store's thread; every other
// call goes to the store unchanged. A write goes to the store first and changes the
// memory with the store's own answer once it is made, so that the memory never holds
// what the file does not: a failed write changes neither. Texts are kept as the file
// gives them back (through UTF-8), so an answer from memory is the one the store gives.
//
// Server event loop only (the photo read on a worker goes to the store directly).

#include "sunucu/sunucu_deposu.h"

#include <QDebug>

namespace kavilo::sunucu {

namespace {

// A question asked again within this time keeps its stored time: presence questions
// come every heartbeat, and the time only says when a pairing was last seen alive.
constexpr qint64 kSoruTazelemeMs = 60 * 60 * 1000;

// The text as the store reads it back.
QString _dosyadaki(const QString &s) { return QString::fromUtf8(s.toUtf8()); }

void _dosyadakiler(CihazKaydi &k) {
  for (QString *s : {&k.cihazId, &k.anahtarOzeti, &k.cihazAdi, &k.platform, &k.cihazDonanimId, &k.kullaniciId,
                     &k.kullaniciAdi, &k.dil, &k.yerelIp, &k.altAg, &k.hesapId, &k.genelIp, &k.udpIp})
    *s = _dosyadaki(*s);
}

// The key of the waiting requests of a device or of an account.
QString _bekleyenAnahtari(const QString &hedef, bool hesap) {
  return (hesap ? QStringLiteral("h:") : QStringLiteral("c:")) + hedef;
}

class BellekliSunucuDeposu final : public SunucuDeposu {
public:
  explicit BellekliSunucuDeposu(std::unique_ptr<SunucuDeposu> ic) : ic_(std::move(ic)) {}

  bool yukle() {
    std::optional<DepoDokumu> d = ic_->dokumOkuBekleyerek();
    if (!d)
      return false;
    for (CihazKaydi &c : d->cihazlar)
      cihazKoy(std::move(c));
    for (const EslesmeKaydi &e : d->eslesmeler)
      eslesmeKoy(e.cihazA, e.cihazB);
    for (const SoruKaydi &s : d->sorular)
      soruKoy(s.soran, s.hedef, s.zamanMs);
    for (const IstekKaydi &i : d->istekler)
      istekKoy(i);
    for (const QString &h : std::as_const(d->bildirimHedefleri))
      bildirimliler_.insert(h);
    qInfo().noquote() << QStringLiteral("SunucuDeposu: belleğe okundu: %1 cihaz, %2 eşleşme, %3 soru, %4 istek")
                             .arg(cihazlar_.size())
                             .arg(d->eslesmeler.size())
                             .arg(d->sorular.size())
                             .arg(istekler_.size());
    return true;
  }

  // ---- Devices ----

  QCoro::Task<std::optional<CihazKaydi>> cihazGetir(QString cihazId) override {
    const auto it = cihazlar_.constFind(cihazId);
    if (it == cihazlar_.cend())
      co_return std::nullopt;
    co_return *it;
  }

  QCoro::Task<bool> anahtarBagla(QString cihazId, QString anahtarOzeti) override {
    const bool yeni = !cihazlar_.contains(cihazId);
    auto g = ic_->anahtarBagla(cihazId, anahtarOzeti);
    const bool tamam = co_await g;
    if (tamam)
      satir(cihazId).anahtarOzeti = _dosyadaki(anahtarOzeti);
    if (tamam && yeni) {
      auto s = sorulariOku(cihazId);
      co_await s;
    }
    co_return tamam;
  }

  QCoro::Task<bool> anahtarYenile(QString cihazId, QString anahtarOzeti) override {
    auto g = ic_->anahtarYenile(cihazId, anahtarOzeti);
    const bool tamam = co_await g;
    if (tamam)
      satir(cihazId).anahtarOzeti = _dosyadaki(anahtarOzeti);
    co_return tamam;
  }

  QCoro::Task<bool> bilgiYaz(CihazKaydi k) override {
    const QString id = k.cihazId;
    const bool yeni = !cihazlar_.contains(id);
    auto g = ic_->bilgiYaz(k);
    const bool tamam = co_await g;
    if (tamam) {
      _dosyadakiler(k);
      CihazKaydi &c = satir(k.cihazId);
      // What the store writes of it: all but the key, the account and the agreement.
      k.anahtarOzeti = c.anahtarOzeti;
      k.hesapId = c.hesapId;
      k.sozlesmeSurumu = c.sozlesmeSurumu;
      k.udpIp = c.udpIp;
      k.udpPort = c.udpPort;
      c = std::move(k);
    }
    if (tamam && yeni) {
      auto s = sorulariOku(id);
      co_await s;
    }
    co_return tamam;
  }

  QCoro::Task<bool> yerelAdresYaz(QString cihazId, QString yerelIp, std::optional<qint64> yerelPort,
                                  QString altAg) override {
    // A report that changes nothing writes nothing.
    if (const auto c = cihazlar_.constFind(cihazId); c != cihazlar_.cend() && c->yerelIp == _dosyadaki(yerelIp) &&
                                                     c->yerelPort == yerelPort && c->altAg == _dosyadaki(altAg))
      co_return true;
    auto g = ic_->yerelAdresYaz(cihazId, yerelIp, yerelPort, altAg);
    const bool tamam = co_await g;
    if (tamam) {
      CihazKaydi &c = satir(cihazId);
      c.yerelIp = _dosyadaki(yerelIp);
      c.yerelPort = yerelPort;
      c.altAg = _dosyadaki(altAg);
    }
    co_return tamam;
  }

  QCoro::Task<bool> sonGorulmeYaz(QString cihazId, qint64 zamanMs) override {
    auto g = ic_->sonGorulmeYaz(cihazId, zamanMs);
    const bool tamam = co_await g;
    if (tamam)
      satir(cihazId).sonGorulmeMs = zamanMs;
    co_return tamam;
  }

  QCoro::Task<bool> cihazAdiYaz(QString cihazId, QString ad) override {
    auto g = ic_->cihazAdiYaz(cihazId, ad);
    const bool tamam = co_await g;
    if (tamam)
      satir(cihazId).cihazAdi = _dosyadaki(ad);
    co_return tamam;
  }

  QCoro::Task<bool> sozlesmeYaz(QString cihazId, qint64 surum) override {
    auto g = ic_->sozlesmeYaz(cihazId, surum);
    const bool tamam = co_await g;
    if (tamam)
      satir(cihazId).sozlesmeSurumu = surum;
    co_return tamam;
  }

  QCoro::Task<bool> cihazHesabiYaz(QString cihazId, QString hesapId) override {
    const bool yeni = !cihazlar_.contains(cihazId);
    auto g = ic_->cihazHesabiYaz(cihazId, hesapId);
    const bool tamam = co_await g;
    if (tamam) {
      CihazKaydi c = satir(cihazId);
      c.hesapId = _dosyadaki(hesapId);
      cihazKoy(std::move(c));
    }
    if (tamam && yeni) {
      auto s = sorulariOku(cihazId);
      co_await s;
    }
    co_return tamam;
  }

  QCoro::Task<std::vector<CihazKaydi>> hesapCihazlari(QString hesapId) override {
    return ic_->hesapCihazlari(std::move(hesapId));
  }

  // ---- Accounts ----

  QCoro::Task<HesapYazimi> hesapEkle(HesapKaydi hesap) override { return ic_->hesapEkle(std::move(hesap)); }
  QCoro::Task<std::optional<HesapKaydi>> hesapBul(QString kimlik) override { return ic_->hesapBul(std::move(kimlik)); }
  QCoro::Task<std::optional<HesapKaydi>> hesapGetir(QString hesapId) override {
    return ic_->hesapGetir(std::move(hesapId));
  }
  QCoro::Task<bool> udpUcNoktasiYaz(QString cihazId, QString ip, qint64 port) override {
    auto g = ic_->udpUcNoktasiYaz(cihazId, ip, port);
    const bool tamam = co_await g;
    if (tamam) {
      CihazKaydi &c = satir(cihazId);
      c.udpIp = _dosyadaki(ip);
      c.udpPort = port;
    }
    co_return tamam;
  }
  QCoro::Task<std::optional<QString>> kimlikHesabi(QString saglayici, QString konu) override {
    return ic_->kimlikHesabi(std::move(saglayici), std::move(konu));
  }
  QCoro::Task<BagYazimi> kimlikBagla(QString saglayici, QString konu, QString hesapId) override {
    return ic_->kimlikBagla(std::move(saglayici), std::move(konu), std::move(hesapId));
  }
  QCoro::Task<bool> kimlikBagliMi(QString hesapId, QString saglayici) override {
    return ic_->kimlikBagliMi(std::move(hesapId), std::move(saglayici));
  }

  QCoro::Task<HesapYazimi> hesapAlaniYaz(QString hesapId, HesapAlani alan, QString deger) override {
    return ic_->hesapAlaniYaz(std::move(hesapId), alan, std::move(deger));
  }

  QCoro::Task<QStringList> hesapSil(QString hesapId) override {
    auto g = ic_->hesapSil(hesapId);
    const QStringList silinenler = co_await g;
    // Nothing removed reads as nothing written: its requests stay in memory, which costs
    // at most a needless question to the store.
    if (silinenler.isEmpty())
      co_return silinenler;
    const QSet<QString> giden(silinenler.cbegin(), silinenler.cend());
    for (const QString &c : giden) {
      cihazCikar(c);
      for (const QString &e : eslesikler_.take(c))
        if (auto it = eslesikler_.find(e); it != eslesikler_.end() && (it->remove(c), it->isEmpty()))
          eslesikler_.erase(it);
      const QHash<QString, qint64> sordugu = sorular_.take(c);
      for (auto h = sordugu.cbegin(); h != sordugu.cend(); ++h)
        if (auto s = soranlar_.find(h.key()); s != soranlar_.end() && (s->remove(c), s->isEmpty()))
          soranlar_.erase(s);
      for (const QString &s : soranlar_.take(c))
        if (auto it = sorular_.find(s); it != sorular_.end() && (it->remove(c), it->isEmpty()))
          sorular_.erase(it);
      bildirimliler_.remove(c);
    }
    QStringList istekler;
    for (auto it = istekler_.cbegin(); it != istekler_.cend(); ++it)
      if (giden.contains(it->gonderen) || giden.contains(it->hedef) || (it->hedefHesap && it->hedef == hesapId))
        istekler << it.key();
    for (const QString &i : std::as_const(istekler))
      istekCikar(i);
    co_return silinenler;
  }

  QCoro::Task<std::vector<BulunanHesap>> kullaniciAra(QString onEk, int sinir) override {
    return ic_->kullaniciAra(std::move(onEk), sinir);
  }

  // ---- Photos and the backup ----

  QCoro::Task<bool> fotoYaz(QString hesapId, QByteArray kucuk, std::optional<QByteArray> tam) override {
    return ic_->fotoYaz(std::move(hesapId), std::move(kucuk), std::move(tam));
  }
  QCoro::Task<std::optional<QByteArray>> fotoGetir(QString hesapId) override {
    return ic_->fotoGetir(std::move(hesapId));
  }
  std::optional<QByteArray> fotoOkuBekleyerek(const QString &hesapId) override {
    return ic_->fotoOkuBekleyerek(hesapId);
  }
  QCoro::Task<bool> ayarYedekYaz(QString hesapId, QString cihazId, QString veri, qint64 zamanMs) override {
    return ic_->ayarYedekYaz(std::move(hesapId), std::move(cihazId), std::move(veri), zamanMs);
  }
  QCoro::Task<std::optional<QString>> ayarYedekGetir(QString hesapId, QString cihazId) override {
    return ic_->ayarYedekGetir(std::move(hesapId), std::move(cihazId));
  }

  // ---- Failed password checks ----

  QCoro::Task<DenemeYeri> denemeAyir(DenemeAnahtarlari anahtarlar, qint64 zamanMs, qint64 sonrasiMs,
                                     int hesapAdresSiniri, int adresSiniri) override {
    return ic_->denemeAyir(std::move(anahtarlar), zamanMs, sonrasiMs, hesapAdresSiniri, adresSiniri);
  }
  QCoro::Task<bool> denemeGeriAl(QList<qint64> satirlar) override { return ic_->denemeGeriAl(std::move(satirlar)); }

  // ---- Pairing requests and pairings ----

  QCoro::Task<std::optional<std::pair<IstekKaydi, bool>>> istekEkle(IstekKaydi istek) override {
    auto g = ic_->istekEkle(std::move(istek));
    std::optional<std::pair<IstekKaydi, bool>> sonuc = co_await g;
    if (sonuc && sonuc->second)
      istekKoy(sonuc->first);
    co_return sonuc;
  }

  QCoro::Task<std::optional<IstekKaydi>> istekGetir(QString eslesmeId) override {
    return ic_->istekGetir(std::move(eslesmeId));
  }

  QCoro::Task<bool> istekSil(QString eslesmeId) override {
    auto g = ic_->istekSil(eslesmeId);
    const bool tamam = co_await g;
    if (tamam)
      istekCikar(eslesmeId);
    co_return tamam;
  }

  QCoro::Task<std::optional<IstekKaydi>> istekGeriAl(QString gonderen, QString hedef) override {
    auto g = ic_->istekGeriAl(std::move(gonderen), std::move(hedef));
    std::optional<IstekKaydi> istek = co_await g;
    if (istek)
      istekCikar(istek->eslesmeId);
    co_return istek;
  }

  QCoro::Task<std::vector<IstekKaydi>> hedefIstekleri(QString cihazId, QString hesapId) override {
    // Most connections have none waiting: they are not asked of the store.
    if (!bekleyenler_.contains(_bekleyenAnahtari(cihazId, false)) &&
        (hesapId.isEmpty() || !bekleyenler_.contains(_bekleyenAnahtari(hesapId, true))))
      co_return std::vector<IstekKaydi>{};
    auto g = ic_->hedefIstekleri(std::move(cihazId), std::move(hesapId));
    std::vector<IstekKaydi> l = co_await g;
    co_return l;
  }

  QCoro::Task<int> gonderenIstekSayisi(QString gonderen) override {
    return ic_->gonderenIstekSayisi(std::move(gonderen));
  }

  QCoro::Task<bool> eslesmeKaydet(EslesmeKaydi eslesme) override {
    auto g = ic_->eslesmeKaydet(eslesme);
    const bool tamam = co_await g;
    if (tamam)
      eslesmeKoy(_dosyadaki(eslesme.cihazA), _dosyadaki(eslesme.cihazB));
    co_return tamam;
  }

  QCoro::Task<std::vector<EslesmeKaydi>> eslesmeler(QStringList cihazlar) override {
    return ic_->eslesmeler(std::move(cihazlar));
  }

  QCoro::Task<QSet<QString>> eslesikCihazlar(QString cihazId) override {
    // An id without a row (a connection that is closing) may have been asked about by
    // ids the memory does not follow: the file answers.
    if (!cihazlar_.contains(cihazId)) {
      auto g = ic_->eslesikCihazlar(std::move(cihazId));
      QSet<QString> l = co_await g;
      co_return l;
    }
    co_return gorebildikleri(cihazId);
  }

  QCoro::Task<QHash<QString, CihazKaydi>> adresSorusu(QString soran, QStringList hedefler, qint64 zamanMs) override {
    // Only a question not asked within the hour is written (and waited for). Those about
    // ids without a row are the file's alone: it records them by its own rule, and sees
    // none of them.
    QStringList yazilacak, satirsiz;
    const QHash<QString, qint64> onceki = sorular_.value(soran);
    for (const QString &h : std::as_const(hedefler)) {
      if (h == soran)
        continue;
      if (!cihazlar_.contains(h)) {
        satirsiz << h;
        continue;
      }
      const auto it = onceki.constFind(h);
      if (it == onceki.cend() || zamanMs - *it >= kSoruTazelemeMs || zamanMs < *it)
        yazilacak << h;
    }
    if (!cihazlar_.contains(soran)) {
      // An asker without a row (as eslesikCihazlar): the file writes and answers; the
      // memory takes the questions it wrote by the same rule.
      auto g = ic_->adresSorusu(soran, hedefler, zamanMs);
      QHash<QString, CihazKaydi> l = co_await g;
      for (const QString &h : std::as_const(yazilacak))
        soruKoy(_dosyadaki(soran), _dosyadaki(h), zamanMs);
      co_return l;
    }
    if (!satirsiz.isEmpty()) {
      auto g = ic_->adresSorusu(soran, satirsiz, zamanMs);
      co_await g;
    }
    if (!yazilacak.isEmpty()) {
      auto g = ic_->sorulariYaz(soran, yazilacak, zamanMs);
      const bool tamam = co_await g;
      if (tamam)
        for (const QString &h : std::as_const(yazilacak))
          soruKoy(_dosyadaki(soran), _dosyadaki(h), zamanMs);
    }
    QHash<QString, CihazKaydi> l;
    for (const QString &h : std::as_const(hedefler))
      if (const auto c = cihazlar_.constFind(h); c != cihazlar_.cend() && !l.contains(h) && gorebilir(soran, *c))
        l.insert(h, *c);
    co_return l;
  }

  QCoro::Task<bool> sorulariYaz(QString soran, QStringList hedefler, qint64 zamanMs) override {
    auto g = ic_->sorulariYaz(soran, hedefler, zamanMs);
    const bool tamam = co_await g;
    if (tamam)
      for (const QString &h : std::as_const(hedefler))
        if (h != soran)
          soruKoy(_dosyadaki(soran), _dosyadaki(h), zamanMs);
    co_return tamam;
  }

  // ---- Notices ----

  QCoro::Task<bool> bildirimEkle(QString hedef, QString cerceve, qint64 zamanMs, int sinir) override {
    auto g = ic_->bildirimEkle(hedef, std::move(cerceve), zamanMs, sinir);
    const bool tamam = co_await g;
    if (tamam)
      bildirimliler_.insert(_dosyadaki(hedef));
    co_return tamam;
  }

  QCoro::Task<QStringList> bildirimleriAl(QString hedef) override {
    if (!bildirimliler_.contains(hedef))
      co_return QStringList{};
    auto g = ic_->bildirimleriAl(hedef);
    QStringList l = co_await g;
    // An empty answer may be a failed read: the device is asked about again next time.
    if (!l.isEmpty())
      bildirimliler_.remove(hedef);
    co_return l;
  }

  QCoro::Task<SikayetSonucu> sikayetEkle(SikayetKaydi sikayet) override { return ic_->sikayetEkle(std::move(sikayet)); }
  QCoro::Task<bool> transferEkle(QString cihazId, bool gonderilen, qint64 bayt, qint64 ogeSayisi) override {
    return ic_->transferEkle(std::move(cihazId), gonderilen, bayt, ogeSayisi);
  }

  QCoro::Task<std::vector<SoruKaydi>> hedefSorulari(QString hedef) override {
    return ic_->hedefSorulari(std::move(hedef));
  }

  std::optional<DepoDokumu> dokumOkuBekleyerek() override { return ic_->dokumOkuBekleyerek(); }

private:
  // The row of `cihazId`, made with the store's defaults when there is none (the writes
  // that reach here made it in the file too, or updated a row that exists).
  CihazKaydi &satir(const QString &cihazId) {
    auto it = cihazlar_.find(cihazId);
    if (it == cihazlar_.end()) {
      CihazKaydi yeni;
      yeni.cihazId = _dosyadaki(cihazId);
      it = cihazlar_.insert(yeni.cihazId, yeni);
    }
    return *it;
  }

  void cihazKoy(CihazKaydi c) {
    const QString eski = cihazlar_.value(c.cihazId).hesapId;
    if (eski != c.hesapId) {
      if (auto it = hesaplar_.find(eski); it != hesaplar_.end() && (it->remove(c.cihazId), it->isEmpty()))
        hesaplar_.erase(it);
    }
    if (!c.hesapId.isEmpty())
      hesaplar_[c.hesapId].insert(c.cihazId);
    const QString id = c.cihazId;
    cihazlar_.insert(id, std::move(c));
  }

  void cihazCikar(const QString &cihazId) {
    const QString hesap = cihazlar_.take(cihazId).hesapId;
    if (auto it = hesaplar_.find(hesap); it != hesaplar_.end() && (it->remove(cihazId), it->isEmpty()))
      hesaplar_.erase(it);
  }

  void eslesmeKoy(const QString &a, const QString &b) {
    eslesikler_[a].insert(b);
    eslesikler_[b].insert(a);
  }

  // The questions the file holds about `cihazId`, whose row was just made.
  QCoro::Task<void> sorulariOku(QString cihazId) {
    auto g = ic_->hedefSorulari(cihazId);
    const std::vector<SoruKaydi> l = co_await g;
    for (const SoruKaydi &s : l)
      soruKoy(s.soran, s.hedef, s.zamanMs);
  }

  // A question about a device with a row (the others are not kept).
  void soruKoy(const QString &soran, const QString &hedef, qint64 zamanMs) {
    if (!cihazlar_.contains(hedef))
      return;
    sorular_[soran].insert(hedef, zamanMs);
    soranlar_[hedef].insert(soran);
  }

  void istekKoy(const IstekKaydi &i) {
    IstekKaydi k;
    k.eslesmeId = i.eslesmeId;
    k.gonderen = _dosyadaki(i.gonderen);
    k.hedef = _dosyadaki(i.hedef);
    k.hedefHesap = i.hedefHesap;
    if (istekler_.contains(k.eslesmeId))
      return;
    ++bekleyenler_[_bekleyenAnahtari(k.hedef, k.hedefHesap)];
    istekler_.insert(k.eslesmeId, k);
  }

  void istekCikar(const QString &eslesmeId) {
    const auto it = istekler_.constFind(eslesmeId);
    if (it == istekler_.cend())
      return;
    const QString anahtar = _bekleyenAnahtari(it->hedef, it->hedefHesap);
    if (auto b = bekleyenler_.find(anahtar); b != bekleyenler_.end() && --*b <= 0)
      bekleyenler_.erase(b);
    istekler_.erase(it);
  }

  // The devices `cihazId` may see the presence of, as eslesikCihazlar gives them: a
  // recorded pairing, the same account, or a question each asked of the other.
  QSet<QString> gorebildikleri(const QString &cihazId) const {
    QSet<QString> l = eslesikler_.value(cihazId);
    if (const auto c = cihazlar_.constFind(cihazId); c != cihazlar_.cend() && !c->hesapId.isEmpty())
      for (const QString &k : hesaplar_.value(c->hesapId))
        if (k != cihazId)
          l.insert(k);
    if (const auto s = sorular_.constFind(cihazId); s != sorular_.cend())
      for (auto h = s->cbegin(); h != s->cend(); ++h)
        if (const auto geri = sorular_.constFind(h.key()); geri != sorular_.cend() && geri->contains(cihazId))
          l.insert(h.key());
    return l;
  }

  // Whether `soran` may see `hedef` (a device with a row): one of gorebildikleri().
  bool gorebilir(const QString &soran, const CihazKaydi &hedef) const {
    if (const auto e = eslesikler_.constFind(soran); e != eslesikler_.cend() && e->contains(hedef.cihazId))
      return true;
    if (!hedef.hesapId.isEmpty() && hedef.cihazId != soran)
      if (const auto c = cihazlar_.constFind(soran); c != cihazlar_.cend() && c->hesapId == hedef.hesapId)
        return true;
    const auto s = sorular_.constFind(soran);
    if (s == sorular_.cend() || !s->contains(hedef.cihazId))
      return false;
    const auto geri = sorular_.constFind(hedef.cihazId);
    return geri != sorular_.cend() && geri->contains(soran);
  }

  std::unique_ptr<SunucuDeposu> ic_;
  QHash<QString, CihazKaydi> cihazlar_;
  QHash<QString, QSet<QString>> hesaplar_;         // account → its devices
  QHash<QString, QSet<QString>> eslesikler_;       // both sides of each recorded pairing
  QHash<QString, QHash<QString, qint64>> sorular_; // asker → asked → when
  QHash<QString, QSet<QString>> soranlar_;         // asked → askers
  QHash<QString, IstekKaydi> istekler_;            // by id: requester, target, whether an account
  QHash<QString, int> bekleyenler_;                // _bekleyenAnahtari → how many wait
  QSet<QString> bildirimliler_;                    // devices with kept notices
};

} // namespace

std::unique_ptr<SunucuDeposu> bellekliDepoYap(std::unique_ptr<SunucuDeposu> ic) {
  if (!ic)
    return nullptr;
  auto d = std::make_unique<BellekliSunucuDeposu>(std::move(ic));
  if (!d->yukle())
    return nullptr;
  return d;
}

} // namespace kavilo::sunucu
