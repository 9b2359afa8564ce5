// The file browser's search results grouped by day: a page of one grid per day, under its
// label and date, while the results hold a labelled day; opened from the page, a file
// takes its group as the viewer's list.
#include "ekranlar/gezgin/klasor_gezgini_ekrani.h"

#include "cekirdek/gorev.h"
#include "ekranlar/gezgin/klasor_gezgini_cizim.h"
#include "ekranlar/gezgin/klasor_gezgini_fs.h"
#include "l10n/app_l10n.h"
#include "widgets/cizgi_simgeleri.h"
#include "widgets/tema_renkleri.h"

#include <QLabel>
#include <QListView>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace kavilo {

namespace {
using gezgin::kAralik;
using gezgin::kKartOrani;
using gezgin::kKenar;
} // namespace

// Groups the files of the list model; aramaSonuclari_ only decides whether there is a search to
// group, so the listing must be in the model before this is called. Each successful call builds
// the whole page anew and makes it current in govde_. On false govde_ is left as it was, and the
// caller has to choose what shows.
bool KlasorGezginiEkrani::grupluGoster() {
  if (!aramaSonuclari_ || p_.dosyaListesi)
    return false;
  const std::vector<gezgin::AramaGrubu> gruplar = gezgin::aramaGrupla(liste_->model().dosyalar, gezgin::fsGunEtiketi);
  if (gruplar.empty() || (gruplar.size() == 1 && gruplar.front().anahtar == u"~diger"))
    return false; // no labelled day among them: the plain listing
  // The scroll area is made once and reused, so a set gruplu_ does not mean that the grouped page
  // is showing.
  if (!gruplu_) {
    auto *alan = new QScrollArea(govde_);
    alan->setObjectName(u"gezgin_gruplu"_s);
    alan->setWidgetResizable(true);
    alan->setFrameShape(QFrame::NoFrame);
    govde_->addWidget(alan);
    gruplu_ = alan;
  }
  auto *alan = static_cast<QScrollArea *>(gruplu_);
  auto *icerik = new QWidget;
  auto *dikey = new QVBoxLayout(icerik);
  dikey->setContentsMargins(kKenar, 8, kKenar, 40);
  // Columns, cell size and grid heights are worked out once from the present viewport; another
  // width needs another call.
  const int sutun = yatay() ? 8 : 4;
  const int genislik = std::max(200, alan->viewport()->width() - 2 * kKenar);
  // At the floor of 200 with 8 columns the division gives 25, which is raised to 40; a width of
  // 800 with 4 columns gives 200.
  const int hucreGenisligi = std::max(40, genislik / sutun);
  // The gap is taken off before the ratio is applied and added back after, so the card itself
  // keeps kKartOrani whatever the gap.
  const QSize hucre(hucreGenisligi, int((hucreGenisligi - kAralik) / kKartOrani) + kAralik);
  // One delegate serves every grid of the page. A view does not own its delegate, so icerik is its
  // parent and it goes with the page.
  auto *cizici = new GezginKartCizici(resimler_, kartCizici_->baglam(), icerik);
  cizici->hucre = hucre;
  for (const gezgin::AramaGrubu &g : gruplar) {
    auto *baslik = new QLabel(icerik);
    baslik->setObjectName(u"gezgin_grup_baslik"_s);
    baslik->setTextFormat(Qt::PlainText);
    baslik->setAlignment(Qt::AlignHCenter);
    if (g.anahtar == u"~diger") {
      baslik->setText(AppL10n::t(u"gezgin_diger_sonuclar"_s));
      baslik->setStyleSheet(u"font-weight: bold; font-size: 15px;"_s);
      dikey->addWidget(baslik);
    } else {
      baslik->setText(u"📅  "_s + g.etiket);
      baslik->setStyleSheet(u"font-weight: bold; font-size: 20px;"_s);
      auto *tarih = new QLabel(g.tarihSatiri, icerik);
      tarih->setObjectName(u"gezgin_grup_tarihi"_s);
      tarih->setTextFormat(Qt::PlainText);
      tarih->setAlignment(Qt::AlignHCenter);
      temaliStil(tarih, [] {
        const RenkSemasi &renk = widgets::tema().renkler;
        return u"font-size: 11px; color: %1;"_s.arg(renk.onSurfaceVariant.name());
      });
      dikey->addWidget(baslik);
      dikey->addWidget(tarih);
    }
    auto *cizgi = new QFrame(icerik);
    cizgi->setFrameShape(QFrame::HLine);
    temaliStil(cizgi, [] {
      const RenkSemasi &renk = widgets::tema().renkler;
      return u"color: %1;"_s.arg(renk.outlineVariant.name());
    });
    dikey->addWidget(cizgi);
    // The group's own grid: it does not scroll, the page does.
    auto *model = new GezginListeModeli(icerik);
    // The model gets files and no folders, so a row number is also the index into the group's
    // files, which the click handler relies on.
    auto m = std::make_shared<gezgin::Model>();
    m->dosyalar = g.sonuclar;
    model->koy(std::move(m));
    auto *izgara = new QListView(icerik);
    izgara->setObjectName(u"gezgin_grup_izgarasi"_s);
    izgara->setModel(model);
    izgara->setItemDelegate(cizici);
    izgara->setFlow(QListView::LeftToRight);
    izgara->setWrapping(true);
    izgara->setResizeMode(QListView::Adjust);
    izgara->setGridSize(hucre);
    izgara->setUniformItemSizes(true);
    izgara->setSelectionMode(QAbstractItemView::NoSelection);
    izgara->setFrameShape(QFrame::NoFrame);
    izgara->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    izgara->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Rounds up so that a partly filled last row counts: 9 files in 4 columns give (9 + 3) / 4 = 3
    // rows. With the scroll bars off, the grid must be tall enough for all of them.
    const int satir = (int(g.sonuclar.size()) + sutun - 1) / sutun;
    izgara->setFixedHeight(satir * hucre.height() + 4);
    // The handler keeps its own copy, as gruplar is gone by the time a click arrives.
    const std::vector<gezgin::DosyaGirdi> grup = g.sonuclar;
    connect(izgara, &QListView::clicked, this, [this, grup](const QModelIndex &i) {
      if (i.row() >= 0 && std::size_t(i.row()) < grup.size())
        arkaPlandaBaslat(dosyaAc(grup[std::size_t(i.row())], grup), u"KlasorGezgini"_s);
    });
    dikey->addWidget(izgara);
  }
  // Takes up the spare height, so a short page keeps its groups together at the top.
  dikey->addStretch(1);
  alan->setWidget(icerik); // the previous page is deleted
  govde_->setCurrentWidget(alan);
  return true;
}

} // namespace kavilo
