#pragma once

// After the setup signed in to an existing account: the pairing settings stored on the
// server are restored, or else the account's earlier pairings and own devices the
// sign-in listed are asked to pair again, silently, one request every 600 ms.

#include "servisler/internet/internet_eslesme_kayitlari.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <functional>

namespace kavilo {

class EslesmeAyarYedekServisi;
class InternetEslesmeServisi;

// Nothing unless a restore is marked as needed. When the stored snapshot gave no
// pairings (or no answer came), each earlier account pairing with an online device is
// asked for again at its layer (skipped when the restore takes own devices only), then
// every own device at layer 0; each id is added to the silent pairings first. `bildir`
// gets the transient message of each round (unset: none shown).
QCoro::Task<void> eslesmeleriGeriKur(EslesmeAyarYedekServisi &yedek, InternetEslesmeServisi &sinyal,
                                     QList<HesapEslesme> hesapEslesmeleri, QList<HesapCihaz> kendiCihazlar,
                                     std::function<void(QString)> bildir);

} // namespace kavilo
