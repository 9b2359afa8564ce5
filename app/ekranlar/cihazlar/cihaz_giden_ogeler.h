#pragma once

// What this device sent to one of the user's own devices: the other device's list of the
// items it holds as synced from here, asked over the LAN or the internet, kept as the
// last useful answer in the preference "giden_onbellek_<id>", and turned into item
// records (this device's rows where they exist, placeholders made from the answer
// otherwise). Also the two text helpers of the device screen. UI thread only.

#include "veritabani/kayitlar.h"

#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

#include <qcoro/qcorotask.h>

#include <vector>

namespace kavilo {

class TercihDeposu;
class Veritabani;

// Key → the peer's record, in insertion order.
using GidenHarita = QList<QPair<QString, QJsonObject>>;

QString gidenOnbellekAnahtari(const QString &cihazId);

// Whether a record's members have their types: "uuid", "kaynak_uuid", "dosya_adi",
// "tur", "tarih" texts and "boyut" a whole number, each when present.
bool gidenKaydiGecerli(const QJsonObject &kayit);
// The map of an answer: keyed by a non-empty "kaynak_uuid", else "uuid"; records with
// neither and records with a wrong-typed member are left out (one log line); a repeated
// key keeps the first position and the later members.
GidenHarita gidenHaritasiKur(const QList<QJsonObject> &kayitlar);
// The cache's text: an object of objects, else an empty map; wrong-typed records are left
// out (one log line).
GidenHarita gidenOnbellekCoz(const QString &metin);
QString gidenOnbellekMetni(const GidenHarita &harita);

// The cached map; with `sadeceOnbellek` false and a trust token, the other device is
// asked over the LAN, else over the internet sync (without it the cache answers). A
// non-empty answer replaces the cache; an empty one is stored only where there was none.
QCoro::Task<GidenHarita> aktarilanKaynakUuidleri(Veritabani &db, Cihaz cihaz, bool sadeceOnbellek = false);
// The items of a map, newest first: this device's rows, else placeholders.
QCoro::Task<std::vector<Oge>> gidenOgeleriKur(Veritabani &db, GidenHarita harita);
QCoro::Task<std::vector<Oge>> aktarilanOgeleriGetir(Veritabani &db, Cihaz cihaz, bool sadeceOnbellek = false);
// A placeholder item for a key with no row here, dated by "tarih" (else `simdi`).
Oge gidenYerTutucu(const QString &anahtar, const QJsonObject &kayit, const QDateTime &simdi);

// What the sent-items screen shows of a map: local keys as themselves, else the record's
// "uuid" when that is the peer's row here; the rest counted as missing.
struct GidenCozumu {
  QStringList anahtarlar;
  int eksik = 0;
};
QCoro::Task<GidenCozumu> gidenleriCoz(Veritabani &db, QString cihazId, GidenHarita harita);

// The kind label ("tur_fotograf", ...) with " · " and the upper-cased extension.
QString turAdi(const QString &tur, const QString &dosyaAdi);
// "05.03.2024  09:07" in local time.
QString detayTarihi(const QDateTime &t);

// Tests and callers without the settings service: the store used.
void gidenDepoAyarla(TercihDeposu *depo);

} // namespace kavilo
