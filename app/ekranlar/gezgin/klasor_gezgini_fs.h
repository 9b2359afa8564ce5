#pragma once

// The file browser's side of the whole-drive index: the only file of the browser that
// reaches the index service. UI thread; the summary reader it hands out may be read on
// workers.

#include "cekirdek/akis.h"
#include "ekranlar/gezgin/klasor_gezgini_baslangic.h"
#include "ekranlar/gezgin/klasor_gezgini_modeli.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QObject;

namespace kavilo {
class CanliAramaOturumu;
} // namespace kavilo

namespace kavilo::gezgin {

// A reader over a copy of the folder summaries as they are now.
std::function<std::optional<qint64>(const QString &)> fsOzetOkuyucu();
bool fsTaraniyor();
bool fsOzetYok();
std::optional<QDateTime> fsSonTarama();
// Calls `f` whenever the index changes, while `baglam` lives.
Abonelik fsDinle(QObject *baglam, std::function<void()> f);
QCoro::Task<void> fsYukle();
QCoro::Task<void> fsTara(QStringList kokler);
// Whether the index holds no file at all.
bool fsDosyaYok();
// The index's files matching `sorgu` in `klasor` and below (everywhere when none), newest
// first, as entries without items.
QCoro::Task<std::vector<DosyaGirdi>> fsAra(std::optional<QString> klasor, QString sorgu);
// A live walk of `kokler` for `sorgu`: `parti` gets each batch, `bitti` its own end (not
// after `fsCanliKapat`). The walk lives as long as the handle.
struct CanliArama {
  std::shared_ptr<CanliAramaOturumu> oturum;
  Abonelik partiAboneligi, sonAboneligi;
};
std::shared_ptr<CanliArama> fsCanliAra(QObject *baglam, QStringList kokler, QString sorgu,
                                       std::function<void(std::vector<DosyaGirdi>)> parti, std::function<void()> bitti);
void fsCanliKapat(CanliArama &a);
// Adds to the index the records it does not hold yet.
void fsCanliEkle(const std::vector<DosyaGirdi> &girdiler);
// The day label of the deepest labelled day folder of `yol`, by the index's rule.
std::optional<GunEtiketiBilgisi> fsGunEtiketi(const QString &yol);

} // namespace kavilo::gezgin
