#pragma once

// The connections of one LAN TCP server: the open ones, closed together when it stops,
// and those still waiting for their first line, bounded in all and per source address
// so that a flood of silent connections cannot fill the process. Connections from an
// address of a paired device (as the test given says) have room of their own, as many
// again in all and per address, so strangers who fill theirs never refuse a paired
// device. UI thread only.

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>

class QTcpServer;
class QTcpSocket;

namespace kavilo {

class TcpBaglantiKumesi {
public:
  // `sinirMetni` is logged once, the first time a connection is refused.
  TcpBaglantiKumesi(int dogrulanmamisEnFazla, int kaynakBasinaEnFazla, QString sinirMetni);

  // Is the address one of a paired device's. Unset: no address is.
  void eslesmisAdresTesti(std::function<bool(const QString &)> test) { eslesmisMi_ = std::move(test); }

  // Takes every waiting connection of `dinleyici`: each within the bounds is counted as
  // waiting, kept, and handed to `isle` with its source address; the others are closed.
  void kabulEt(QTcpServer *dinleyici, const std::function<void(QTcpSocket *, QString)> &isle);

private:
  // The waiting connections of one pool.
  struct Havuz {
    int toplam = 0;
    QHash<QString, int> kaynakBasina;
  };
  Havuz &havuz(const QString &kaynak) { return eslesmisMi_ && eslesmisMi_(kaynak) ? eslesmis_ : yabanci_; }

public:
  // A connection's place among the waiting ones: given back by birak(), at the latest
  // when the guard goes. One per connection, made where the connection is handled.
  class Bekleme {
  public:
    // Made while kabulEt hands the connection over (in the same call), so that it finds
    // the pool kabulEt counted it in.
    Bekleme(TcpBaglantiKumesi &k, QString kaynak) : kume_(k), kaynak_(std::move(kaynak)), havuz_(&k.havuz(kaynak_)) {}
    Bekleme(const Bekleme &) = delete;
    Bekleme &operator=(const Bekleme &) = delete;
    ~Bekleme() { birak(); }
    void birak();

  private:
    TcpBaglantiKumesi &kume_;
    QString kaynak_;
    Havuz *havuz_;
    bool sayiliyor_ = true;
  };

  // The connection ended: no longer among the open ones.
  void kapandi(QTcpSocket *soket);
  // Aborts every open connection; their tasks end on their own.
  void hepsiniKes();
  // Waiting connections, strangers' and paired devices' together.
  int dogrulanmamis() const { return yabanci_.toplam + eslesmis_.toplam; }

private:

  int dogrulanmamisEnFazla_;
  int kaynakBasinaEnFazla_;
  QString sinirMetni_;
  std::function<bool(const QString &)> eslesmisMi_;
  Havuz yabanci_, eslesmis_;
  QList<QPointer<QTcpSocket>> acik_;
};

} // namespace kavilo
