/*
 * Decides whether an offline device gets a wake-up push and hands it to a provider.
 * uyandirmaKarari asks the online map, the store, the push memory and the provider in that order,
 * and the first one that stops the push names the result. The two providers and the in-memory
 * record are built here and reach callers only through their interfaces.
 */
#include "sunucu/push_gonderici.h"

#include "cekirdek/denetim.h"
#include "sunucu/cevrimici_harita.h"
#include "sunucu/sunucu_deposu.h"

#include <QDebug>
#include <QFile>
#include <QJsonDocument>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kavilo::sunucu {

namespace {

// An entry of exactly this age has expired: after a push at 1,000 the next may go at 61,000, not
// at 60,999.
constexpr qint64 kPushAraligiMs = 60'000;

class YokPushGonderici final : public PushGonderici {
public:
  QString saglayici() const override { return QStringLiteral("yok"); }
  bool gonder(const QString &, const QJsonObject &) override {
    birKezYaz(QStringLiteral("Sunucu: push sağlayıcısı yok → uyandırma gönderilmiyor (sayılıyor)."));
    ++gonderilen;
    // The caller reports "alinmadi", although the count has gone up.
    return false;
  }
};

class DosyaPushGonderici final : public PushGonderici {
public:
  explicit DosyaPushGonderici(QString dosya) : dosya_(std::move(dosya)) {}
  QString saglayici() const override { return QStringLiteral("dosya"); }
  bool gonder(const QString &hedef, const QJsonObject &data) override {
    QByteArray satir = QJsonDocument(QJsonObject{{QStringLiteral("hedefCihazId"), hedef}, {QStringLiteral("data"), data}})
                           .toJson(QJsonDocument::Compact);
    satir += '\n';
    // O_APPEND puts each line at the end of the file. The mode given here counts only when the
    // file is created, so fchmod also narrows one that already existed.
    const int fd = ::open(QFile::encodeName(dosya_).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
      return false;
    ::fchmod(fd, 0600);
    // A partly written line counts as a failure.
    const bool tamam = ::write(fd, satir.constData(), size_t(satir.size())) == satir.size();
    ::close(fd);
    gonderilen += tamam;
    return tamam;
  }

private:
  QString dosya_;
};

class BellekPushHafizasi final : public PushHafizasi {
public:
  bool al(const QString &hedef, qint64 simdiMs) override {
    // Old entries go as new ones come, so the table holds at most a minute's targets.
    for (auto i = son_.begin(); i != son_.end();)
      i = simdiMs - i.value() >= kPushAraligiMs ? son_.erase(i) : std::next(i);
    // The sweep above removed whatever was a minute old, so being present is enough to refuse.
    if (son_.contains(hedef))
      return false;
    son_.insert(hedef, simdiMs);
    return true;
  }

private:
  QHash<QString, qint64> son_;
};

} // namespace

std::unique_ptr<PushGonderici> yokPushGonderici() { return std::make_unique<YokPushGonderici>(); }
std::unique_ptr<PushGonderici> dosyaPushGonderici(const QString &dosya) {
  return std::make_unique<DosyaPushGonderici>(dosya);
}
std::unique_ptr<PushHafizasi> bellekPushHafizasi() { return std::make_unique<BellekPushHafizasi>(); }

// The ids are taken by value because they are used after the co_awaits; the references must
// outlive the task.
QCoro::Task<QString> uyandirmaKarari(SunucuDeposu &depo, const CevrimiciHarita &harita, PushHafizasi &hafiza,
                                     PushGonderici &push, QString gonderen, QString hedef, qint64 simdiMs) {
  if (harita.cevrimiciMi(hedef))
    co_return QStringLiteral("cevrimici");
  auto hedefGorevi = depo.cihazGetir(hedef);
  const std::optional<CihazKaydi> h = co_await std::move(hedefGorevi);
  if (!h)
    co_return QStringLiteral("bilinmiyor");
  auto gonderenGorevi = depo.cihazGetir(gonderen);
  const std::optional<CihazKaydi> g = co_await std::move(gonderenGorevi);
  // Devices without an account both have an empty id, which must not count as a shared account.
  bool izin = g && !g->hesapId.isEmpty() && g->hesapId == h->hesapId;
  if (!izin) {
    // The store returns pairings of either device with others too, so the loop looks for the one
    // that joins these two.
    auto eslesmeGorevi = depo.eslesmeler({gonderen, hedef});
    const std::vector<EslesmeKaydi> l = co_await std::move(eslesmeGorevi);
    for (const EslesmeKaydi &e : l)
      izin |= (e.cihazA == gonderen && e.cihazB == hedef) || (e.cihazA == hedef && e.cihazB == gonderen);
  }
  if (!izin)
    co_return QStringLiteral("izinsiz");
  // Asked last, so that a refused sender does not use up the target's minute.
  if (!hafiza.al(hedef, simdiMs))
    co_return QStringLiteral("yakin");
  const QJsonObject data{{QStringLiteral("tip"), QStringLiteral("uyan")},
                         {QStringLiteral("neden"), QStringLiteral("webrtc_sinyal")},
                         {QStringLiteral("gonderenCihazId"), gonderen}};
  co_return push.gonder(hedef, data) ? QStringLiteral("gonderildi") : QStringLiteral("alinmadi");
}

} // namespace kavilo::sunucu
