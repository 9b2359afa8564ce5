// A constant one-way delay for the benchmarks that run in a network namespace of their own,
// where the kernel has no netem queue: iptables/ip6tables rules send the packets to delay to
// NFQUEUE queue QUEUE, and this program holds each for DELAY_MS before its NF_ACCEPT verdict.
// Only the packets' metadata crosses to user space (copy mode meta); the kernel keeps the
// packets. The delay is constant, so the packets leave in the order they came: a FIFO of
// (due time, packet id), released with one batch verdict for every id up to the last due.
//
// Usage: bench_gecikme_kuyrugu QUEUE DELAY_MS
// Prints "hazir" once the queue is bound (the rules may be added then). On SIGTERM or
// SIGINT it accepts what it holds, prints how many packets it delayed and how many the
// kernel dropped (queue full, or the message to this program not sent), and exits 0.

// The C library's network headers before the kernel's: these define the same structures.
#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <libnetfilter_queue/libnetfilter_queue.h>
#include <linux/netfilter.h>
#include <linux/netfilter/nfnetlink_queue.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Room for far more than a 50 ms delay holds at loopback speed (64 KiB segments).
constexpr std::uint32_t kKuyrukUzunlugu = 200000;
constexpr unsigned kAlmaTamponu = 32u << 20;

struct Bekleyen {
  std::int64_t zamanNs;
  std::uint32_t kimlik;
};

struct Durum {
  std::int64_t gecikmeNs = 0;
  std::deque<Bekleyen> sira;
  std::uint64_t paket = 0;
  std::size_t enCokBekleyen = 0;
};

std::int64_t simdiNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

int paketGeldi(nfq_q_handle *, nfgenmsg *, nfq_data *veri, void *baglam) {
  auto &durum = *static_cast<Durum *>(baglam);
  const nfqnl_msg_packet_hdr *baslik = nfq_get_msg_packet_hdr(veri);
  if (baslik == nullptr)
    return 0;
  durum.sira.push_back({simdiNs() + durum.gecikmeNs, ntohl(baslik->packet_id)});
  ++durum.paket;
  if (durum.sira.size() > durum.enCokBekleyen)
    durum.enCokBekleyen = durum.sira.size();
  return 0;
}

// The kernel's counters of queue `kuyruk` in this namespace: dropped because the queue was
// full, and dropped because the message to user space could not be sent.
bool kernelSayaclari(unsigned kuyruk, unsigned long &dolu, unsigned long &iletilemeyen) {
  std::ifstream dosya("/proc/net/netfilter/nfnetlink_queue");
  std::string satir;
  while (std::getline(dosya, satir)) {
    std::istringstream alanlar(satir);
    unsigned numara = 0, portId = 0, toplam = 0, kip = 0, aralik = 0;
    if (alanlar >> numara >> portId >> toplam >> kip >> aralik >> dolu >> iletilemeyen && numara == kuyruk)
      return true;
  }
  return false;
}

bool sayiOku(const char *metin, unsigned long enCok, unsigned long &sonuc) {
  char *son = nullptr;
  errno = 0;
  sonuc = std::strtoul(metin, &son, 10);
  return errno == 0 && son != metin && *son == '\0' && sonuc <= enCok;
}

} // namespace

int main(int argc, char **argv) {
  unsigned long kuyruk = 0, gecikmeMs = 0;
  if (argc != 3 || !sayiOku(argv[1], 65535, kuyruk) || !sayiOku(argv[2], 60000, gecikmeMs)) {
    std::fprintf(stderr, "kullanım: %s KUYRUK GECIKME_MS\n", argv[0]);
    return 2;
  }
  Durum durum;
  durum.gecikmeNs = static_cast<std::int64_t>(gecikmeMs) * 1000000;

  sigset_t sinyaller;
  sigemptyset(&sinyaller);
  sigaddset(&sinyaller, SIGTERM);
  sigaddset(&sinyaller, SIGINT);
  sigprocmask(SIG_BLOCK, &sinyaller, nullptr);
  const int sinyalFd = signalfd(-1, &sinyaller, SFD_CLOEXEC | SFD_NONBLOCK);

  nfq_handle *tutamac = nfq_open();
  if (tutamac == nullptr || sinyalFd < 0) {
    std::perror("gecikme_kuyrugu: nfq_open");
    return 1;
  }
  nfq_q_handle *kuyrukTutamaci = nfq_create_queue(tutamac, static_cast<std::uint16_t>(kuyruk), &paketGeldi, &durum);
  if (kuyrukTutamaci == nullptr) {
    std::fprintf(stderr, "gecikme_kuyrugu: %lu numaralı kuyruk bağlanamadı: %s\n", kuyruk, std::strerror(errno));
    nfq_close(tutamac);
    return 1;
  }
  if (nfq_set_mode(kuyrukTutamaci, NFQNL_COPY_META, 0) < 0 ||
      nfq_set_queue_maxlen(kuyrukTutamaci, kKuyrukUzunlugu) < 0) {
    std::fprintf(stderr, "gecikme_kuyrugu: kuyruk ayarlanamadı: %s\n", std::strerror(errno));
    nfq_destroy_queue(kuyrukTutamaci);
    nfq_close(tutamac);
    return 1;
  }
  // Segments are passed whole (no payload is read here); an older kernel without the flag
  // splits them, which delays them just the same.
  nfq_set_queue_flags(kuyrukTutamaci, NFQA_CFG_F_GSO, NFQA_CFG_F_GSO);
  nfnl_rcvbufsiz(nfq_nfnlh(tutamac), kAlmaTamponu);
  const int fd = nfq_fd(tutamac);
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  std::printf("hazir\n");
  std::fflush(stdout);

  alignas(8) static char tampon[1 << 17];
  unsigned long enobufs = 0, kararHatasi = 0;
  auto kabulEt = [&](std::int64_t sinir) {
    std::uint32_t son = 0;
    bool var = false;
    while (!durum.sira.empty() && durum.sira.front().zamanNs <= sinir) {
      son = durum.sira.front().kimlik;
      var = true;
      durum.sira.pop_front();
    }
    if (var && nfq_set_verdict_batch(kuyrukTutamaci, son, NF_ACCEPT) < 0)
      ++kararHatasi;
  };
  for (;;) {
    pollfd izlenen[2] = {{fd, POLLIN, 0}, {sinyalFd, POLLIN, 0}};
    timespec bekle{};
    timespec *beklePtr = nullptr;
    if (!durum.sira.empty()) {
      const std::int64_t kalan = std::max<std::int64_t>(0, durum.sira.front().zamanNs - simdiNs());
      bekle.tv_sec = static_cast<time_t>(kalan / 1000000000);
      bekle.tv_nsec = static_cast<long>(kalan % 1000000000);
      beklePtr = &bekle;
    }
    if (ppoll(izlenen, 2, beklePtr, nullptr) < 0 && errno != EINTR) {
      std::perror("gecikme_kuyrugu: ppoll");
      break;
    }
    if (izlenen[1].revents & POLLIN)
      break;
    if (izlenen[0].revents & POLLIN) {
      for (;;) {
        const ssize_t n = recv(fd, tampon, sizeof tampon, 0);
        if (n >= 0) {
          nfq_handle_packet(tutamac, tampon, static_cast<int>(n));
          continue;
        }
        if (errno == ENOBUFS) {
          // The kernel counts the packets it could not report (read at exit).
          ++enobufs;
          continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
          std::perror("gecikme_kuyrugu: recv");
        break;
      }
    }
    kabulEt(simdiNs());
  }

  // Everything still held goes now: a queue torn down drops what it holds.
  kabulEt(INT64_MAX);
  unsigned long dolu = 0, iletilemeyen = 0;
  const bool sayacVar = kernelSayaclari(static_cast<unsigned>(kuyruk), dolu, iletilemeyen);
  std::printf("gecikme_kuyrugu: %llu paket %lu ms geciktirildi, en çok %zu bekledi; ",
              static_cast<unsigned long long>(durum.paket), gecikmeMs, durum.enCokBekleyen);
  if (sayacVar)
    std::printf("düşen: kuyruk dolu %lu, bildirilemeyen %lu", dolu, iletilemeyen);
  else
    std::printf("düşen: çekirdek sayacı okunamadı");
  std::printf(", ENOBUFS %lu, karar hatası %lu\n", enobufs, kararHatasi);
  std::fflush(stdout);
  nfq_destroy_queue(kuyrukTutamaci);
  nfq_close(tutamac);
  return 0;
}
