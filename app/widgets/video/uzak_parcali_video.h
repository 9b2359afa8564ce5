#pragma once

// The chunked way of a paired device's video over the internet: the owner's offer, then
// a sparse cache of the whole file (ParcaliVideoKaynagi) whose ranges are asked as chunk
// requests of the internet sync. The cache is what the loopback stream server serves to
// the player at /video_parca/. UI thread.

#include "servisler/internet/internet_senkron_servisi.h"
#include "turev/parcali_video_kaynagi.h"

#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace kavilo {

struct UzakParcaliVideo {
  std::shared_ptr<ParcaliVideoKaynagi> kaynak;
  InternetSenkronServisi::VideoKaynagi teklif;
};

// The fetch function of a sparse cache of the device's item `uuid` (source `kaynak` of
// `toplam` bytes): each range one chunk request; a service gone gives none.
ParcaliVideoKaynagi::Getirici uzakParcaGetiricisi(QPointer<InternetSenkronServisi> s, QString cihazId,
                                                 QString guvenToken, QString uuid, QString kaynak, qint64 toplam);

// The owner's offer (`hd`: the full-quality file) and a new cache at `onbellekYolu`
// (started empty); none when the owner offers no chunked source (the caller falls
// back). `bilinenSure`: the duration known here (ms, 0 none) when the owner gives none.
QCoro::Task<std::optional<UzakParcaliVideo>> uzakParcaliVideoHazirla(QPointer<InternetSenkronServisi> s,
                                                                    QString cihazId, QString guvenToken, QString uuid,
                                                                    QString onbellekYolu, bool hd, qint64 bilinenSure);

} // namespace kavilo
