#pragma once

// Which registered, proven device is online on which connection, behind its own
// interface: a form with several nodes replaces this (a shared map and a publish of
// the frame to the node that holds the target), nothing else.
//
// Server event loop only.

#include <QByteArrayView>
#include <QHash>
#include <QString>

#include <initializer_list>

namespace kavilo::sunucu {

// The end that takes frames for one online device (a connection of this node).
class Teslimci {
public:
  virtual ~Teslimci() = default;
  virtual void cerceveGonder(const QString &cerceve) = 0;
  // A frame given as UTF-8 in parts, sent as one message.
  virtual void parcaliGonder(std::initializer_list<QByteArrayView> utf8) = 0;
  // Another connection registered as the same device with its key: this one is done.
  virtual void yerindenEdildi() = 0;
  // The device's account is gone: the connection ends (the device registers anew).
  virtual void hesapKapandi() = 0;
  // The public address the connection comes from.
  virtual QString genelAdres() const = 0;
};

class CevrimiciHarita {
public:
  virtual ~CevrimiciHarita() = default;
  // Makes `t` the connection of `cihazId`; a connection that held it before hears
  // yerindenEdildi().
  virtual void koy(const QString &cihazId, Teslimci *t) = 0;
  // Takes `cihazId` off the map, only while `t` holds it.
  virtual void kaldir(const QString &cihazId, Teslimci *t) = 0;
  virtual bool cevrimiciMi(const QString &cihazId) const = 0;
  // Hands `cerceve` to the connection of `cihazId`; false when it is not online.
  virtual bool teslimEt(const QString &cihazId, const QString &cerceve) = 0;
  // The same for a frame given as UTF-8 in parts (a relayed signal forwarded as it came).
  virtual bool parcaliTeslimEt(const QString &cihazId, std::initializer_list<QByteArrayView> utf8) = 0;
  // Ends the connection of `cihazId` (its account was removed).
  virtual void hesapKapandi(const QString &cihazId) = 0;
  // The public address of the online `cihazId`; "" when it is not online.
  virtual QString genelAdres(const QString &cihazId) const = 0;
  virtual int sayi() const = 0;
};

// The map of one node, in memory.
class YerelCevrimiciHarita final : public CevrimiciHarita {
public:
  void koy(const QString &cihazId, Teslimci *t) override {
    Teslimci *eski = harita_.value(cihazId);
    harita_.insert(cihazId, t);
    if (eski && eski != t)
      eski->yerindenEdildi();
  }
  void kaldir(const QString &cihazId, Teslimci *t) override {
    auto it = harita_.find(cihazId);
    if (it != harita_.end() && it.value() == t)
      harita_.erase(it);
  }
  bool cevrimiciMi(const QString &cihazId) const override { return harita_.contains(cihazId); }
  bool teslimEt(const QString &cihazId, const QString &cerceve) override {
    Teslimci *t = harita_.value(cihazId);
    if (!t)
      return false;
    t->cerceveGonder(cerceve);
    return true;
  }
  bool parcaliTeslimEt(const QString &cihazId, std::initializer_list<QByteArrayView> utf8) override {
    Teslimci *t = harita_.value(cihazId);
    if (!t)
      return false;
    t->parcaliGonder(utf8);
    return true;
  }
  void hesapKapandi(const QString &cihazId) override {
    if (Teslimci *t = harita_.value(cihazId))
      t->hesapKapandi();
  }
  QString genelAdres(const QString &cihazId) const override {
    Teslimci *t = harita_.value(cihazId);
    return t ? t->genelAdres() : QString();
  }
  int sayi() const override { return int(harita_.size()); }

private:
  QHash<QString, Teslimci *> harita_;
};

} // namespace kavilo::sunucu
