/*
 * Cuts a text that is over a channel's message limit into numbered JSON frames with Base64 data,
 * and joins arriving frames back into the text. metniParcala writes the frames;
 * ParcaBirlestirici::al takes every incoming text, passes ordinary ones through and collects the
 * frames in acik_ under their mesajId. Several messages may be open at once, but the frames of one
 * must arrive in order from sira 0. A frame laid out exactly as cerceve writes it skips the JSON
 * parse, so cerceve and okunakliCerceve must change together.
 */
#include "servisler/internet/mesaj_parcalari.h"

#include "cekirdek/saat.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <optional>

using namespace Qt::StringLiterals;

namespace kavilo {

namespace {

constexpr char parcaBasi[] = R"({"tip":"mesaj_parcasi")";

// Plain concatenation is enough because neither numbers nor Base64 need JSON escaping. The member
// order is part of the format okunakliCerceve recognises.
QByteArray cerceve(qint64 mesajId, qint64 sira, qint64 toplam, const QByteArray &base64) {
  QByteArray c;
  c.reserve(base64.size() + 96);
  c += parcaBasi;
  c += R"(,"mesajId":)" + QByteArray::number(mesajId);
  c += R"(,"sira":)" + QByteArray::number(sira);
  c += R"(,"toplam":)" + QByteArray::number(toplam);
  c += R"(,"veri":")" + base64 + R"("})";
  return c;
}

// A whole number of a JSON value (integral doubles only).
bool tamSayi(const QJsonValue &v, qint64 *n) {
  if (!v.isDouble())
    return false;
  const double d = v.toDouble();
  if (d != double(qint64(d)))
    return false;
  *n = qint64(d);
  return true;
}

// The members of a frame.
struct Cerceve {
  QJsonValue mesajId, sira, toplam, veri;
  QByteArrayView base64; // the data of a frame read by okunakliCerceve
};

// A whole number as a frame writes it: digits without a leading zero, fewer than 16 of
// them (JSON would read more as a rounded double); moves `p` past them.
bool rakamlar(QByteArrayView m, qsizetype &p, qint64 *n) {
  // The loop stops at 16 digits, so `d` cannot overflow; reaching 16 already means refusal.
  const qsizetype bas = p;
  qint64 d = 0;
  while (p < m.size() && m[p] >= '0' && m[p] <= '9' && p - bas < 16)
    d = d * 10 + (m[p++] - '0');
  if (p == bas || p - bas >= 16 || (m[bas] == '0' && p - bas > 1))
    return false;
  *n = d;
  return true;
}

bool sabit(QByteArrayView m, qsizetype &p, QByteArrayView s) {
  if (!m.sliced(p).startsWith(s))
    return false;
  p += s.size();
  return true;
}

// A frame exactly as this side writes it, read without a JSON parse (a frame is 64 KiB
// of Base64, and a whole index is hundreds of them on the UI thread): none for any
// other text, which the JSON parse then reads.
std::optional<Cerceve> okunakliCerceve(QByteArrayView m) {
  qsizetype p = 0;
  qint64 id = 0, sira = 0, toplam = 0;
  if (!sabit(m, p, parcaBasi) || !sabit(m, p, R"(,"mesajId":)") || !rakamlar(m, p, &id) ||
      !sabit(m, p, R"(,"sira":)") || !rakamlar(m, p, &sira) || !sabit(m, p, R"(,"toplam":)") ||
      !rakamlar(m, p, &toplam) || !sabit(m, p, R"(,"veri":")") || !m.endsWith(R"("})"))
    return std::nullopt;
  const QByteArrayView veri = m.sliced(p, m.size() - p - 2);
  for (const char c : veri)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' ||
          c == '='))
      return std::nullopt; // an escape or another character: the parse decides
  // At most 15 digits stay below 2^53, so the doubles hold the numbers exactly. `veri` still
  // points into the caller's text and must not outlive it.
  return Cerceve{double(id), double(sira), double(toplam), QJsonValue(), veri};
}

} // namespace

// A text within the limit comes back alone and unframed. An empty list means it cannot be framed:
// the limit leaves no room for data, or too many frames would be needed.
QList<QByteArray> metniParcala(const QByteArray &metin, qint64 sinir, qint64 mesajId) {
  if (metin.size() <= sinir)
    return {metin};
  // The frame around the data, with the largest numbers it can hold.
  const qint64 kabuk = cerceve(mesajId, parcaToplamSiniri, parcaToplamSiniri, QByteArray()).size();
  // Rounded down to whole Base64 groups, so only the last frame can carry padding. With 1003 bytes
  // left beside the shell, 1000 are used, holding 750 raw bytes; a 2000-byte text then takes 3
  // frames of 750, 750 and 500.
  const qint64 base64Yeri = (sinir - kabuk) / 4 * 4;
  if (base64Yeri < 4)
    return {};
  const qint64 ham = base64Yeri / 4 * 3;
  const qint64 toplam = (metin.size() + ham - 1) / ham;
  if (toplam > parcaToplamSiniri)
    return {};
  QList<QByteArray> cikti;
  cikti.reserve(toplam);
  // A cut may fall inside a UTF-8 character; that is harmless because the receiver joins bytes
  // before anything reads them as text.
  for (qint64 i = 0; i < toplam; ++i)
    cikti.append(cerceve(mesajId, i, toplam, metin.mid(i * ham, ham).toBase64()));
  return cikti;
}

bool parcaMi(const QByteArray &metin) {
  if (metin.startsWith(parcaBasi))
    return true;
  // A cheap search keeps ordinary messages from being parsed here. The word alone proves nothing,
  // as it may sit in another value, so `tip` decides.
  if (!metin.contains("mesaj_parcasi"))
    return false;
  const QJsonDocument d = QJsonDocument::fromJson(metin);
  return d.isObject() && d.object().value(u"tip"_s).toString() == u"mesaj_parcasi"_s;
}

// Refusing a frame also drops what its message had gathered. Later frames of that message then
// find nothing open and are refused too, since their sira is not 0.
ParcaBirlestirici::Cikti ParcaBirlestirici::reddet(qint64 mesajId, bool varMi, const QString &neden) {
  if (varMi)
    acik_.erase(mesajId);
  return Cikti{Sonuc::reddedildi, {}, neden};
}

ParcaBirlestirici::Cikti ParcaBirlestirici::al(const QByteArray &metin) {
  if (!parcaMi(metin))
    return Cikti{Sonuc::mesaj, metin, {}};
  std::optional<Cerceve> f = okunakliCerceve(metin);
  if (!f) {
    const QJsonDocument d = QJsonDocument::fromJson(metin);
    if (!d.isObject())
      return Cikti{Sonuc::mesaj, metin, {}};
    const QJsonObject o = d.object();
    f = Cerceve{o.value(u"mesajId"_s), o.value(u"sira"_s), o.value(u"toplam"_s), o.value(u"veri"_s), {}};
  }
  qint64 mesajId = 0, sira = 0, toplam = 0;
  // Without an id there is no telling which open message the frame belongs to, so none is dropped.
  if (!tamSayi(f->mesajId, &mesajId))
    return reddet(0, false, u"mesajId yok"_s);
  const bool var = acik_.count(mesajId) > 0;
  if (!tamSayi(f->sira, &sira) || !tamSayi(f->toplam, &toplam))
    return reddet(mesajId, var, u"sira/toplam sayı değil"_s);
  if (toplam <= 0 || toplam > parcaToplamSiniri)
    return reddet(mesajId, var, u"toplam sınır dışı (%1)"_s.arg(toplam));
  if (sira < 0 || sira >= toplam)
    return reddet(mesajId, var, u"sira %1 ≥ toplam %2"_s.arg(sira).arg(toplam));
  if (f->base64.isNull() && !f->veri.isString())
    return reddet(mesajId, var, u"veri metin değil"_s);
  // A null view marks a frame that came through the JSON parse; its data is then in `veri`.
  const QByteArray base64 = f->base64.isNull() ? f->veri.toString().toLatin1() : f->base64.toByteArray();
  const auto cozum = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
  if (!cozum)
    return reddet(mesajId, var, u"Base64 bozuk"_s);
  if (!var) {
    if (sira != 0)
      return reddet(mesajId, false, u"sira %1 sırasız (ilk parça beklenirdi)"_s.arg(sira));
    // Only a new message is held to this limit; those already open can still finish.
    if (int(acik_.size()) >= acikParcaliMesajSiniri)
      return reddet(mesajId, false, u"açık parçalı ileti sınırı (%1)"_s.arg(acikParcaliMesajSiniri));
    acik_[mesajId] = Acik{toplam, 0, saat().simdiMs(), {}};
  }
  Acik &a = acik_[mesajId];
  if (a.toplam != toplam)
    return reddet(mesajId, true, u"toplam değişti"_s);
  // A repeat is refused like a gap: after frames 0 and 1 only 2 is accepted, and another 1 or a 3
  // loses the whole message.
  if (sira != a.sonraki)
    return reddet(mesajId, true, u"sira %1 sırasız (%2 beklenirdi)"_s.arg(sira).arg(a.sonraki));
  // Checked on decoded bytes before appending, so the gathered data never passes the limit.
  if (a.veri.size() + cozum.decoded.size() > parcaliMesajSiniri)
    return reddet(mesajId, true, u"ileti 256 MiB sınırını aşıyor"_s);
  a.veri += cozum.decoded;
  a.sonraki = sira + 1;
  a.sonMs = saat().simdiMs();
  if (a.sonraki < a.toplam)
    return Cikti{Sonuc::parca, {}, {}};
  // The data is moved out before the erase, which ends the life of the entry `a` refers to.
  Cikti c{Sonuc::mesaj, std::move(a.veri), {}};
  acik_.erase(mesajId);
  return c;
}

// Drops messages whose last accepted frame is at least parcaBoslukSuresiMs old and returns how
// many went. Each accepted frame renews the time, so a slow but steady message survives.
int ParcaBirlestirici::bayatlariAt() {
  const qint64 simdi = saat().simdiMs();
  int n = 0;
  for (auto i = acik_.begin(); i != acik_.end();) {
    if (simdi - i->second.sonMs >= parcaBoslukSuresiMs) {
      i = acik_.erase(i);
      ++n;
    } else {
      ++i;
    }
  }
  return n;
}

int ParcaBirlestirici::temizle() {
  const int n = int(acik_.size());
  acik_.clear();
  return n;
}

} // namespace kavilo
