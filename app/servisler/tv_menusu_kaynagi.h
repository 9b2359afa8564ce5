#pragma once

// The TV menu's stream source: process-wide state that the in-app browser fills with the
// streams it found on its page (the list, three actions taking one stream address and a
// section builder) and with the information of the HLS master playlists among them, and
// that the TV menu reads. Plain state: nothing here opens a menu or talks to a TV. Every
// change publishes a new value, so that observers see it. UI thread only.

#include "cekirdek/akis.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <vector>

class QWidget;

namespace kavilo {

// One variant of a master playlist; 0 where the playlist does not give a number.
struct AkisVaryanti {
  int genislik = 0;
  int yukseklik = 0;
  qint64 bantGenisligi = 0;
  friend bool operator==(const AkisVaryanti &, const AkisVaryanti &) = default;
};

// What a master playlist says: its variants in playlist order, the distinct names of its
// audio renditions, and the height chosen for it (0 = automatic).
struct AkisBilgi {
  std::vector<AkisVaryanti> varyantlar;
  QStringList sesAdlari;
  int seciliYukseklik = 0;
  AkisBilgi seciliyle(int yukseklik) const {
    AkisBilgi b = *this;
    b.seciliYukseklik = yukseklik;
    return b;
  }
  friend bool operator==(const AkisBilgi &, const AkisBilgi &) = default;
};

using AkisBilgiHaritasi = std::map<QString, AkisBilgi>;

class TvMenusuKaynagi {
public:
  using AkisEylemi = std::function<void(const QString &adres)>;
  using BolumKurucu = std::function<QWidget *(QWidget *ust)>;

  TvMenusuKaynagi() = delete;

  // True while the TV menu is open.
  static Gozlenebilir<bool> &acik();
  // Stream address -> its master playlist's information; empty at start.
  static Gozlenebilir<AkisBilgiHaritasi> &bilgi();
  // Stores `yukseklik` (0 = automatic) as the choice of the address's entry, when there
  // is one, by publishing a new map.
  static void kaliteSec(const QString &adres, int yukseklik);

  // The five stream-source slots, each empty until filled.
  struct Yuvalar {
    const Gozlenebilir<QStringList> *akislar = nullptr;
    AkisEylemi tvdeYayinla;
    AkisEylemi oynat;
    AkisEylemi ekle;
    BolumKurucu bolum;
  };
  static Yuvalar &yuvalar();
  static void yuvalariDoldur(Yuvalar y) { yuvalar() = std::move(y); }
  // Empties the slots only when `akislar` is still the list that fills them (the source
  // that registered last stays).
  static void yuvalariBosalt(const Gozlenebilir<QStringList> *akislar);
};

} // namespace kavilo
