#pragma once

// Stored codes of sync settings and paired devices: the text codes that
// senkron_ayarlari.senkron_turu and .izin_turu hold, and the integer of cihazlar.katman.
// Reading an unknown code gives the first member, as older or foreign rows may hold
// anything.

#include <QString>

namespace kavilo {

enum class SenkronTuru {
  ciftYonlu,
  sadeceGiden,
  sadeceGelen,
  hicbiri
};
enum class IzinTuru {
  tumu,
  goruntuleme,
  yok
};
enum class EslesmeKatmani {
  kendiCihazim = 0,
  aile = 1,
  arkadaslar = 2
};

QString kod(SenkronTuru t);
QString kod(IzinTuru t);
qint64 kod(EslesmeKatmani k);

SenkronTuru senkronTuruOku(const QString &kod);
IzinTuru izinTuruOku(const QString &kod);
EslesmeKatmani eslesmeKatmaniOku(qint64 deger);

// An item key (`ogeler.uuid`): 32 lowercase hexadecimal characters.
bool ogeAnahtariMi(const QString &metin);

} // namespace kavilo
