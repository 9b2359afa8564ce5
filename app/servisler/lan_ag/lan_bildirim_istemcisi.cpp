// LanSenkronIstemcisi: the short exchanges on the sync port beside the pulls (a sync
// trigger, deletion notices, folder directions, the peer's folder and link lists, the
// liveness probe). Declared in lan_senkron_istemcisi.h.

#include "cekirdek/denetim.h"
#include "servisler/lan/lan_senkron_istemcisi.h"
#include "servisler/lan/lan_senkron_mesajlari.h"
#include "servisler/lan/lan_soket.h"
#include "servisler/lan/tcp_cerceve_okuyucu.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QTcpSocket>

#include <memory>
#include <stdexcept>

namespace kavilo {

namespace ls = lan_senkron;

namespace {

// One connection of one operation. Closed gracefully when the operation's frame ends,
// unless it was dropped before.
struct Oturum {
  // The session owns this socket. It has no parent object, so the destructor is the one place here
  // that gives it up, through kapatVeSil.
  QTcpSocket *s = new QTcpSocket;
  std::unique_ptr<TcpCerceveOkuyucu> okuyucu;

  // Not copyable, because a second copy would hold the same raw socket pointer and the socket
  // would be closed and deleted twice.
  Oturum() = default;
  Oturum(const Oturum &) = delete;
  Oturum &operator=(const Oturum &) = delete;
  ~Oturum() {
    // The reader was built on the raw pointer `s`, so it goes first and never outlives its socket.
    okuyucu.reset();
    kapatVeSil(s);
  }
};

// Connects to the peer and presents the token: true when it answered "sync_approved".
// A refusal, a closed connection, a time-out or a garbled answer is false. Throws for a
// connection that fails or does not come within `baglantiMs`.
QCoro::Task<bool> dogrula(Oturum &o, const QString &ip, const QString &guvenToken, qint64 baglantiMs, qint64 onayMs) {
  // A failure to connect leaves this coroutine as an exception, before a reader exists. The
  // operations therefore touch `okuyucu` only after dogrula has returned true.
  QCoro::Task<void> baglanma = senkronPortunaBaglan(*o.s, ip, baglantiMs);
  co_await std::move(baglanma);
  // The reader is kept in the session, not in this frame, because the operations that expect an
  // answer go on reading through it after the approval.
  o.okuyucu = std::make_unique<TcpCerceveOkuyucu>(o.s);
  QCoro::Task<bool> onaylama = tokenOnaylat(*o.s, *o.okuyucu, guvenToken, onayMs);
  co_return co_await std::move(onaylama);
}

// `islem` is read as Latin-1 and so stays plain ASCII, while the exception text is decoded as
// UTF-8, which the Turkish messages thrown in this code need. Both values are filled in by one arg
// call, so a "%1" inside the exception text is not replaced.
void hataYaz(const char *islem, const std::exception &e) {
  qWarning().noquote()
      << QStringLiteral("LanSenkronIstemcisi: %1 hata: %2").arg(QLatin1StringView(islem), QString::fromUtf8(e.what()));
}

// The answer's kind, or none (a wrong "tip" type counts as none).
std::optional<QString> tipi(const std::optional<QJsonObject> &m) {
  // Without a message the kind is empty, and an empty optional differs from every text. One
  // comparison with the wanted kind thus covers both no answer and a wrong answer, and past that
  // test `m` is known to hold an object.
  if (!m)
    return std::nullopt;
  try {
    return ls::mesajTipi(*m);
  } catch (const MesajTurHatasi &) {
    return std::nullopt;
  }
}

} // namespace

// Tells the peer to start a sync, naming the automatic backup folders when they are known. The
// strings are taken by value, as in the other operations, so that the coroutine's frame owns them
// across each wait. Failures are logged and end here; the caller sees no difference.
QCoro::Task<void> LanSenkronIstemcisi::senkronTetikleGonder(QString guvenToken, QString ip) {
  try {
    QStringList adlar;
    // The names are gathered before the connection opens, so the peer is not kept waiting on the
    // database or the hook. An exception from either also ends in the catch below, and then no
    // trigger goes out.
    QCoro::Task<std::optional<Cihaz>> cihazOkuma = db_.cihazlar().cihazGetirByToken(guvenToken);
    const std::optional<Cihaz> cihaz = co_await std::move(cihazOkuma);
    // Three cases: a known device with the hook set sends its names, a known device without the
    // hook sends an empty list and leaves a log line, and a token with no device sends an empty
    // list silently.
    if (cihaz && kancalar_.otoKabulKlasorAdlari) {
      QCoro::Task<QStringList> adOkuma = kancalar_.otoKabulKlasorAdlari(cihaz->cihazId);
      adlar = co_await std::move(adOkuma);
    } else if (cihaz) {
      birKezYaz(QStringLiteral("LanSenkronIstemcisi/oto-kabul"),
                QStringLiteral("LanSenkronIstemcisi: otomatik yedek klasörleri bağlı değil, senkron_tetikle "
                               "klasör adı taşımıyor."));
    }
    Oturum o;
    QCoro::Task<bool> acilis = dogrula(o, ip, guvenToken, kBildirimBaglantiMs, kBildirimOnayMs);
    const bool onay = co_await std::move(acilis);
    if (!onay)
      co_return;
    // The trigger must come before "sync_done", which closes the exchange.
    tcpJsonGonder(*o.s, ls::senkronTetikle(adlar));
    tcpJsonGonder(*o.s, ls::syncDone());
    // Ends once the lines have left, so that a caller that goes on (or exits) right
    // after does not lose the trigger.
    QCoro::Task<bool> bosalma = ciktiyiBekle(*o.s, 0, kBildirimOnayMs);
    // False means the connection went away with output still unsent. Throwing brings this case to
    // the same log line as the other failures.
    const bool bosaldi = co_await std::move(bosalma);
    if (!bosaldi)
      throw std::runtime_error("bağlantı satırlar gitmeden kapandı");
  } catch (const std::exception &e) {
    hataYaz("senkronTetikleGonder", e);
  }
}

// True means that the peer approved the token and both lines were handed to the socket. No reply
// is read, so it does not say that the peer has deleted the item.
QCoro::Task<bool> LanSenkronIstemcisi::ogeSilBildir(QString guvenToken, QString ip, QString uuid) {
  try {
    Oturum o;
    QCoro::Task<bool> acilis = dogrula(o, ip, guvenToken, kBildirimBaglantiMs, kBildirimOnayMs);
    const bool onay = co_await std::move(acilis);
    if (!onay)
      co_return false;
    tcpJsonGonder(*o.s, ls::ogeSil(uuid));
    tcpJsonGonder(*o.s, ls::syncDone());
    co_return true;
  } catch (const std::exception &e) {
    hataYaz("ogeSilBildir", e);
  }
  co_return false;
}

// With nothing to delete the notice counts as delivered, and no connection is opened.
QCoro::Task<bool> LanSenkronIstemcisi::ogeleriSilBildir(QString guvenToken, QString ip, QStringList uuidler) {
  if (uuidler.isEmpty())
    co_return true;
  try {
    Oturum o;
    QCoro::Task<bool> acilis = dogrula(o, ip, guvenToken, kBildirimBaglantiMs, kBildirimOnayMs);
    const bool onay = co_await std::move(acilis);
    if (!onay)
      co_return false;
    // One connection and one token check serve the whole list: three uuids become three lines in a
    // single write, followed by one "sync_done". These lines do not pass through tcpJsonGonder, so
    // each newline is added here.
    QByteArray satirlar;
    for (const QString &u : uuidler)
      satirlar += ls::ogeSil(u) + '\n';
    o.s->write(satirlar);
    tcpJsonGonder(*o.s, ls::syncDone());
    // True is returned only after the output has drained; a connection lost before that ends as
    // false through the catch.
    QCoro::Task<bool> bosalma = ciktiyiBekle(*o.s, 0, kBildirimOnayMs);
    const bool bosaldi = co_await std::move(bosalma);
    if (!bosaldi)
      throw std::runtime_error("bağlantı satırlar gitmeden kapandı");
    co_return true;
  } catch (const std::exception &e) {
    hataYaz("ogeleriSilBildir", e);
  }
  co_return false;
}

// A refused token returns without a log line; only exceptions are logged. An unset `otoKabul` is
// handed on unset, so "not stated" stays distinct from false.
QCoro::Task<void> LanSenkronIstemcisi::klasorYonBildir(QString guvenToken, QString ip, QString klasorAdi,
                                                       SenkronTuru yon, std::optional<bool> otoKabul) {
  try {
    Oturum o;
    QCoro::Task<bool> acilis = dogrula(o, ip, guvenToken, kBildirimBaglantiMs, kBildirimOnayMs);
    const bool onay = co_await std::move(acilis);
    if (!onay)
      co_return;
    tcpJsonGonder(*o.s, ls::klasorYonBildir(klasorAdi, kod(yon), otoKabul));
    tcpJsonGonder(*o.s, ls::syncDone());
  } catch (const std::exception &e) {
    hataYaz("klasorYonBildir", e);
  }
}

// Each of the three settings is optional, and an unset one reaches the message builder unset.
QCoro::Task<void> LanSenkronIstemcisi::karsiKlasorYonAyarla(QString guvenToken, QString ip, QString klasorAdi,
                                                            std::optional<bool> otomatikYedek,
                                                            std::optional<bool> sadeceWifi,
                                                            std::optional<SenkronTuru> yon) {
  try {
    Oturum o;
    QCoro::Task<bool> acilis = dogrula(o, ip, guvenToken, kBildirimBaglantiMs, kBildirimOnayMs);
    const bool onay = co_await std::move(acilis);
    if (!onay)
      co_return;
    std::optional<QString> yonKodu;
    if (yon)
      yonKodu = kod(*yon);
    // The order differs from this method's own parameters: the direction comes first here. The two
    // optional bools stand side by side, so swapping them would still compile.
    tcpJsonGonder(*o.s, ls::karsiKlasorYonAyarla(klasorAdi, yonKodu, otomatikYedek, sadeceWifi));
    tcpJsonGonder(*o.s, ls::syncDone());
  } catch (const std::exception &e) {
    hataYaz("karsiKlasorYonAyarla", e);
  }
}

// An empty array is returned for a refusal, a wrong answer and an exception as well as for a peer
// without folders, so the caller cannot tell these apart.
QCoro::Task<QJsonArray> LanSenkronIstemcisi::klasorListesiAl(QString guvenToken, QString ip) {
  try {
    Oturum o;
    QCoro::Task<bool> acilis = dogrula(o, ip, guvenToken, kBildirimBaglantiMs, kBildirimOnayMs);
    const bool onay = co_await std::move(acilis);
    if (!onay)
      co_return QJsonArray{};
    tcpJsonGonder(*o.s, ls::klasorListesiIstek());
    // Set after the approval and before the list is read, so this limit applies to the list and
    // not to the token's answer.
    o.okuyucu->sinirAyarla(satirSiniri_);
    QCoro::Task<std::optional<QJsonObject>> okuma = o.okuyucu->oku(kKlasorListesiYanitMs);
    const std::optional<QJsonObject> m = co_await std::move(okuma);
    // Sent before the answer is judged, so the peer gets its closing line even when the answer is
    // of the wrong kind.
    tcpJsonGonder(*o.s, ls::syncDone());
    if (tipi(m) != QLatin1StringView(ls::tip::klasorListesiData))
      co_return QJsonArray{};
    // toArray gives an empty array when "klasorler" is absent or is not an array.
    co_return m->value(QLatin1StringView("klasorler")).toArray();
  } catch (const std::exception &e) {
    hataYaz("klasorListesiAl", e);
  }
  co_return QJsonArray{};
}

// Returns the peer's whole message and not just its list. Unlike klasorListesiAl, it keeps failure
// (no value) apart from an answer whose list is empty.
QCoro::Task<std::optional<QJsonObject>> LanSenkronIstemcisi::baglantilariAl(bool bildir, QString guvenToken,
                                                                            QString ip) {
  try {
    Oturum o;
    QCoro::Task<bool> acilis = dogrula(o, ip, guvenToken, kBildirimBaglantiMs, kBildirimOnayMs);
    const bool onay = co_await std::move(acilis);
    if (!onay)
      co_return std::nullopt;
    tcpJsonGonder(*o.s, ls::baglantiListeIstek(bildir));
    // The smaller limit wins: satirSiniri_ can tighten the fixed ceiling for this list but not
    // raise it.
    o.okuyucu->sinirAyarla(std::min(satirSiniri_, kBaglantiListesiSiniri));
    QCoro::Task<std::optional<QJsonObject>> okuma = o.okuyucu->oku(kBaglantiListesiYanitMs);
    std::optional<QJsonObject> m = co_await std::move(okuma);
    tcpJsonGonder(*o.s, ls::syncDone());
    // The kind is tested first, which guarantees a value for the `m->` after it. Only a JSON true
    // in "red" counts as a refusal; an absent member or the text "true" does not.
    if (tipi(m) != QLatin1StringView(ls::tip::baglantiListeData) ||
        m->value(QLatin1StringView("red")) == QJsonValue(true))
      co_return std::nullopt;
    co_return std::move(m);
  } catch (const std::exception &e) {
    hataYaz("baglantilariAl", e);
  }
  co_return std::nullopt;
}

// True only when the peer approved the token within this probe's own time limits. An unreachable
// peer and a refusal both give false, and neither is logged here.
QCoro::Task<bool> LanSenkronIstemcisi::canliMi(QString guvenToken, QString ip) {
  bool onay = false;
  // Declared outside the try so that the abort below reaches the socket after an exception too.
  Oturum o;
  try {
    QCoro::Task<bool> acilis = dogrula(o, ip, guvenToken, kCanliBaglantiMs, kCanliOnayMs);
    onay = co_await std::move(acilis);
  } catch (const std::exception &) {
    onay = false;
  }
  o.s->abort(); // no "sync_done": the answer was all this asked
  co_return onay;
}

} // namespace kavilo
