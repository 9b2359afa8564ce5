#pragma once

// The connections of one LAN TCP server: the open ones, closed together when it stops,
// and those still waiting for their first line, bounded in all and per source address
// so that a flood of silent connections cannot fill the process. UI thread only.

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

  // Takes every waiting connection of `dinleyici`: each within the bounds is counted as
  // waiting, kept, and handed to `isle` with its source address; the others are closed.
  void kabulEt(QTcpServer *dinleyici, const std::function<void(QTcpSocket *, QString)> &isle);

  // A connection's place among the waiting ones: given back by birak(), at the latest
  // when the guard goes. One per connection, made where the connection is handled.
  class Bekleme {
  public:
    Bekleme(TcpBaglantiKumesi &k, QString kaynak) : kume_(k), kaynak_(std::move(kaynak)) {}
    Bekleme(const Bekleme &) = delete;
    Bekleme &operator=(const Bekleme &) = delete;
    ~Bekleme() { birak(); }
    void birak();

  private:
    TcpBaglantiKumesi &kume_;
    QString kaynak_;
    bool sayiliyor_ = true;
  };

  // The connection ended: no longer among the open ones.
  void kapandi(QTcpSocket *soket);
  // Aborts every open connection; their tasks end on their own.
  void hepsiniKes();
  int dogrulanmamis() const { return dogrulanmamis_; }

private:
  int dogrulanmamisEnFazla_;
  int kaynakBasinaEnFazla_;
  QString sinirMetni_;
  int dogrulanmamis_ = 0;
  QHash<QString, int> kaynakBasina_;
  QList<QPointer<QTcpSocket>> acik_;
};

} // namespace kavilo
