#pragma once

// A person found on the signalling server, as the server pictures them: a round avatar
// (40 unless told) of the photo cached under their user id, or the initials of their name. When it
// is made it downloads the photo from the account server's avatar address into that
// cache file; when the download ends while the avatar still exists it shows the
// downloaded photo, or the cached one when the download gave none (refused, missing,
// no server). A user id that may not name a cache file fetches nothing. UI thread only.

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QHBoxLayout;

namespace kavilo {

class AvatarGorseli;

class SunucuAvatar final : public QWidget {
  Q_OBJECT
public:
  static constexpr int kBoyut = 40;

  SunucuAvatar(QString kullaniciId, QString ad, QWidget *ust = nullptr, int boyut = kBoyut);
  ~SunucuAvatar() override;

  // The photo path shown (none before the fetch ends without a cached file).
  const std::optional<QString> &yol() const { return yol_; }
  // The fetch has ended.
  bool getirildi() const { return getirildi_; }
  AvatarGorseli *gorsel() const { return gorsel_; }

private:
  QCoro::Task<void> getir();
  void kur();

  QString kullaniciId_, ad_;
  int boyut_;
  std::optional<QString> yol_;
  bool getirildi_ = false;
  QHBoxLayout *yer_ = nullptr;
  AvatarGorseli *gorsel_ = nullptr;
};

} // namespace kavilo
