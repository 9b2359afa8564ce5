/*
 * Admits a listener's pending sockets against a total and a per-address bound, then hands each to
 * a callback. The waiting counts fall through Bekleme, while the list of open sockets is kept
 * apart for closing them together.
 */
#include "servisler/lan/tcp_baglanti_kumesi.h"

#include "cekirdek/denetim.h"
#include "servisler/lan/lan_soket.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <utility>

namespace kavilo {

TcpBaglantiKumesi::TcpBaglantiKumesi(int dogrulanmamisEnFazla, int kaynakBasinaEnFazla, QString sinirMetni)
    : dogrulanmamisEnFazla_(dogrulanmamisEnFazla), kaynakBasinaEnFazla_(kaynakBasinaEnFazla),
      sinirMetni_(std::move(sinirMetni)) {}

void TcpBaglantiKumesi::kabulEt(QTcpServer *dinleyici, const std::function<void(QTcpSocket *, QString)> &isle) {
  while (QTcpSocket *s = dinleyici->nextPendingConnection()) {
    // Detached from the listener, which would otherwise delete the socket along with itself.
    s->setParent(nullptr);
    QString kaynak = adresMetni(s->peerAddress());
    Havuz &h = havuz(kaynak);
    if (h.toplam >= dogrulanmamisEnFazla_ || h.kaynakBasina.value(kaynak) >= kaynakBasinaEnFazla_) {
      birKezYaz(sinirMetni_);
      s->abort();
      s->deleteLater();
      continue;
    }
    // Counted before `isle` runs, because a Bekleme only ever subtracts.
    ++h.toplam;
    ++h.kaynakBasina[kaynak];
    acik_.removeAll(QPointer<QTcpSocket>());
    acik_ << QPointer<QTcpSocket>(s);
    isle(s, std::move(kaynak));
  }
}

void TcpBaglantiKumesi::Bekleme::birak() {
  // Only the first call subtracts, so the destructor may follow an explicit birak().
  if (!std::exchange(sayiliyor_, false))
    return;
  --havuz_->toplam;
  if (--havuz_->kaynakBasina[kaynak_] <= 0)
    havuz_->kaynakBasina.remove(kaynak_);
}

void TcpBaglantiKumesi::kapandi(QTcpSocket *soket) { acik_.removeAll(QPointer<QTcpSocket>(soket)); }

void TcpBaglantiKumesi::hepsiniKes() {
  // Taken out first: abort() can signal synchronously, and a kapandi() call would alter the list
  // being walked.
  const auto acik = std::exchange(acik_, {});
  for (const QPointer<QTcpSocket> &s : acik)
    if (s)
      s->abort();
}

} // namespace kavilo
